// A selector chunk into a list of selectors: split at commas, normalise white space,
// and sort each piece into one of four kinds by its text alone.
#include <string>
#include <string_view>

#include "common/chars.h"
#include "common/text.h"
#include "css/reader/reader_internal.h"

namespace cssfilter::reader {

std::optional<SelectorList> parseSelectorList(std::string_view chunk) {
    if (chunk.empty()) return std::nullopt;
    const StyleFactory& factory = styleFactory();
    SelectorList list = factory.newSelectorList();
    std::string piece;
    auto endPiece = [&] {
        if (piece.empty()) return;
        list.push_back(makeSelector(normalizeSelectorText(piece)));
        piece.clear();
    };
    for (const char ch : chunk) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ',') {
            endPiece();
        } else if (!isControlByte(c)) {
            piece.push_back(ch);
        }
    }
    endPiece();
    return list;
}

std::string normalizeSelectorText(std::string_view text) {
    if (text.size() < 2) return std::string(text);
    const std::string_view trimmed = trimTrailing(trimLeading(text));
    std::string out;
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
        if (c == '>' || c == '+') {
            if (previousWasSpace && !out.empty() && isSpaceByte(static_cast<unsigned char>(out.back()))) out.pop_back();
            out.push_back(ch);
            afterCombinator = true;
        } else {
            out.push_back(ch);
            afterCombinator = false;
        }
        previousWasSpace = false;
    }
    return out;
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
