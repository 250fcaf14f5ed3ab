/*
 * Turns a rule set's merged font, decoration and colour values into the open record's character
 * attributes. mapCharacter runs one mapper per property, and each reads its merged value and
 * writes a fixed field plus the presence bit that makes the field count. Values with no place in
 * the fixed part, relative font sizes and colour alpha, are appended as items instead. A value
 * that is missing or not understood leaves both field and bit untouched, so beginRecord must have
 * laid out the record's defaults first.
 */
#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <vector>

#include "common/chars.h"
#include "common/text.h"
#include "css/model/colors.h"
#include "hostformat/style_records.h"
#include "import/import_internal.h"
#include "import/record_writer.h"

namespace cssfilter::importing {

namespace rec = hostformat::rec;

namespace {

constexpr int16_t kWeightNormal = 400;
constexpr int16_t kWeightBold = 700;
// The wide field's size is in bytes; the copy loop in setFontName counts 16-bit units.
constexpr size_t kFontNameUnits = rec::kFontNameWSize / 2;

void mapFontFamily(ImportState& state) {
    const std::string_view text = declaredText(state, prop::kFontFamily);
    if (text.empty()) return;
    const std::vector<std::string_view> families = splitAny(text, ",");
    if (families.empty()) return;
    // Only the first family is kept: "Arial, serif" stores Arial.
    setFontName(state, substituteGenericFamily(families.front()));
}

void mapFontSize(ImportState& state, const RecordWriter& record) {
    const std::string_view text = declaredText(state, prop::kFontSize);
    if (text.empty()) return;
    const LengthValue length = parsedLength(state, text);
    int64_t size = 0;
    if (isAbsoluteUnit(length.unit)) {
        // Absolute sizes are stored negative: 12pt is 240 twips and goes in as -240. Widening
        // before the negation keeps even the lowest int32 from overflowing.
        size = -static_cast<int64_t>(toTwips(length.value, length.unit));
    } else if (length.unit == kUnitKeyword && !length.keyword.empty()) {
        size = toTwips(fontSizeStep(length.keyword), kUnitKeyword);
    } else if (length.unit == kUnitEm && length.value != 0.0) {
        // Relative sizes become an item in hundredths of an em, so 1.5em gives 150. `size` stays
        // 0, which keeps the fixed field and its bit out of it.
        record.appendI32Item(hostformat::kItemFontSizeRelative, hostformat::kAttrUnitEm100,
                             truncateToInt32(length.value * 100.0));
    } else if (length.unit == kUnitPercent && length.value != 0.0) {
        record.appendI32Item(hostformat::kItemFontSizeRelative, hostformat::kAttrUnitPercent,
                             truncateToInt32(length.value));
    }
    // Also ends the em and percent cases, whose item is already appended, and a zero length, which
    // sets nothing.
    if (size == 0) return;
    record.putI16(rec::kFontSize, saturateToI16(size));
    record.addCharFlags(rec::kCharFontSize);
}

// Reduces weights to two values: 500 becomes 400 and 600 becomes 700. The relative keywords are
// not worked out against a parent: lighter is plain normal, bolder plain bold.
void mapFontWeight(ImportState& state, const RecordWriter& record) {
    int16_t weight = 0;
    switch (declaredKeyword(state, prop::kFontWeight)) {
    case val::kNormal:
    case val::kLighter:
    case val::kLight:
    case val::k100:
    case val::k200:
    case val::k300:
    case val::k400:
    case val::k500: weight = kWeightNormal; break;
    case val::kBold:
    case val::kBolder:
    case val::k600:
    case val::k700:
    case val::k800:
    case val::k900: weight = kWeightBold; break;
    default: return;
    }
    record.putI16(rec::kFontWeight, weight);
    record.addCharFlags(rec::kCharFontWeight);
}

void mapFontStyle(ImportState& state, const RecordWriter& record) {
    switch (declaredKeyword(state, prop::kFontStyle)) {
    case val::kItalic: record.putU8(rec::kItalicFlag, 1); break;
    case val::kNormal: record.putU8(rec::kItalicFlag, 0); break;
    default: return;
    }
    // The field is zero from beginRecord on, so this bit alone tells a declared normal from no
    // declaration.
    record.addCharFlags(rec::kCharItalic);
}

void mapDecoration(ImportState& state, const RecordWriter& record) {
    const std::string_view text = declaredText(state, prop::kTextDecoration);
    if (text.empty()) return;
    // Words apply in order, later ones over earlier: "none underline" ends with underline 1 and
    // strikeout 0, both marked present. Unknown words are skipped.
    for (std::string_view word : splitAny(text, " \t\n\v\f\r")) {
        switch (valueIdOf(word)) {
        case val::kNone:
            record.putU8(rec::kUnderlineFlag, 0);
            record.putU8(rec::kStrikeoutFlag, 0);
            record.addCharFlags(rec::kCharUnderline | rec::kCharStrikeout);
            break;
        case val::kUnderline:
            record.putU8(rec::kUnderlineFlag, 1);
            record.addCharFlags(rec::kCharUnderline);
            break;
        case val::kLineThrough:
            record.putU8(rec::kStrikeoutFlag, 1);
            record.addCharFlags(rec::kCharStrikeout);
            break;
        default: break;
        }
    }
}

// Both colours share one alpha text: it holds what the last colour parsed left in it.
void mapColors(ImportState& state, const RecordWriter& record) {
    Alpha alpha;
    if (const std::string_view text = declaredText(state, prop::kColor); !text.empty()) {
        if (const HostColor color = parsedColor(state, text, alpha); color != kNoColor) {
            record.putU32(rec::kTextColor, color);
            record.addCharFlags(rec::kCharTextColor);
        }
    }
    if (const std::string_view text = declaredText(state, prop::kBackgroundColor); !text.empty()) {
        if (const HostColor color = parsedColor(state, text, alpha); color != kNoColor) {
            record.putU32(rec::kBackColor, color);
            record.addCharFlags(rec::kCharBackColor);
        }
    }
    // Depends on alpha.given alone, not on whether either colour was stored; one item serves both
    // colours.
    if (alpha.given) record.appendU8Item(hostformat::kItemColorAlpha, hostformat::kAttrNone, alpha.byte);
}

// Must name every property the mappers here read, because mapCharacter returns early when none of
// these is declared.
constexpr PropertySet kCharacterProperties = {prop::kFontFamily, prop::kFontSize,       prop::kFontWeight,
                                              prop::kFontStyle,  prop::kTextDecoration, prop::kColor,
                                              prop::kBackgroundColor};

}  // namespace

void setFontName(ImportState& state, std::string_view faceName) {
    const RecordWriter record(state);
    // Zero-filled, so a shorter name is padded with zeros and a longer one is cut to the field.
    std::array<uint8_t, rec::kFontNameSize> narrow{};
    std::copy_n(faceName.begin(), std::min(faceName.size(), narrow.size()), narrow.begin());
    record.putBytes(rec::kFontName, narrow.data(), narrow.size());

    std::array<uint8_t, rec::kFontNameWSize> wideBytes{};
    // The conversion needs a NUL-terminated copy; the cap lets the length with its NUL still fit
    // an int.
    const std::string name(faceName.substr(0, std::min<size_t>(faceName.size(), INT_MAX - 1)));
    const int units = MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0);
    if (units > 0) {
        WideString wide(static_cast<size_t>(units), WCHAR{0});
        if (MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide.data(), units) == units) {
            const ByteSpan out(wideBytes.data(), wideBytes.size());
            for (size_t i = 0; i < std::min(wide.size(), kFontNameUnits); ++i)
                out.putU16(2 * i, static_cast<uint16_t>(wide[i]));
        }
    }
    // Written even when the conversion fails, as zeros, with the 8-bit name still in place.
    record.putBytes(rec::kFontNameW, wideBytes.data(), wideBytes.size());
    record.addCharFlags(rec::kCharFontName);
}

void mapCharacter(ImportState& state) {
    if (!mayDeclareAny(state, kCharacterProperties)) return;
    const RecordWriter record(state);
    mapFontFamily(state);
    mapFontSize(state, record);
    mapFontWeight(state, record);
    mapFontStyle(state, record);
    mapDecoration(state, record);
    mapColors(state, record);
}

}  // namespace cssfilter::importing
