#pragma once
// A sheet that begins with exactly @charset "UTF-8"; (the name in any letter case)
// declares its encoding; nothing else about its bytes is guessed.
#include <string_view>

namespace cssfilter {

bool declaresUtf8(std::string_view text);

}  // namespace cssfilter
