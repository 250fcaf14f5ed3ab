/*
 * Checks the life of global memory blocks: allocation, counted locks, resizing, freeing and the
 * answers given for handles that are no block. Tests write through the pointer from GlobalLock,
 * unlock, resize under the same handle and lock again before reading, because a resize may move
 * the data. liveBlockCount shows whether a block was leaked or freed by mistake.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/native_host.h"

namespace cssfilter::platform {
namespace {

// Injected faults outlive a single call, so they are cleared on both sides: a fault armed by a
// test that stopped early must not reach the next one.
class GlobalMemory : public ::testing::Test {
protected:
    void SetUp() override { resetFaults(); }
    void TearDown() override { resetFaults(); }
};

TEST_F(GlobalMemory, BlockLifecycleWithLockCount) {
    const size_t before = liveBlockCount();
    HGLOBAL h = GlobalAlloc(GHND, 16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(liveBlockCount(), before + 1);
    EXPECT_EQ(GlobalSize(h), 16u);

    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_NE(static_cast<void*>(p), h);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0) << i;
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_NE(GlobalUnlock(h), FALSE);  // still locked once
    EXPECT_EQ(GlobalUnlock(h), FALSE);  // count back at zero
    EXPECT_EQ(GlobalUnlock(h), FALSE);  // not locked at all

    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(liveBlockCount(), before);
    // Freed: every call fails without touching the block.
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalReAlloc(h, 8, GHND), nullptr);
    // GlobalFree reports failure by giving the handle back; null means success.
    EXPECT_EQ(GlobalFree(h), h);
}

TEST_F(GlobalMemory, BadHandlesFailQuietly) {
    int local = 0;
    unsigned char garbage[64];
    std::memset(garbage, 0xA5, sizeof garbage);
    // Besides null, these are real memory that was never a block, a misaligned address and bare
    // numbers, so a handle has to be recognised before anything is read through it.
    const HGLOBAL bad[] = {nullptr, &local, garbage + 3, INVALID_HANDLE_VALUE,
                           reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(0x1234))};
    const size_t before = liveBlockCount();
    for (HGLOBAL h : bad) {
        EXPECT_EQ(GlobalLock(h), nullptr) << h;
        EXPECT_EQ(GlobalUnlock(h), FALSE) << h;
        EXPECT_EQ(GlobalSize(h), 0u) << h;
        EXPECT_EQ(GlobalReAlloc(h, 32, GHND), nullptr) << h;
        EXPECT_EQ(GlobalFree(h), h) << h;
    }
    EXPECT_EQ(liveBlockCount(), before);
    EXPECT_EQ(local, 0);
}

TEST_F(GlobalMemory, ReAllocKeepsContentsAndZeroesGrowth) {
    struct Case { size_t from, to; };
    // The pairs cover growth, shrinking and an unchanged size. For 8 to 4096, bytes 0 to 7 must
    // still hold 1, 8, 15 up to 50, and the rest must be zero.
    const Case cases[] = {{1, 2}, {8, 4096}, {4096, 100000}, {64, 16}, {100, 100}};
    for (const auto& c : cases) {
        HGLOBAL h = GlobalAlloc(GHND, c.from);
        ASSERT_NE(h, nullptr);
        auto* p = static_cast<unsigned char*>(GlobalLock(h));
        for (size_t i = 0; i < c.from; ++i) p[i] = static_cast<unsigned char>(i * 7 + 1);
        GlobalUnlock(h);
        ASSERT_EQ(GlobalReAlloc(h, c.to, GHND), h) << c.from << "->" << c.to;
        EXPECT_EQ(GlobalSize(h), c.to);
        p = static_cast<unsigned char*>(GlobalLock(h));
        ASSERT_NE(p, nullptr);
        for (size_t i = 0; i < c.to; ++i) {
            const auto want = i < c.from ? static_cast<unsigned char>(i * 7 + 1) : 0;
            // Stopping at the first wrong byte keeps one bad resize from reporting up to 100000
            // failures.
            if (p[i] != want) {
                ADD_FAILURE() << c.from << "->" << c.to << " at " << i;
                break;
            }
        }
        GlobalUnlock(h);
        EXPECT_EQ(GlobalFree(h), nullptr);
    }
}

TEST_F(GlobalMemory, EmptyBlockHasNoDataUntilGrown) {
    HGLOBAL h = GlobalAlloc(GHND, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalLock(h), nullptr);
    ASSERT_EQ(GlobalReAlloc(h, 3, GHND), h);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0] | p[1] | p[2], 0);
    // One unlock brings the count to zero, which shows that the earlier failed lock of the empty
    // block was not counted.
    EXPECT_EQ(GlobalUnlock(h), FALSE);
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST_F(GlobalMemory, FailedReAllocLeavesBlockIntact) {
    HGLOBAL h = GlobalAlloc(GHND, 4);
    static_cast<unsigned char*>(GlobalLock(h))[3] = 9;
    GlobalUnlock(h);
    // Arms the next GlobalReAlloc to fail, so the handle, size and bytes can be checked after a
    // failed growth.
    failNthCall(FaultPoint::GlobalReAlloc, 1);
    EXPECT_EQ(GlobalReAlloc(h, 64, GHND), nullptr);
    EXPECT_EQ(GlobalSize(h), 4u);
    EXPECT_EQ(static_cast<unsigned char*>(GlobalLock(h))[3], 9);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);
}

}  // namespace
}  // namespace cssfilter::platform
