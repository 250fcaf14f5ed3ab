/*
 * Fills the paragraph part of the open record: alignment, break and widow bits, line spacing,
 * first-line indent and border, then hands over to the margin, box, float and white-space mappers.
 * A value with a place in the fixed part is written there together with its presence bit; relative
 * indents become appended items. Alignment and break bits share one flags word, so each of their
 * mappers reads it back and replaces just its own bits.
 */
#include <algorithm>
#include <cstdint>
#include <optional>

#include "common/text.h"
#include "hostformat/style_records.h"
#include "import/import_internal.h"
#include "import/record_writer.h"

namespace cssfilter::importing {

namespace rec = hostformat::rec;

namespace {

// Every bit of the flags word that is not alignment.
constexpr uint16_t kParaFlagBitsMask = static_cast<uint16_t>(~rec::kAlignMask);
constexpr int32_t kLineSpacingMax = 0x7FFF;  // the bits below the exact-spacing bit

void mapAlignment(ImportState& state, const RecordWriter& record) {
    uint16_t alignment = 0;
    switch (declaredKeyword(state, prop::kTextAlign)) {
    case val::kLeft: alignment = rec::kAlignLeft; break;
    case val::kRight: alignment = rec::kAlignRight; break;
    case val::kCenter: alignment = rec::kAlignCenter; break;
    case val::kJustify: alignment = rec::kAlignJustify; break;
    default: return;
    }
    // Read first so that bits outside the alignment survive the write.
    const uint16_t flags = record.u16(rec::kParaFlags);
    record.putU16(rec::kParaFlags, static_cast<uint16_t>((flags & kParaFlagBitsMask) | alignment));
    record.addParaPresence(rec::kParaAlignment);
}

// A widows or orphans count; 2 when the property is not declared.
int32_t lineCount(const ImportState& state, PropertyId id) {
    const std::string_view text = declaredText(state, id);
    return text.empty() ? 2 : leadingInteger(text);
}

void mapBreakBits(ImportState& state, const RecordWriter& record) {
    uint16_t bits = 0;
    if (declaredKeyword(state, prop::kPageBreakInside) == val::kAvoid) bits |= rec::kKeepTogether;
    if (declaredKeyword(state, prop::kPageBreakAfter) == val::kAvoid) bits |= rec::kKeepWithNext;
    if (declaredKeyword(state, prop::kPageBreakBefore) == val::kAlways) bits |= rec::kPageBreakBefore;
    // One setting serves both properties, and the larger count wins. Since an undeclared one
    // counts as 2, widows: 3 alone gives 3, widows: 1 alone gives 2, and a record declaring
    // neither still gets kWidow2. Only when both are declared below 2 is no widow bit set.
    const int32_t lines = std::max(lineCount(state, prop::kWidows), lineCount(state, prop::kOrphans));
    if (lines == 2) bits |= rec::kWidow2;
    else if (lines == 3) bits |= rec::kWidow3;
    else if (lines > 3) bits |= rec::kWidow4;
    if (bits == 0) return;
    const uint16_t flags = record.u16(rec::kParaFlags);
    record.putU16(rec::kParaFlags, static_cast<uint16_t>((flags & rec::kAlignMask) | (bits & kParaFlagBitsMask)));
    record.addParaPresence(rec::kParaFlagBits);
}

// Exact spacing in twips with the 0x8000 bit, or proportional spacing in percent. A value
// the 15 bits cannot hold stops at their limit; a negative one would pass for the other
// kind of spacing and gives nothing.
std::optional<uint16_t> lineSpacing(const ImportState& state, std::string_view text) {
    if (equalsIgnoreAsciiCase(text, "normal")) return 100;
    const Measure length = parsedMeasure(state, text);
    int32_t amount = 0;
    bool exact = false;
    if (isAbsoluteUnit(length.unit)) {
        amount = toTwips(length.value, length.unit);
        exact = true;
    } else if (length.unit == kUnitEm) {
        // Em and percent both end as percent: 1.5em gives 150, 120% gives 120.
        amount = truncateToInt32(length.value * 100.0);
    } else if (length.unit == kUnitPercent) {
        amount = truncateToInt32(length.value);
    } else {
        return std::nullopt;
    }
    if (amount < 0) return std::nullopt;
    // The cap keeps the amount out of the top bit, which tells the two kinds apart. 12pt is 240
    // twips, 0x00F0, and becomes 0x80F0; an uncapped 40000% would be 0x9C40 and read as exact
    // spacing.
    const auto bits = static_cast<uint16_t>(std::min(amount, kLineSpacingMax));
    return exact ? static_cast<uint16_t>(bits | rec::kLineSpacingExact) : bits;
}

void mapLineSpacing(ImportState& state, const RecordWriter& record) {
    const std::string_view text = declaredText(state, prop::kLineHeight);
    if (text.empty()) return;
    const std::optional<uint16_t> spacing = lineSpacing(state, text);
    if (!spacing) return;
    record.putU16(rec::kLineSpacing, *spacing);
    record.addParaPresence(rec::kParaLineSpacing);
}

void mapFirstLineIndent(ImportState& state, const RecordWriter& record) {
    const std::string_view text = declaredText(state, prop::kTextIndent);
    if (text.empty()) return;
    const Measure length = parsedMeasure(state, text);
    // Only an absolute length can be given in twips. Em and percent go out as a relative item
    // instead, em in hundredths, so 1.5em is 150, and percent cut to a whole number, so 12.5% is
    // 12. A negative indent keeps its sign.
    if (isAbsoluteUnit(length.unit)) {
        record.putI16(rec::kFirstLineIndent, saturateToI16(toTwips(length.value, length.unit)));
        record.addParaPresence(rec::kParaFirstLineIndent);
    } else if (length.unit == kUnitEm) {
        record.appendI32Item(hostformat::kItemFirstLineIndentRelative, hostformat::kAttrUnitEm100,
                             truncateToInt32(length.value * 100.0));
    } else if (length.unit == kUnitPercent) {
        record.appendI32Item(hostformat::kItemFirstLineIndentRelative, hostformat::kAttrUnitPercent,
                             truncateToInt32(length.value));
    }
}

void mapParagraphBorder(ImportState& state, const RecordWriter& record) {
    const BorderResult borders = resolveBorders(state);
    if (!borders.reported) return;
    record.putU16(rec::kBorderWidth, saturateToU16(borders.commonWidth));
    record.addParaPresence(rec::kParaBorderWidth);
    // A reported width of 0 is still written and marked present, but the side flags are left out.
    if (borders.commonWidth == 0) return;
    record.putU16(rec::kBorderFlags, borders.sideFlags);
    record.addParaPresence(rec::kParaBorderFlags);
}

}  // namespace

// Items are appended as these calls run, so reordering the calls reorders the items in the record.
void mapParagraph(ImportState& state) {
    const RecordWriter record(state);
    mapAlignment(state, record);
    mapBreakBits(state, record);
    mapLineSpacing(state, record);
    // A table part takes these from its TableFormat.
    if (!state.tablePart) {
        mapFirstLineIndent(state, record);
        mapParagraphBorder(state, record);
        mapMargins(state);
        mapBoxItems(state);
    }
    mapFloatItem(state);
    mapWhiteSpaceItem(state);
}

}  // namespace cssfilter::importing
