/*
 * Strips from a style's fixed part, in place, what it shares with the style it is based on, so
 * that only the differences stay. reduceByBasedOn finds the base record by number, then walks a
 * table of fields, compares both records field by field, and gives each equal field its removed
 * value while clearing its presence bit. The face name is compared apart, as text.
 */
#include <cstring>

#include "common/chars.h"
#include "export/export_internal.h"
#include "platform/platform.h"

namespace cssfilter::exporting {

namespace {

namespace rec = hostformat::rec;

struct ReducedField {
    size_t offset;
    size_t width;       // 1, 2 or 4 bytes
    uint32_t removed;   // the value a removed attribute receives
    uint32_t presence;  // its bit in charFlags, 0 for a paragraph attribute
};

constexpr ReducedField kReducedFields[] = {
    {rec::kFontSize, 2, 0, rec::kCharFontSize},
    {rec::kFontWeight, 2, 0, rec::kCharFontWeight},
    {rec::kItalicFlag, 1, 0, rec::kCharItalic},
    {rec::kUnderlineFlag, 1, 0, rec::kCharUnderline},
    {rec::kStrikeoutFlag, 1, 0, rec::kCharStrikeout},
    {rec::kTextColor, 4, rec::kTextColorUnset, rec::kCharTextColor},
    {rec::kBackColor, 4, rec::kBackColorUnsetHost, rec::kCharBackColor},
    {rec::kParaFlags, 2, 0, 0},
    {rec::kLeftIndent, 2, 0, 0},
    {rec::kRightIndent, 2, 0, 0},
    {rec::kFirstLineIndent, 2, 0, 0},
    {rec::kSpaceBefore, 2, 0, 0},
    {rec::kSpaceAfter, 2, 0, 0},
    {rec::kLineSpacing, 2, 0, 0},
    {rec::kBorderFlags, 2, 0, 0},
    {rec::kBorderWidth, 2, 0, 0},
    {rec::kBorderDistance, 2, 0, 0},
    {rec::kListType, 2, rec::kListNone, 0},
    {rec::kListParam1, 2, 0, 0},
    {rec::kListParam3, 2, 0, 0},
    {rec::kListParam5, 2, 0, 0},
    {rec::kListParam6, 2, 0, 0},
    {rec::kBulletChar, 1, 0, 0},
    {rec::kListParam7, 2, 0, 0},
};

// Any width but 1 or 2 counts as 4, here and in writeField: a wrong width in the table would
// compare and overwrite neighbouring bytes.
uint32_t readField(ByteView fixed, size_t offset, size_t width) {
    return width == 1 ? fixed.u8(offset) : width == 2 ? fixed.u16(offset) : fixed.u32(offset);
}

void writeField(ByteSpan fixed, size_t offset, size_t width, uint32_t value) {
    if (width == 1) fixed.putU8(offset, static_cast<uint8_t>(value));
    else if (width == 2) fixed.putU16(offset, static_cast<uint16_t>(value));
    else fixed.putU32(offset, value);
}

// The face name up to its NUL, never beyond its 32 bytes, NUL-terminated for lstrcmpA.
std::array<char, rec::kFontNameSize + 1> faceNameOf(ByteView fixed) {
    // Zeroed and one byte longer than the field, so a name that fills all 32 bytes still ends.
    std::array<char, rec::kFontNameSize + 1> name{};
    fixed.copyTo(rec::kFontName, name.data(), rec::kFontNameSize);
    return name;
}

bool isNamedBody(ByteView name) {
    static constexpr char kBody[] = "body";
    const size_t units = nameUnitCount(name);
    if (units != 4) return false;
    for (size_t i = 0; i < units; ++i) {
        const char16_t unit = nameUnit(name, i);
        // Tested before the cast, which would cut U+0162 down to 0x62 and take it for "b".
        if (unit > 0x7F || lowerAscii(static_cast<unsigned char>(unit)) != kBody[i]) return false;
    }
    return true;
}

}  // namespace

void reduceByBasedOn(FixedPart& fixed, const SectionRecords& section) {
    const ByteSpan record(fixed.data(), fixed.size());
    const int16_t basedOn = record.view().i16(rec::kBasedOn);
    // Numbers count from 1, so 2 is the record at index 1. A style with 1, 0 or a negative number
    // stays whole, and the subtraction below cannot wrap.
    if (basedOn <= 1) return;
    const size_t index = static_cast<size_t>(basedOn) - 1;
    if (index >= section.count()) return;  // a number beyond the section names no style

    const ByteView basedRecord = section.record(index);
    const ByteView basedName = basedRecord.sub(rec::kName, basedRecord.u16(rec::kNameSize));
    if (isNamedBody(basedName)) return;
    const ByteView based = section.fixedPartOf(index);

    uint32_t charFlags = record.view().u32(rec::kCharFlags);
    for (const ReducedField& field : kReducedFields) {
        if (readField(record.view(), field.offset, field.width) != readField(based, field.offset, field.width)) continue;
        writeField(record, field.offset, field.width, field.removed);
        // A paragraph attribute's presence is 0, which leaves the flags as they are.
        charFlags &= ~field.presence;
    }
    // Bytes after the NUL do not count, and two empty names are equal. The wide name is cleared
    // along with this one, without being compared itself.
    if (lstrcmpA(faceNameOf(record.view()).data(), faceNameOf(based).data()) == 0) {
        std::memset(fixed.data() + rec::kFontName, 0, rec::kFontNameSize);
        std::memset(fixed.data() + rec::kFontNameW, 0, rec::kFontNameWSize);
        charFlags &= ~rec::kCharFontName;
    }
    record.putU32(rec::kCharFlags, charFlags);

    // 100 becomes 0, the value a removed line spacing has, whatever the base holds.
    if (record.view().u16(rec::kLineSpacing) == 100) record.putU16(rec::kLineSpacing, 0);
}

}  // namespace cssfilter::exporting
