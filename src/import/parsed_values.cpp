/*
 * The slow path behind the inline lookups of ParsedValues: parses a text not found in its table
 * and keeps the result in the slot the lookup chose.
 */
#include "import/parsed_values.h"

#include "import/import_internal.h"

namespace cssfilter::importing {

// Returns the member, not the table's entry, because an empty or overlong text is never kept. The
// next parse overwrites it, so callers must copy what they need at once.
const ParsedValues::Color& ParsedValues::parseColorInto(std::string_view text, size_t slot) {
    parsed_.color = parseColor(text, alpha_);
    parsed_.alpha = Alpha{!alpha_.empty(), alpha_.empty() ? uint8_t{0} : unitFractionByte(alpha_)};
    colors_.keep(slot, text, parsed_);
    return parsed_;
}

LengthValue ParsedValues::parseLengthInto(std::string_view text, size_t slot) {
    LengthValue length = parseLength(text);
    // A keyword is the whole text as written; anything else would not be kept whole.
    if (length.unit != kUnitKeyword || length.keyword == text) lengths_.keep(slot, text, Length{length.value, length.unit});
    return length;
}

LengthValue ParsedValues::length(std::string_view text) {
    size_t slot = 0;
    if (const Length* kept = lengths_.find(text, slot)) {
        LengthValue length;
        length.value = kept->value;
        length.unit = kept->unit;
        // The table holds no keyword text; the rule in parseLengthInto makes the looked-up text
        // itself the keyword.
        if (kept->unit == kUnitKeyword) length.keyword.assign(text);
        return length;
    }
    return parseLengthInto(text, slot);
}

Measure ParsedValues::parseMeasureInto(std::string_view text, size_t slot) {
    const LengthValue length = parseLengthInto(text, slot);
    return Measure{length.value, length.unit};
}

}  // namespace cssfilter::importing
