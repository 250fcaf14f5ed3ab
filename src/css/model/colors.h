#pragma once
// CSS colour texts to host colour values (0x00BBGGRR).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cssfilter {

using HostColor = uint32_t;
constexpr HostColor kNoColor = 0xFFFFFFFF;

// The colour keywords and system colour names, built once (system colours as they are
// when the tables are first built) and read-only afterwards.
class NamedColors {
public:
    // `name` must already be lower case; gives the "#rrggbb" text or nothing.
    static std::optional<std::string_view> lookup(std::string_view name);
};

// kNoColor for anything that is not a colour. `alpha` is emptied first and set only by
// a valid rgba( form.
HostColor parseColor(std::string_view text, std::string& alpha);
HostColor parseColor(std::string_view text);
// One component of rgb( or rgba(: digits, optionally followed by "%".
bool parseColorComponent(std::string_view piece, int& channel);
// "#rrggbb" of GetSysColor(index).
std::string systemColorText(int index);

}  // namespace cssfilter
