#include "cli/utf16_hint.h"

#include <algorithm>

#include "cli/cli.h"

namespace cssfilter::cli {

std::string unmarkedUtf16(std::span<const uint8_t> bytes) {
    if (bytes.size() < 4) return {};
    const bool marked = (bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF) ||
                        (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF);
    if (marked) return {};
    const size_t pairs = std::min<size_t>(bytes.size(), 1024) / 2;
    size_t lowFirst = 0;   // a character byte, then a zero: little-endian
    size_t highFirst = 0;  // a zero, then a character byte: big-endian
    for (size_t i = 0; i < pairs; ++i) {
        const uint8_t a = bytes[2 * i];
        const uint8_t b = bytes[2 * i + 1];
        if (a != 0 && b == 0) ++lowFirst;
        if (a == 0 && b != 0) ++highFirst;
    }
    // Mostly ASCII text, as style sheets are: at least three characters in four show it.
    if (lowFirst * 4 >= pairs * 3) return "UTF-16LE";
    if (highFirst * 4 >= pairs * 3) return "UTF-16BE";
    return {};
}

void refuseUnmarkedUtf16(const std::string& subject, std::span<const uint8_t> bytes) {
    const std::string encoding = unmarkedUtf16(bytes);
    if (encoding.empty()) return;
    fileFailure(subject + ": the text looks like " + encoding +
                " without a byte-order mark, which the import reads as 8-bit text: save it with the mark (" +
                (encoding == "UTF-16LE" ? "FF FE" : "FE FF") + ") or as UTF-8 with one");
}

}  // namespace cssfilter::cli
