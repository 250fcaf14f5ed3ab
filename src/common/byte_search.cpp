#include "common/byte_search.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cssfilter {

size_t findByte(std::string_view text, size_t from, char c) {
    const char* const data = text.data();
    const size_t size = text.size();
    size_t at = from;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    for (; at + 16 <= size; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted));
        if (mask != 0) return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; at < size; ++at)
        if (data[at] == c) return at;
    return std::string_view::npos;
}

size_t countByte(std::string_view text, char c) {
    const char* const data = text.data();
    const size_t size = text.size();
    size_t count = 0;
    size_t at = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    for (; at + 16 <= size; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        count += static_cast<size_t>(__builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)))));
    }
#endif
    for (; at < size; ++at) count += data[at] == c ? 1 : 0;
    return count;
}

}  // namespace cssfilter
