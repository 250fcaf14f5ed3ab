#include "common/byte_search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cssfilter {

size_t findByte(std::string_view text, size_t from, char c) {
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

size_t findHighByte(std::string_view text, size_t from) {
    const char* const data = text.data();
    const size_t size = text.size();
    size_t at = from;
#if defined(__SSE2__)
    for (; at + 16 <= size; at += 16) {
        const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)));
        if (mask != 0) return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; at < size; ++at)
        if (static_cast<unsigned char>(data[at]) >= 0x80) return at;
    return std::string_view::npos;
}

size_t countByte(std::string_view text, char c) {
    const char* const data = text.data();
    const size_t size = text.size();
    size_t count = 0;
    size_t at = 0;
#if defined(__SSE2__)
    // Each byte lane counts its matches down from zero for up to 255 blocks, then the lanes
    // are summed: no population count, which a 32-bit build calls as a function.
    const __m128i wanted = _mm_set1_epi8(c);
    while (size - at >= 16) {
        __m128i lanes = _mm_setzero_si128();
        const size_t blocks = std::min<size_t>((size - at) / 16, 255);
        for (size_t k = 0; k < blocks; ++k, at += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(block, wanted));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; at < size; ++at) count += data[at] == c ? 1 : 0;
    return count;
}

bool sameBytes(const char* a, const char* b, size_t size) {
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
    // Most texts compared are short: four bytes at a time, the last four overlapping those
    // before them, and one at a time below four.
    if (size >= 4) {
        uint32_t x = 0;
        uint32_t y = 0;
        for (; size - at > 4; at += 4) {
            std::memcpy(&x, a + at, 4);
            std::memcpy(&y, b + at, 4);
            if (x != y) return false;
        }
        std::memcpy(&x, a + size - 4, 4);
        std::memcpy(&y, b + size - 4, 4);
        return x == y;
    }
    for (; at < size; ++at)
        if (a[at] != b[at]) return false;
    return true;
}

}  // namespace cssfilter
