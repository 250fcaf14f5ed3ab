#pragma once
// Finding and counting one byte value in long texts, and comparing two runs of bytes, sixteen
// bytes at a time where SSE2 is there. Both builds run this same code: the Win32 C runtime's
// memchr and memcmp go byte by byte.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cssfilter {

// The position of the first `c` at or after `from`, or npos. Inline, as sameBytes: most
// searches and compares are of a few bytes, where a call costs as much as the work.
inline size_t findByte(std::string_view text, size_t from, char c) {
    const char* const data = text.data();
    const size_t size = text.size();
    if (from >= size) return std::string_view::npos;
    size_t at = from;
#if defined(__SSE2__)
    if (size >= 16) {
        const __m128i wanted = _mm_set1_epi8(c);
        for (; size - at > 16; at += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted));
            if (mask != 0) return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
        // The text's last sixteen bytes, of which those before `at` are searched already: a
        // short search ends in one block instead of a loop over its last bytes.
        const size_t last = size - 16;
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + last));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted))) >> (at - last);
        return mask != 0 ? at + static_cast<size_t>(__builtin_ctz(mask)) : std::string_view::npos;
    }
#endif
    for (; at < size; ++at)
        if (data[at] == c) return at;
    return std::string_view::npos;
}

// The position of the first byte from 0x80 up at or after `from`, or npos.
size_t findHighByte(std::string_view text, size_t from);

// How many bytes of `text` are `c`.
size_t countByte(std::string_view text, char c);

// Whether the `size` bytes at `a` and at `b` are the same.
inline bool sameBytes(const char* a, const char* b, size_t size) {
    size_t at = 0;
#if defined(__SSE2__)
    if (size >= 16) {
        for (; size - at > 16; at += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) != 0xFFFF) return false;
        }
        // The last sixteen bytes, overlapping those compared already.
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + size - 16));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + size - 16));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) == 0xFFFF;
    }
#endif
    // Most texts compared are short: eight bytes at a time, the last eight overlapping those
    // before them; from four to seven bytes two words of four that overlap; one at a time
    // below four.
    if (size >= 8) {
        uint64_t x = 0;
        uint64_t y = 0;
        for (; size - at > 8; at += 8) {
            std::memcpy(&x, a + at, 8);
            std::memcpy(&y, b + at, 8);
            if (x != y) return false;
        }
        std::memcpy(&x, a + size - 8, 8);
        std::memcpy(&y, b + size - 8, 8);
        return x == y;
    }
    if (size >= 4) {
        uint32_t x = 0;
        uint32_t y = 0;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        if (x != y) return false;
        std::memcpy(&x, a + size - 4, 4);
        std::memcpy(&y, b + size - 4, 4);
        return x == y;
    }
    for (; at < size; ++at)
        if (a[at] != b[at]) return false;
    return true;
}

}  // namespace cssfilter
