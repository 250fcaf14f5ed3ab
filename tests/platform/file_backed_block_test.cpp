// Global blocks placed in a file: the block's bytes and size are the file's through every
// resize, only the first block of a scope goes there, and a file that cannot grow gives a
// null handle with the block left as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/native_host.h"

namespace cssfilter::platform {
namespace {

using Bytes = std::vector<unsigned char>;

class FileBackedBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        resetFaults();
        const char* base = std::getenv("TMPDIR");
        path_ = std::string(base && *base ? base : "/tmp") + "/cssfilter-block-XXXXXX";
        fd = ::mkstemp(path_.data());
        ASSERT_GE(fd, 0) << std::strerror(errno);
        // Where the file system cannot reserve space the blocks are ordinary ones: nothing to test here.
        if (::fallocate(fd, 0, 0, 4096) != 0 && errno == EOPNOTSUPP) GTEST_SKIP() << "no fallocate here";
        ASSERT_EQ(::ftruncate(fd, 0), 0);
    }
    void TearDown() override {
        resetFaults();
        if (fd >= 0) ::close(fd);
        ::unlink(path_.c_str());
    }

    Bytes fileBytes() const {
        struct stat info {};
        EXPECT_EQ(::fstat(fd, &info), 0);
        Bytes bytes(static_cast<size_t>(info.st_size));
        if (!bytes.empty()) {
            EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        }
        return bytes;
    }

    static Bytes blockBytes(HGLOBAL block) {
        const auto* p = static_cast<const unsigned char*>(GlobalLock(block));
        if (p == nullptr) return {};
        Bytes bytes(p, p + GlobalSize(block));
        GlobalUnlock(block);
        return bytes;
    }

    static void fill(HGLOBAL block, size_t from, unsigned char seed) {
        auto* p = static_cast<unsigned char*>(GlobalLock(block));
        ASSERT_NE(p, nullptr);
        for (size_t i = from; i < GlobalSize(block); ++i) p[i] = static_cast<unsigned char>(seed + i * 7);
        GlobalUnlock(block);
    }

    std::string path_;
    int fd = -1;
};

TEST_F(FileBackedBlocks, TheBlockIsTheFileThroughEveryResize) {
    // Growth within the last page, across pages, to nothing and back, with and without zeroing.
    struct Step { size_t size; UINT flags; };
    const Step steps[] = {{100, GMEM_MOVEABLE},   {10000, GHND},          {5000, GMEM_MOVEABLE},
                          {5003, GHND},           {3u << 20, GMEM_MOVEABLE}, {4096, GMEM_MOVEABLE},
                          {8192, GHND},           {0, GMEM_MOVEABLE},     {17, GHND}};
    const size_t before = liveBlockCount();
    FileBackedBlockScope scope(fd);
    HGLOBAL block = GlobalAlloc(GHND, 40);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(scope.holds(block));
    EXPECT_EQ(fileBytes(), Bytes(40, 0));
    fill(block, 0, 1);
    Bytes expected = blockBytes(block);
    EXPECT_EQ(fileBytes(), expected);

    for (const Step& step : steps) {
        SCOPED_TRACE(step.size);
        ASSERT_EQ(GlobalReAlloc(block, step.size, step.flags), block);
        EXPECT_EQ(GlobalSize(block), step.size);
        // The bytes kept stay; the bytes gained read as zeros, asked for or not.
        expected.resize(step.size, 0);
        EXPECT_EQ(blockBytes(block), expected);
        EXPECT_EQ(fileBytes(), expected);
        if (step.size == 0) {
            EXPECT_EQ(GlobalLock(block), nullptr);
            continue;
        }
        fill(block, step.size / 2, static_cast<unsigned char>(step.size));
        expected = blockBytes(block);
        EXPECT_EQ(fileBytes(), expected);
    }
    EXPECT_TRUE(scope.holds(block));

    // Locks count as in any block.
    void* p = GlobalLock(block);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GlobalLock(block), p);
    EXPECT_NE(GlobalUnlock(block), FALSE);
    EXPECT_EQ(GlobalUnlock(block), FALSE);

    // Freeing unmaps the block and leaves the file with its bytes.
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_FALSE(scope.holds(block));
    EXPECT_EQ(liveBlockCount(), before);
    EXPECT_EQ(fileBytes(), expected);
    EXPECT_EQ(scope.error(), 0);
}

TEST_F(FileBackedBlocks, OnlyTheFirstBlockOfTheScopeGoesToTheFile) {
    ASSERT_EQ(::pwrite(fd, "old bytes", 9, 0), 9);
    HGLOBAL first = nullptr;
    HGLOBAL second = nullptr;
    {
        FileBackedBlockScope scope(fd);
        first = GlobalAlloc(GMEM_MOVEABLE, 64);
        second = GlobalAlloc(GHND, 64);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(scope.holds(first));
        EXPECT_FALSE(scope.holds(second));
        // What the file held is gone, even without GMEM_ZEROINIT.
        EXPECT_EQ(blockBytes(first), Bytes(64, 0));
        fill(second, 0, 9);
        ASSERT_EQ(GlobalReAlloc(second, 200, GHND), second);
        EXPECT_EQ(fileBytes(), Bytes(64, 0));
    }
    // After the scope the blocks are as they were, and new ones are ordinary.
    fill(first, 0, 3);
    const Bytes firstBytes = blockBytes(first);
    EXPECT_EQ(fileBytes(), firstBytes);
    HGLOBAL third = GlobalAlloc(GHND, 32);
    ASSERT_NE(third, nullptr);
    fill(third, 0, 5);
    EXPECT_EQ(fileBytes(), firstBytes);
    for (HGLOBAL h : {first, second, third}) EXPECT_EQ(GlobalFree(h), nullptr);

    // A scope of no file places nothing.
    FileBackedBlockScope none(-1);
    HGLOBAL plain = GlobalAlloc(GHND, 16);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(none.holds(plain));
    EXPECT_EQ(GlobalFree(plain), nullptr);
    EXPECT_EQ(fileBytes(), firstBytes);
}

