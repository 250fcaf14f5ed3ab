/*
 * Checks the fault switches that make a chosen call of a memory or file function fail, and the
 * count of live blocks. failNthCall arms a point, callCount tells how often it was reached, and
 * resetFaults clears both. Faults and call counts belong to one thread, while live blocks are
 * counted over all threads.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/native_host.h"

namespace cssfilter::platform {
namespace {

// Resetting on both sides keeps a fault armed in one test from striking in another.
class Faults : public ::testing::Test {
protected:
    void SetUp() override { resetFaults(); }
    void TearDown() override { resetFaults(); }
};

TEST_F(Faults, NthCallOfEachMemoryPointFails) {
    HGLOBAL h = GlobalAlloc(GHND, 4);
    ASSERT_NE(h, nullptr);
    // Drops the count of the allocation above, so that the call numbers below start from 1 here.
    resetFaults();
    const size_t live = liveBlockCount();

    failNthCall(FaultPoint::GlobalAlloc, 2);
    failNthCall(FaultPoint::GlobalReAlloc, 1);
    failNthCall(FaultPoint::GlobalLock, 3);

    HGLOBAL first = GlobalAlloc(GHND, 8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(GlobalAlloc(GHND, 8), nullptr);
    EXPECT_EQ(liveBlockCount(), live + 1);
    // A fault strikes once: the second allocation failed, the third works again.
    HGLOBAL third = GlobalAlloc(GHND, 8);
    EXPECT_NE(third, nullptr);

    EXPECT_EQ(GlobalReAlloc(h, 16, GHND), nullptr);
    // The failed call left the block and its size as they were, so the handle can still be used.
    EXPECT_EQ(GlobalSize(h), 4u);
    EXPECT_EQ(GlobalReAlloc(h, 16, GHND), h);

    EXPECT_NE(GlobalLock(h), nullptr);
    EXPECT_NE(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_NE(GlobalUnlock(h), FALSE);
    EXPECT_EQ(GlobalUnlock(h), FALSE);  // the failed lock took no count

    // Failed calls are counted too.
    EXPECT_EQ(callCount(FaultPoint::GlobalAlloc), 3);
    EXPECT_EQ(callCount(FaultPoint::GlobalReAlloc), 2);
    EXPECT_EQ(callCount(FaultPoint::GlobalLock), 3);
    EXPECT_EQ(callCount(FaultPoint::WriteFile), 0);

    resetFaults();
    EXPECT_EQ(callCount(FaultPoint::GlobalAlloc), 0);
    for (HGLOBAL b : {h, first, third}) EXPECT_EQ(GlobalFree(b), nullptr);
}

TEST_F(Faults, ResetDisarms) {
    failNthCall(FaultPoint::GlobalAlloc, 1);
    resetFaults();
    HGLOBAL h = GlobalAlloc(GHND, 1);
    EXPECT_NE(h, nullptr);
    GlobalFree(h);
}

TEST_F(Faults, WriteFailsOrWritesShort) {
    char path[] = "/tmp/cf_faults_XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    HANDLE file = fileHandleFromFd(fd);
    failNthCall(FaultPoint::WriteFile, 1);
    // With true as the last argument the call succeeds but writes one byte less, here 3 of 4.
    failNthCall(FaultPoint::WriteFile, 2, true);

    // Starts at 9 so that the 0 checked below must come from the failed call.
    DWORD written = 9;
    EXPECT_EQ(WriteFile(file, "abcd", 4, &written, nullptr), FALSE);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(WriteFile(file, "efgh", 4, &written, nullptr), TRUE);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(WriteFile(file, "ij", 2, &written, nullptr), TRUE);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(callCount(FaultPoint::WriteFile), 3);

    // "abcd" wrote nothing, "efgh" lost its last byte and "ij" went in whole, which leaves
    // "efgij".
    char buf[16] = {};
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n > 0 ? n : 0)), "efgij");
    releaseFileHandle(file);
    ::close(fd);
    ::unlink(path);
}

TEST_F(Faults, ArmedOnOneThreadOnly) {
    failNthCall(FaultPoint::GlobalAlloc, 1);
    HGLOBAL there = nullptr;
    int countThere = -1;
    std::thread other([&] {
        there = GlobalAlloc(GHND, 1);
        countThere = callCount(FaultPoint::GlobalAlloc);
    });
    other.join();
    EXPECT_NE(there, nullptr);
    EXPECT_EQ(countThere, 1);
    EXPECT_EQ(callCount(FaultPoint::GlobalAlloc), 0);
    // The other thread's call did not use up the fault, so the first call here still fails.
    EXPECT_EQ(GlobalAlloc(GHND, 1), nullptr);
    GlobalFree(there);
}

// Only differences from the count at the start are checked, so blocks left by other tests do not
// matter.
TEST(LiveBlocks, CountedOverAllThreads) {
    const size_t before = liveBlockCount();
    HGLOBAL made = nullptr;
    std::thread other([&] { made = GlobalAlloc(GHND, 2); });
    other.join();
    EXPECT_EQ(liveBlockCount(), before + 1);
    EXPECT_EQ(GlobalFree(made), nullptr);
    EXPECT_EQ(liveBlockCount(), before);
}

}  // namespace
}  // namespace cssfilter::platform
