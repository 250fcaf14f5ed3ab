/*
 * Rewrites a copy of a style record so that fields without their presence bit hold the host's
 * values. One table drives the work: withHostDefaults walks its rows, tests each row's bit in one
 * of the two presence words, and replaces only the bits the row's mask covers. hostDefaultFields
 * gives out the same table, so other code sees exactly the rows used here. The font names do not
 * fit the table and are cleared separately.
 */
#include "cli/host_defaults.h"

#include "hostformat/style_records.h"

namespace cssfilter::cli {

namespace {

namespace rec = cssfilter::hostformat::rec;

// Also serves one and two byte fields: they are read zero-extended, and the cast on writing drops
// the upper bits.
constexpr uint32_t kWhole = 0xFFFFFFFF;

// Each row gives offset, width, presence word, presence bit, unset value and mask. Rows that share
// an offset need masks that do not overlap, or one would overwrite bits governed by the other's
// presence bit.
constexpr HostField kHostDefaults[] = {
    {rec::kFontSize, 2, PresenceWord::Character, rec::kCharFontSize, 0, kWhole},
    {rec::kFontWeight, 2, PresenceWord::Character, rec::kCharFontWeight, 0, kWhole},
    {rec::kItalicFlag, 1, PresenceWord::Character, rec::kCharItalic, 0, kWhole},
    {rec::kUnderlineFlag, 1, PresenceWord::Character, rec::kCharUnderline, 0, kWhole},
    {rec::kStrikeoutFlag, 1, PresenceWord::Character, rec::kCharStrikeout, 0, kWhole},
    {rec::kTextColor, 4, PresenceWord::Character, rec::kCharTextColor, rec::kTextColorUnset, kWhole},
    {rec::kBackColor, 4, PresenceWord::Character, rec::kCharBackColor, rec::kBackColorUnsetHost, kWhole},
    // paraFlags holds the alignment and the break bits under two presence bits.
    {rec::kParaFlags, 2, PresenceWord::Paragraph, rec::kParaAlignment, 0, rec::kAlignMask},
    {rec::kParaFlags, 2, PresenceWord::Paragraph, rec::kParaFlagBits, 0, 0xFFFFu & ~uint32_t{rec::kAlignMask}},
    {rec::kLeftIndent, 2, PresenceWord::Paragraph, rec::kParaLeftIndent, 0, kWhole},
    {rec::kRightIndent, 2, PresenceWord::Paragraph, rec::kParaRightIndent, 0, kWhole},
    {rec::kFirstLineIndent, 2, PresenceWord::Paragraph, rec::kParaFirstLineIndent, 0, kWhole},
    {rec::kSpaceBefore, 2, PresenceWord::Paragraph, rec::kParaSpaceBefore, 0, kWhole},
    {rec::kSpaceAfter, 2, PresenceWord::Paragraph, rec::kParaSpaceAfter, 0, kWhole},
    {rec::kLineSpacing, 2, PresenceWord::Paragraph, rec::kParaLineSpacing, 0, kWhole},
    {rec::kBorderFlags, 2, PresenceWord::Paragraph, rec::kParaBorderFlags, 0, kWhole},
    {rec::kBorderWidth, 2, PresenceWord::Paragraph, rec::kParaBorderWidth, 0, kWhole},
    {rec::kBorderDistance, 2, PresenceWord::Paragraph, rec::kParaBorderDistance, 0, kWhole},
    {rec::kListType, 2, PresenceWord::Paragraph, rec::kParaListType, rec::kListNone, kWhole},
    {rec::kListParam1, 2, PresenceWord::Paragraph, rec::kParaListParam1, 0, kWhole},
    {rec::kListParam3, 2, PresenceWord::Paragraph, rec::kParaListParam3, 0, kWhole},
    {rec::kListParam5, 2, PresenceWord::Paragraph, rec::kParaListParam5, 0, kWhole},
    {rec::kListParam6, 2, PresenceWord::Paragraph, rec::kParaListParam6, 0, kWhole},
    {rec::kBulletChar, 1, PresenceWord::Paragraph, rec::kParaBulletChar, 0, kWhole},
    {rec::kListParam7, 2, PresenceWord::Paragraph, rec::kParaListParam7, 0, kWhole},
};

// Any width other than 1 or 2 is taken as four bytes, here and in writeField, so a new row must
// keep to 1, 2 or 4.
uint32_t readField(ByteView fixed, size_t offset, size_t width) {
    return width == 1 ? fixed.u8(offset) : width == 2 ? fixed.u16(offset) : fixed.u32(offset);
}

void writeField(const ByteSpan& fixed, size_t offset, size_t width, uint32_t value) {
    if (width == 1) {
        fixed.putU8(offset, static_cast<uint8_t>(value));
    } else if (width == 2) {
        fixed.putU16(offset, static_cast<uint16_t>(value));
    } else {
        fixed.putU32(offset, value);
    }
}

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const HostField> hostDefaultFields() { return kHostDefaults; }

std::vector<uint8_t> withHostDefaults(ByteView record) {
    std::vector<uint8_t> copy(record.data(), record.data() + record.size());
    // A record shorter than the fixed part is returned unchanged; the reads and writes below rely
    // on this check to stay within bounds.
    if (copy.size() < rec::kFixedSize) return copy;
    const ByteSpan fixed(copy.data(), copy.size());
    const uint32_t charFlags = record.u32(rec::kCharFlags);
    const uint32_t paraPresence = record.u32(rec::kParaPresence);
    for (const HostField& field : kHostDefaults) {
        const uint32_t word = field.word == PresenceWord::Character ? charFlags : paraPresence;
        if ((word & field.bit) != 0) continue;
        // Reads from the copy, not from `record`: the second row for paraFlags must see what the
        // first one wrote, or it would put the old bits back.
        const uint32_t value = readField(ByteView(copy.data(), copy.size()), field.offset, field.width);
        // Bits outside the mask survive. With a mask of 0x3 and an unset value of 0, 0x1E would
        // become 0x1C.
        writeField(fixed, field.offset, field.width, (value & ~field.mask) | (field.notSet & field.mask));
    }
    // Both forms of the name hang on this one bit, and they are cleared over their full size so
    // that no trace of an old name remains after a terminator.
    if ((charFlags & rec::kCharFontName) == 0) {
        for (size_t i = 0; i < rec::kFontNameSize; ++i) fixed.putU8(rec::kFontName + i, 0);
        for (size_t i = 0; i < rec::kFontNameWSize; ++i) fixed.putU8(rec::kFontNameW + i, 0);
    }
    return copy;
}

}  // namespace cssfilter::cli
