#include "import/parsed_values.h"

#include "import/import_internal.h"

namespace cssfilter::importing {

const ParsedValues::Color& ParsedValues::parseColorInto(std::string_view text, size_t slot) {
    parsed_.color = parseColor(text, alpha_);
    parsed_.alpha = Alpha{!alpha_.empty(), alpha_.empty() ? uint8_t{0} : unitFractionByte(alpha_)};
    colors_.keep(slot, text, parsed_);
    return parsed_;
}

HostColor ParsedValues::color(std::string_view text, Alpha& alpha) {
    size_t slot = 0;
    const Color* kept = colors_.find(text, slot);
    if (kept == nullptr) kept = &parseColorInto(text, slot);
    alpha = kept->alpha;
    return kept->color;
}

HostColor ParsedValues::color(std::string_view text) {
    size_t slot = 0;
    if (const Color* kept = colors_.find(text, slot)) return kept->color;
    return parseColorInto(text, slot).color;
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
        if (kept->unit == kUnitKeyword) length.keyword.assign(text);
        return length;
    }
    return parseLengthInto(text, slot);
}

Measure ParsedValues::measure(std::string_view text) {
    size_t slot = 0;
    if (const Length* kept = lengths_.find(text, slot)) return *kept;
    const LengthValue length = parseLengthInto(text, slot);
    return Measure{length.value, length.unit};
}

}  // namespace cssfilter::importing
