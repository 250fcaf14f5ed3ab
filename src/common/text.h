#pragma once
// Text helpers on 8-bit texts in the system code page. Case folding is ASCII only.
#include <string>
#include <string_view>
#include <vector>

#include "common/chars.h"

namespace cssfilter {

std::string toLowerAscii(std::string_view text);
// Removes white space at the start or the end; white space only gives the empty text.
// Inline: the reader trims every declaration's name and value.
inline std::string_view trimLeading(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isSpaceByte(static_cast<unsigned char>(text[i]))) ++i;
    return text.substr(i);
}
inline std::string_view trimTrailing(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && isSpaceByte(static_cast<unsigned char>(text[n - 1]))) --n;
    return text.substr(0, n);
}
// Drops the first and last byte when each is a double or single quote (kinds may differ);
// a lone quote becomes empty.
std::string_view unquote(std::string_view text);
// Splits at every byte of `delimiters`, dropping empty pieces.
std::vector<std::string_view> splitAny(std::string_view text, std::string_view delimiters);
// The same pieces into `pieces`, the first `capacity` of them; gives how many there are in all.
size_t splitAnyInto(std::string_view text, std::string_view delimiters, std::string_view* pieces, size_t capacity);

// Calls `visit` with each non-empty piece of `text` between any of `delimiters`, in order.
template <typename Visit>
void forEachPiece(std::string_view text, std::string_view delimiters, Visit visit) {
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || delimiters.find(text[i]) != std::string_view::npos) {
            if (i > start) visit(text.substr(start, i - start));
            start = i + 1;
        }
    }
}
// Half away from zero, then truncation toward zero.
long roundHalfAway(double value);
// Byte-wise equality ignoring the case of ASCII letters.
bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b);

}  // namespace cssfilter
