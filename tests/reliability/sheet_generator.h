#pragma once
// A generated style sheet of any size, for the reliability tests of both builds and the DLL's
// host tests: plain text, no filter code.
#include <string>

namespace cssfilter::reliability {

// `rules` rules of varied selectors and declarations (every attribute group, table parts,
// lists, character styles), each selector name used once; `salt` varies the values.
std::string generatedSheet(int rules, int salt = 0);

// One rule whose selector list names s0, s1, ... s<count - 1>, with one colour.
std::string selectorListSheet(size_t count);
// `count` rules, one for each of the names r0 ... r<count - 1>, with a few declarations each.
std::string distinctRulesSheet(size_t count);

}  // namespace cssfilter::reliability
