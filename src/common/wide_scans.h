#pragma once
// Whether the thirty-two-byte (AVX2) forms of the scans are built and may run here. They are
// built for x86-64 only, where the stack keeps the alignment their registers need, and the
// processor is asked once, at run time; every scan gives the same answers without them.
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CSSFILTER_WIDE_SCANS 1
#include <immintrin.h>
#endif

namespace cssfilter {

inline bool hasWideScans() {
#if defined(CSSFILTER_WIDE_SCANS)
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
#else
    return false;
#endif
}

}  // namespace cssfilter
