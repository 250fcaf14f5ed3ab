// Built without the compiler's loop idioms (see CMakeLists.txt): these loops stand in for
// memcpy and memset in the DLL, and must not become calls to them.
#include "common/memory_ops.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cssfilter {

namespace {

// Unaligned words that alias anything: loads and stores that no optimisation level turns back
// into a call.
typedef uint16_t Unaligned16 __attribute__((may_alias, aligned(1)));
typedef uint32_t Unaligned32 __attribute__((may_alias, aligned(1)));

inline uint32_t load32(const unsigned char* p) { return *reinterpret_cast<const Unaligned32*>(p); }
inline void store32(unsigned char* p, uint32_t v) { *reinterpret_cast<Unaligned32*>(p) = v; }
inline uint16_t load16(const unsigned char* p) { return *reinterpret_cast<const Unaligned16*>(p); }
inline void store16(unsigned char* p, uint16_t v) { *reinterpret_cast<Unaligned16*>(p) = v; }

// Up to 16 bytes: every load comes before the first store, so overlapping runs are safe.
inline void moveShort(unsigned char* d, const unsigned char* s, size_t n) {
    if (n >= 8) {
        const uint32_t a = load32(s), b = load32(s + 4), c = load32(s + n - 8), e = load32(s + n - 4);
        store32(d, a);
        store32(d + 4, b);
        store32(d + n - 8, c);
        store32(d + n - 4, e);
    } else if (n >= 4) {
        const uint32_t a = load32(s), b = load32(s + n - 4);
        store32(d, a);
        store32(d + n - 4, b);
    } else if (n >= 2) {
        const uint16_t a = load16(s), b = load16(s + n - 2);
        store16(d, a);
        store16(d + n - 2, b);
    } else if (n == 1) {
        *d = *s;
    }
}

inline int byteOrder(unsigned char a, unsigned char b) { return a < b ? -1 : 1; }

}  // namespace

#if defined(__SSE2__)

namespace {

inline __m128i load128(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store128(unsigned char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void storeAligned128(unsigned char* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace

void* moveBytes(void* to, const void* from, size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    if (n <= 16) {
        moveShort(d, s, n);
        return to;
    }
    if (n <= 32) {
        const __m128i a = load128(s), b = load128(s + n - 16);
        store128(d, a);
        store128(d + n - 16, b);
        return to;
    }
    if (n <= 64) {
        const __m128i a = load128(s), b = load128(s + 16), c = load128(s + n - 32), e = load128(s + n - 16);
        store128(d, a);
        store128(d + 16, b);
        store128(d + n - 32, c);
        store128(d + n - 16, e);
        return to;
    }
    // The first and last sixteen bytes are held from the start and stored at the end; between
    // them the stores are aligned, and go in the direction that reads every source byte before
    // a store can reach it.
    const __m128i head = load128(s), tail = load128(s + n - 16);
    if (reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s) >= n) {
        const size_t skip = 16 - (reinterpret_cast<uintptr_t>(d) & 15);
        unsigned char* dd = d + skip;
        const unsigned char* ss = s + skip;
        size_t left = n - skip;
        for (; left > 32; left -= 32, dd += 32, ss += 32) {
            const __m128i a = load128(ss), b = load128(ss + 16);
            storeAligned128(dd, a);
            storeAligned128(dd + 16, b);
        }
        if (left > 16) storeAligned128(dd, load128(ss));
    } else {
        const size_t cut = reinterpret_cast<uintptr_t>(d + n) & 15;
        unsigned char* dd = d + n - cut;
        const unsigned char* ss = s + n - cut;
        size_t left = n - cut;
        for (; left > 32; left -= 32) {
            dd -= 32;
            ss -= 32;
            const __m128i b = load128(ss + 16), a = load128(ss);
            storeAligned128(dd + 16, b);
            storeAligned128(dd, a);
        }
        if (left > 16) storeAligned128(dd - 16, load128(ss - 16));
    }
    store128(d, head);
    store128(d + n - 16, tail);
    return to;
}

void* fillBytes(void* to, unsigned char value, size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    if (n < 16) {
        const uint32_t v = 0x01010101u * value;
        if (n >= 8) {
            store32(d, v);
            store32(d + 4, v);
            store32(d + n - 8, v);
            store32(d + n - 4, v);
        } else if (n >= 4) {
            store32(d, v);
            store32(d + n - 4, v);
        } else if (n >= 2) {
            store16(d, static_cast<uint16_t>(v));
            store16(d + n - 2, static_cast<uint16_t>(v));
        } else if (n == 1) {
            *d = value;
        }
        return to;
    }
    const __m128i v = _mm_set1_epi8(static_cast<char>(value));
    store128(d, v);
    store128(d + n - 16, v);
    // Aligned stores cover what lies between the first and the last sixteen bytes.
    unsigned char* p = d + 16 - (reinterpret_cast<uintptr_t>(d) & 15);
    unsigned char* const end = d + n - 16;
    for (; p < end; p += 16) storeAligned128(p, v);
    return to;
}

int compareBytes(const void* a, const void* b, size_t n) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    size_t at = 0;
    if (n >= 16) {
        for (; n - at >= 16; at += 16) {
            const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load128(x + at), load128(y + at))));
            if (same != 0xFFFF) {
                const size_t k = at + static_cast<size_t>(__builtin_ctz(~same));
                return byteOrder(x[k], y[k]);
            }
        }
        if (at == n) return 0;
        // The last sixteen bytes, overlapping those found equal already.
        const size_t last = n - 16;
        const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load128(x + last), load128(y + last))));
        if (same == 0xFFFF) return 0;
        const size_t k = last + static_cast<size_t>(__builtin_ctz(~same));
        return byteOrder(x[k], y[k]);
    }
    for (; n - at >= 4; at += 4) {
        const uint32_t differ = load32(x + at) ^ load32(y + at);
        if (differ != 0) {
            // The lowest set bit is in the first byte that differs on a little-endian machine.
            const size_t k = at + static_cast<size_t>(__builtin_ctz(differ)) / 8;
            return byteOrder(x[k], y[k]);
        }
    }
    for (; at < n; ++at)
        if (x[at] != y[at]) return byteOrder(x[at], y[at]);
    return 0;
}

#else

void* moveBytes(void* to, const void* from, size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    if (n <= 16) {
        moveShort(d, s, n);
    } else if (reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s) >= n) {
        for (size_t i = 0; i < n; ++i) d[i] = s[i];
    } else {
        for (size_t i = n; i-- > 0;) d[i] = s[i];
    }
    return to;
}

void* fillBytes(void* to, unsigned char value, size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    for (size_t i = 0; i < n; ++i) d[i] = value;
    return to;
}

int compareBytes(const void* a, const void* b, size_t n) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (size_t at = 0; at < n; ++at)
        if (x[at] != y[at]) return byteOrder(x[at], y[at]);
    return 0;
}

#endif

}  // namespace cssfilter
