/*
 * Small helpers for case folding, unquoting, splitting and rounding. Unquoting and splitting copy
 * no characters: their results are views into the caller's text and hold only as long as it does.
 */
#include "common/text.h"

#include "common/chars.h"

namespace cssfilter {

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(lowerAscii(static_cast<unsigned char>(c)));
    return out;
}

static bool isQuote(char c) { return c == '"' || c == '\''; }

std::string_view unquote(std::string_view text) {
    if (text.empty() || !isQuote(text.front()) || !isQuote(text.back())) return text;
    // One quote is both front and back, and size() - 2 would wrap around.
    if (text.size() == 1) return {};
    return text.substr(1, text.size() - 2);
}

std::vector<std::string_view> splitAny(std::string_view text, std::string_view delimiters) {
    std::vector<std::string_view> pieces;
    forEachPiece(text, delimiters, [&](std::string_view piece) { pieces.push_back(piece); });
    return pieces;
}

size_t splitAnyInto(std::string_view text, std::string_view delimiters, std::string_view* pieces, size_t capacity) {
    size_t count = 0;
    forEachPiece(text, delimiters, [&](std::string_view piece) {
        // Counting goes on past `capacity`, so a result above it tells the caller that pieces were
        // left out.
        if (count < capacity) pieces[count] = piece;
        ++count;
    });
    return count;
}

long roundHalfAway(double value) {
    // 2.5 becomes 3.0 and gives 3, -2.5 gives -3; the result must fit a long.
    return static_cast<long>(value > 0 ? value + 0.5 : value - 0.5);
}

bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(static_cast<unsigned char>(a[i])) != lowerAscii(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

}  // namespace cssfilter
