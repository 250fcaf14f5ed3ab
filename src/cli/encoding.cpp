/*
 * Converts text from host records to UTF-8 by way of UTF-16 units, stopping at the first NUL.
 */
#include "cli/encoding.h"

#include <vector>

#include "common/utf8.h"
#include "platform/platform.h"

namespace cssfilter::cli {

std::string utf8FromUtf16(ByteView block, size_t offset, size_t bytes) {
    std::u16string units;
    // Reads whole units only: with `bytes` at 5, two units are read and the odd byte is left.
    for (size_t at = offset; at + 2 <= offset + bytes; at += 2) {
        const uint16_t unit = block.u16(at);
        if (unit == 0) break;
        units.push_back(static_cast<char16_t>(unit));
    }
    return cssfilter::utf8FromUtf16(units);
}

std::string utf8FromCodePage(std::string_view text) {
    const size_t end = text.find('\0');
    if (end != std::string_view::npos) text = text.substr(0, end);
    // MultiByteToWideChar treats a zero length as an error, so empty text returns early.
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    // One unit of room per input byte; a failed conversion returns 0 and takes the Latin-1 path.
    std::vector<WCHAR> wide(text.size());
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), length);
    std::u16string units;
    if (n > 0) {
        for (int i = 0; i < n; ++i) units.push_back(static_cast<char16_t>(wide[static_cast<size_t>(i)]));
    } else {
        // Without a conversion, Latin-1 at least keeps every byte visible.
        for (char c : text) units.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return cssfilter::utf8FromUtf16(units);
}

}  // namespace cssfilter::cli