// What the host asked to be done when its block is placed is done once, then and only then:
// not for a block that fails to be placed, nor for the ordinary blocks or the resizes after.
TEST_F(FileBackedBlocks, TheActionOnPlacementRunsOnceWhenTheBlockIsPlaced) {
    struct Seen {
        int calls = 0;
        size_t liveAtCall = 0;
    };
    const auto count = [](void* seen) {
        auto* s = static_cast<Seen*>(seen);
        ++s->calls;
        s->liveAtCall = liveBlockCount();
    };
    Seen placed;
    {
        FileBackedBlockScope scope(fd);
        scope.whenPlaced(count, &placed);
        EXPECT_EQ(placed.calls, 0);
        const size_t before = liveBlockCount();
        HGLOBAL block = GlobalAlloc(GHND, 5000);
        ASSERT_NE(block, nullptr);
        ASSERT_TRUE(scope.holds(block));
        EXPECT_EQ(placed.calls, 1);
        EXPECT_EQ(placed.liveAtCall, before);  // during the allocation, before the block is handed out
        ASSERT_EQ(GlobalReAlloc(block, 90000, GHND), block);
        HGLOBAL ordinary = GlobalAlloc(GHND, 64);
        ASSERT_NE(ordinary, nullptr);
        EXPECT_EQ(placed.calls, 1);
        EXPECT_EQ(GlobalFree(ordinary), nullptr);
        EXPECT_EQ(GlobalFree(block), nullptr);
    }

    const int readOnly = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    Seen refused;
    {
        FileBackedBlockScope scope(readOnly);
        scope.whenPlaced(count, &refused);
        EXPECT_EQ(GlobalAlloc(GHND, 4096), nullptr);
        HGLOBAL next = GlobalAlloc(GHND, 16);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(GlobalFree(next), nullptr);
    }
    ::close(readOnly);
    EXPECT_EQ(refused.calls, 0);

    Seen none;
    {
        FileBackedBlockScope scope(-1);
        scope.whenPlaced(count, &none);
        HGLOBAL plain = GlobalAlloc(GHND, 16);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(GlobalFree(plain), nullptr);
    }
    EXPECT_EQ(none.calls, 0);
}

TEST_F(FileBackedBlocks, AFileThatCannotTakeTheBlockGivesANullHandle) {
    ASSERT_EQ(::pwrite(fd, "kept", 4, 0), 4);
    const int readOnly = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    const size_t before = liveBlockCount();
    {
        FileBackedBlockScope scope(readOnly);
        EXPECT_EQ(GlobalAlloc(GHND, 4096), nullptr);
        EXPECT_NE(scope.error(), 0);
        EXPECT_EQ(liveBlockCount(), before);
        // The scope is spent: the next block is an ordinary one.
        HGLOBAL next = GlobalAlloc(GHND, 16);
        ASSERT_NE(next, nullptr);
        EXPECT_FALSE(scope.holds(next));
        EXPECT_EQ(GlobalFree(next), nullptr);
    }
    ::close(readOnly);
    EXPECT_EQ(fileBytes(), (Bytes{'k', 'e', 'p', 't'}));
}

// A size limit stands for a full disk: the reservation fails where the store would have.
TEST_F(FileBackedBlocks, AFileThatCannotGrowFailsTheResizeAndKeepsTheBlock) {
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 1u << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

    const size_t before = liveBlockCount();
    {
        FileBackedBlockScope scope(fd);
        EXPECT_EQ(GlobalAlloc(GHND, 2u << 20), nullptr);
        EXPECT_EQ(scope.error(), EFBIG);
        EXPECT_EQ(liveBlockCount(), before);
    }
    {
        FileBackedBlockScope scope(fd);
        HGLOBAL block = GlobalAlloc(GHND, 300000);
        ASSERT_NE(block, nullptr);
        ASSERT_TRUE(scope.holds(block));
        fill(block, 0, 11);
        const Bytes kept = blockBytes(block);
        EXPECT_EQ(GlobalReAlloc(block, 3u << 20, GHND), nullptr);
        EXPECT_EQ(scope.error(), EFBIG);
        EXPECT_EQ(GlobalSize(block), kept.size());
        EXPECT_EQ(blockBytes(block), kept);
        EXPECT_EQ(fileBytes(), kept);
        // Shrinking needs no room and still works.
        ASSERT_EQ(GlobalReAlloc(block, 1000, GHND), block);
        EXPECT_EQ(fileBytes(), Bytes(kept.begin(), kept.begin() + 1000));
        EXPECT_EQ(GlobalFree(block), nullptr);
    }
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    ::signal(SIGXFSZ, previous);
}

TEST_F(FileBackedBlocks, AnInjectedAllocationFailureLeavesTheScopeForTheNextBlock) {
    FileBackedBlockScope scope(fd);
    failNthCall(FaultPoint::GlobalAlloc, 1);
    EXPECT_EQ(GlobalAlloc(GHND, 64), nullptr);
    EXPECT_EQ(scope.error(), 0);
    HGLOBAL block = GlobalAlloc(GHND, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(scope.holds(block));
    EXPECT_EQ(fileBytes(), Bytes(64, 0));
    EXPECT_EQ(GlobalFree(block), nullptr);
}

}  // namespace
}  // namespace cssfilter::platform
