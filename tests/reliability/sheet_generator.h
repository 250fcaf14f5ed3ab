#pragma once
// A generated style sheet of any size, for the reliability tests of both builds and the DLL's
// host tests: plain text, no filter code.
#include <string>

namespace cssfilter::reliability {

// `rules` rules of varied selectors and declarations (every attribute group, table parts,
// lists, character styles), each selector name used once; `salt` varies the values.
std::string generatedSheet(int rules, int salt = 0);

}  // namespace cssfilter::reliability
