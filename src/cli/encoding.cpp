#include "cli/encoding.h"

#include <vector>

#include "platform/platform.h"

namespace cssfilter::cli {

namespace {

void appendUtf8(std::string& out, uint32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

constexpr uint32_t kReplacement = 0xFFFD;

std::string utf8FromUnits(const std::vector<uint16_t>& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace

std::string utf8FromUtf16(ByteView block, size_t offset, size_t bytes) {
    std::vector<uint16_t> units;
    for (size_t at = offset; at + 2 <= offset + bytes; at += 2) {
        const uint16_t unit = block.u16(at);
        if (unit == 0) break;
        units.push_back(unit);
    }
    return utf8FromUnits(units);
}

std::string utf8FromCodePage(std::string_view text) {
    const size_t end = text.find('\0');
    if (end != std::string_view::npos) text = text.substr(0, end);
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    std::vector<WCHAR> wide(text.size());
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), length);
    std::vector<uint16_t> units;
    if (n > 0) {
        for (int i = 0; i < n; ++i) units.push_back(static_cast<uint16_t>(wide[static_cast<size_t>(i)]));
    } else {
        // Without a conversion, Latin-1 at least keeps every byte visible.
        for (char c : text) units.push_back(static_cast<unsigned char>(c));
    }
    return utf8FromUnits(units);
}

}  // namespace cssfilter::cli
