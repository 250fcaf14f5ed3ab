// A selector chunk into a list of selectors: split at commas, normalise white space,
// and sort each piece into one of four kinds by its text alone.
#include <algorithm>
#include <string>
#include <string_view>

#include "common/chars.h"
#include "common/text.h"
#include "css/reader/reader_internal.h"

namespace cssfilter::reader {

namespace {

bool isCombinator(char c) { return c == '>' || c == '+'; }

void normalizeInto(std::string_view trimmed, std::string& out) {
    out.clear();
    out.reserve(trimmed.size());
    bool previousWasSpace = false;
    bool afterCombinator = false;
    for (const char ch : trimmed) {
        const auto c = static_cast<unsigned char>(ch);
        if (isSpaceByte(c)) {
            // A run keeps its first byte, unless a combinator just before it takes that away.
            if (!previousWasSpace && !afterCombinator) out.push_back(ch);
            previousWasSpace = true;
            afterCombinator = false;
            continue;
        }
        if (isCombinator(ch)) {
            if (previousWasSpace && !out.empty() && isSpaceByte(static_cast<unsigned char>(out.back()))) out.pop_back();
            out.push_back(ch);
            afterCombinator = true;
        } else {
            out.push_back(ch);
            afterCombinator = false;
        }
        previousWasSpace = false;
    }
}

// True when normalising would change nothing in a trimmed text: its only white space is
// single spaces, none of them next to a combinator.
bool isNormalized(std::string_view trimmed) {
    for (size_t i = 0; i < trimmed.size(); ++i) {
        const char c = trimmed[i];
        if (c == ' ') {
            const char next = trimmed[i + 1];  // a trimmed text never ends in a space
            if (next == ' ' || isCombinator(next)) return false;
        } else if (isCombinator(c)) {
            if (i + 1 < trimmed.size() && trimmed[i + 1] == ' ') return false;
        } else if (isSpaceByte(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// The normalised text: a view of `text` when it is already normal, else of `scratch`.
std::string_view normalizedView(std::string_view text, std::string& scratch) {
    if (text.size() < 2) return text;
    const std::string_view trimmed = trimTrailing(trimLeading(text));
    if (isNormalized(trimmed)) return trimmed;
    normalizeInto(trimmed, scratch);
    return scratch;
}

}  // namespace

std::optional<SelectorList> parseSelectorList(std::string_view chunk) {
    ReaderScratch scratch;
    return parseSelectorList(chunk, scratch);
}

std::optional<SelectorList> parseSelectorList(std::string_view chunk, ReaderScratch& scratch) {
    if (chunk.empty()) return std::nullopt;
    const StyleFactory& factory = styleFactory();
    SelectorList list = factory.newSelectorList();
    // Control bytes carry nothing; the scanner's chunks hold none, so the copy is rare.
    std::string filtered;
    std::string_view text = chunk;
    if (std::any_of(chunk.begin(), chunk.end(), [](char c) { return isControlByte(static_cast<unsigned char>(c)); })) {
        for (const char c : chunk)
            if (!isControlByte(static_cast<unsigned char>(c))) filtered.push_back(c);
        text = filtered;
    }
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const size_t end = comma == std::string_view::npos ? text.size() : comma;
        if (end > start) list.push_back(makeSelector(normalizedView(text.substr(start, end - start), scratch.selector)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return list;
}

std::string normalizeSelectorText(std::string_view text) {
    std::string out;
    const std::string_view normal = normalizedView(text, out);
    return normal.data() == out.data() ? out : std::string(normal);
}

std::unique_ptr<Selector> makeSelector(std::string_view text) {
    const StyleFactory& factory = styleFactory();
    if (text == "*") return factory.newWildcardSelector();
    const size_t dot = text.find('.');
    if (dot != std::string_view::npos) return factory.newDotSelector(text.substr(0, dot), text.substr(dot + 1));
    const size_t hash = text.find('#');
    if (hash != std::string_view::npos) return factory.newHashSelector(text.substr(0, hash), text.substr(hash + 1));
    return factory.newSimpleSelector(text);
}

}  // namespace cssfilter::reader
