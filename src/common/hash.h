#pragma once
// The hash of a text that the tables filled as a sheet is read are keyed by.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace cssfilter {

// Eight bytes at a time, then a final mix: cheaper than the library's hash on the short texts
// of selectors and custom property names, and mixed so that its low bits alone pick a slot.
inline uint64_t hashBytes(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    while (n >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        h ^= word * 0xC2B2AE3D27D4EB4Full;
        h = ((h << 31) | (h >> 33)) * 0x9E3779B185EBCA87ull;
        p += 8;
        n -= 8;
    }
    uint64_t tail = 0;
    if (n != 0 && text.size() >= 8) {
        // The last eight bytes, shifted so that only the n left over stay: on a little-endian
        // machine the word the bytes one by one give, in one load; elsewhere another hash,
        // as good.
        uint64_t last;
        std::memcpy(&last, p + n - 8, 8);
        tail = last >> (8 * (8 - n));
    } else {
        for (size_t i = 0; i < n; ++i) tail |= uint64_t{p[i]} << (8 * i);
    }
    h ^= tail * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

}  // namespace cssfilter
