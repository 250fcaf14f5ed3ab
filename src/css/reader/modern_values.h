#pragma once
// Values of today's sheets rewritten into the forms the import reads.
#include <string>
#include <string_view>

#include "css/model/keywords.h"

namespace cssfilter::reader {

// "transparent" in any case, blanks after it allowed.
bool isTransparent(std::string_view text);
// True when the value may hold a rem length: it holds "rem" in some case.
bool mayHoldRem(std::string_view value);
// Every word of the form NUMBERrem (a sign allowed) as NUMBER times `rootPoints` in pt;
// the value itself when it holds none, else the rewritten text in `scratch`.
std::string_view remToPoints(std::string_view value, double rootPoints, std::string& scratch);
// The number of points a rem gives: four decimals, trailing zeros dropped, far finer than a
// twip (1.325rem gives 15.9pt); what to_chars writes to four places, so trimmed.
void appendPointNumber(std::string& out, double value);
// A unitless line-height as the percentage it stands for (1.5 -> 150%); any other value
// as it is. The rewritten text goes into `scratch`.
std::string_view modernValue(PropertyId id, std::string_view value, std::string& scratch);

}  // namespace cssfilter::reader
