#pragma once
// The colour forms of today's sheets: #rgba and #rrggbbaa, rgb() and rgba() with a "/"
// before the alpha, and hsl() and hsla(). The forms the import has always read stay in
// colors.cpp; these are only tried where those would fail.
#include <optional>
#include <string>
#include <string_view>

#include "css/model/colors.h"

namespace cssfilter {

// A "#" with four or eight hexadecimal digits: the colour, and its alpha as a decimal text
// of 0..1. Nothing for any other text.
std::optional<HostColor> parseHashAlphaColor(std::string_view text, std::string& alpha);
// `lowered` is a lower-case text: rgb( or rgba( with a "/" before its alpha, or hsl( or
// hsla( in either form. Nothing for any other text; kNoColor for such a form that is malformed.
std::optional<HostColor> parseColorFunction(std::string_view lowered, std::string& alpha);

}  // namespace cssfilter
