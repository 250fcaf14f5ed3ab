#pragma once
// Text helpers on 8-bit texts in the system code page. Case folding is ASCII only.
#include <string>
#include <string_view>
#include <vector>

namespace cssfilter {

std::string toLowerAscii(std::string_view text);
// Removes white space at the start or the end; white space only gives the empty text.
std::string_view trimLeading(std::string_view text);
std::string_view trimTrailing(std::string_view text);
// Drops the first and last byte when each is a double or single quote (kinds may differ);
// a lone quote becomes empty.
std::string_view unquote(std::string_view text);
// Splits at every byte of `delimiters`, dropping empty pieces.
std::vector<std::string_view> splitAny(std::string_view text, std::string_view delimiters);
// Half away from zero, then truncation toward zero.
long roundHalfAway(double value);
// Byte-wise equality ignoring the case of ASCII letters.
bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b);

}  // namespace cssfilter
