#include <charconv>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "common/text.h"
#include "export/export_internal.h"

namespace cssfilter::exporting {

ValueText& ValueText::append(std::string_view text) {
    // Every value the export builds is far shorter; a longer one would be a fault here.
    if (text.size() > kCapacity - size_) throw std::length_error("export value text too long");
    if (!text.empty()) std::memcpy(data_.data() + size_, text.data(), text.size());
    size_ += text.size();
    return *this;
}

ValueText formatNumber(double value) {
    // Six significant digits, shortest form, as a default stream writes it; no locale involved.
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 6);
    if (result.ec != std::errc()) return ValueText("0");
    return ValueText(std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
}

ValueText formatPoints(int32_t twips) {
    // Below 10000 points a twentieth of a point has at most six significant digits, so the
    // stream writes its exact decimal form, which needs no floating point.
    if (twips > -200000 && twips < 200000) {
        const bool negative = twips < 0;
        const uint32_t hundredths = 5 * (negative ? 0u - static_cast<uint32_t>(twips) : static_cast<uint32_t>(twips));
        const uint32_t whole = hundredths / 100;
        const uint32_t fraction = hundredths % 100;
        char digits[16];
        char* at = digits;
        if (negative) *at++ = '-';
        at = std::to_chars(at, digits + sizeof digits, whole).ptr;
        if (fraction != 0) {
            *at++ = '.';
            *at++ = static_cast<char>('0' + fraction / 10);
            if (fraction % 10 != 0) *at++ = static_cast<char>('0' + fraction % 10);
        }
        return ValueText(std::string_view(digits, static_cast<size_t>(at - digits)));
    }
    return formatNumber(twips / 20.0);
}

ValueText formatInteger(long value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return ValueText(std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
}

long twipsToPixels(int32_t twips, int dotsPerInch) {
    return roundHalfAway(static_cast<double>(twips) * dotsPerInch / 1440.0);
}

ValueText formatColor(uint32_t color) {
    static constexpr char kHex[] = "0123456789abcdef";
    char text[7] = {'#'};
    for (int i = 0; i < 3; ++i) {
        const unsigned component = (color >> (8 * i)) & 0xFFu;
        text[1 + 2 * i] = kHex[component >> 4];
        text[2 + 2 * i] = kHex[component & 0xFu];
    }
    return ValueText(std::string_view(text, sizeof text));
}

}  // namespace cssfilter::exporting
