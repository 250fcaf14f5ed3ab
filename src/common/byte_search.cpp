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

}  // namespace cssfilter
