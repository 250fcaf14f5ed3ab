#pragma once
// What the import's calls on its output block show: records move into it a full buffer at a
// time (one lock each, and one for the header), and the block doubles as it grows.
#include <gtest/gtest.h>

#include <cstddef>

namespace cssfilter::test {

// `size` is the list handed over; `locks` and `resizes` count GlobalLock and
// GlobalAlloc + GlobalReAlloc during the import. Records here are under 400 bytes.
inline void expectRecordsMovedByTheBufferIntoADoublingBlock(size_t size, int locks, int resizes) {
    constexpr size_t kBuffer = 64000;
    const int moves = locks - 1;
    EXPECT_GE(static_cast<size_t>(moves), size / kBuffer);
    EXPECT_LE(static_cast<size_t>(moves), size / (kBuffer - 400) + 1);
    int doublings = 0;
    for (size_t held = kBuffer; held < size; held *= 2) ++doublings;
    EXPECT_LE(resizes, doublings + 2);  // the first block, the doublings, the exact size
    EXPECT_LT(resizes, moves);
}

}  // namespace cssfilter::test
