#include "import/parsed_values.h"

namespace cssfilter::importing {

HostColor ParsedValues::color(std::string_view text, std::string& alpha) {
    size_t slot = 0;
    if (const Color* kept = colors_.find(text, slot)) {
        if (kept->alphaSize == 0) alpha.clear();
        else alpha.assign(kept->alpha, kept->alphaSize);
        return kept->color;
    }
    Color parsed{};
    parsed.color = parseColor(text, alpha);
    if (alpha.size() <= sizeof parsed.alpha) {
        parsed.alphaSize = static_cast<uint8_t>(alpha.size());
        if (!alpha.empty()) std::memcpy(parsed.alpha, alpha.data(), alpha.size());
        colors_.keep(slot, text, parsed);
    }
    return parsed.color;
}

HostColor ParsedValues::color(std::string_view text) { return color(text, alpha_); }

LengthValue ParsedValues::length(std::string_view text) {
    size_t slot = 0;
    if (const Length* kept = lengths_.find(text, slot)) {
        LengthValue length;
        length.value = kept->value;
        length.unit = kept->unit;
        if (kept->unit == kUnitKeyword) length.keyword.assign(text);
        return length;
    }
    LengthValue length = parseLength(text);
    // A keyword is the whole text as written; anything else would not be kept whole.
    if (length.unit != kUnitKeyword || length.keyword == text) lengths_.keep(slot, text, Length{length.value, length.unit});
    return length;
}

}  // namespace cssfilter::importing
