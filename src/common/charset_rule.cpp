/*
 * Checks a sheet's first 17 bytes in three parts, folding case only in the middle one.
 */
#include "common/charset_rule.h"

#include "common/text.h"

namespace cssfilter {

bool declaresUtf8(std::string_view text) {
    constexpr std::string_view kOpen = "@charset \"";
    constexpr std::string_view kName = "utf-8";
    constexpr std::string_view kClose = "\";";
    // A shorter text fails here, which keeps the offsets below inside it.
    if (text.size() < kOpen.size() + kName.size() + kClose.size()) return false;
    return text.substr(0, kOpen.size()) == kOpen && equalsIgnoreAsciiCase(text.substr(kOpen.size(), kName.size()), kName) &&
           text.substr(kOpen.size() + kName.size(), kClose.size()) == kClose;
}

}  // namespace cssfilter
