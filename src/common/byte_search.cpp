/*
 * Looks for the first non-ASCII byte of a text and tallies one byte value, in SSE2 blocks where
 * the build has them. In both functions one index moves forward through smaller and smaller
 * strides, so each loop takes over where the one before stopped, and the plain byte loop finishes
 * the tail or, without SSE2, does the whole job. The functions share no state.
 */
#include "common/byte_search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cssfilter {

size_t findHighByte(std::string_view text, size_t from) {
    const char* const data = text.data();
    const size_t size = text.size();
    size_t at = from;
#if defined(__SSE2__)
    // Sixty-four bytes a step while none is high, then the block that holds it.
    for (; at <= size && size - at >= 64; at += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 48));
        // The OR tells that one of the four blocks has a top bit set, not which one, so `at` stays
        // put and the next loop looks again.
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) break;
    }
    for (; at + 16 <= size; at += 16) {
        const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)));
        // Bit i of the mask is the top bit of byte i: with bytes 4 and 6 high the mask is 0x50,
        // and its lowest set bit gives 4.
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
    // Each byte lane counts its matches down from zero for up to 255 of them, then the lanes
    // are summed: no population count, which a 32-bit build calls as a function. Four blocks
    // a step (at most four matches a lane), 63 steps before the sum; then single blocks.
    const __m128i wanted = _mm_set1_epi8(c);
    while (size - at >= 64) {
        __m128i lanes = _mm_setzero_si128();
        // 63 steps of four matches make 252 in a lane; a 64th could reach 256 and wrap to zero.
        const size_t steps = std::min<size_t>((size - at) / 64, 63);
        for (size_t k = 0; k < steps; ++k, at += 64) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 16));
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 32));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 48));
            const __m128i first = _mm_add_epi8(_mm_cmpeq_epi8(a, wanted), _mm_cmpeq_epi8(b, wanted));
            const __m128i second = _mm_add_epi8(_mm_cmpeq_epi8(x, wanted), _mm_cmpeq_epi8(y, wanted));
            // A matching byte compares as 0xFF, which is -1, so subtracting the sum adds the
            // matches.
            lanes = _mm_sub_epi8(lanes, _mm_add_epi8(first, second));
        }
        // The sum of each eight lanes lands in its own 64-bit half, at most 8 * 252 = 2016, so the
        // low word of each half holds it whole.
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
    }
    // Fewer than 64 bytes are left here, so at most three blocks run.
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

}  // namespace cssfilter
