#include "common/memory_ops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace cssfilter {
namespace {

// Bytes that differ from their neighbours and take in the high values, so that a byte moved to
// the wrong place or compared as signed shows.
std::vector<unsigned char> pattern(size_t n, unsigned seed) {
    std::vector<unsigned char> bytes(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<unsigned char>(x >> 23);
    }
    return bytes;
}

// Lengths around every step of the short and the 16-byte paths, and long ones.
const std::vector<size_t> kLengths = [] {
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 140; ++n) lengths.push_back(n);
    for (size_t n : {191, 192, 193, 255, 256, 257, 1000, 4095, 4096, 4099, 70001}) lengths.push_back(n);
    return lengths;
}();

// Every length at every alignment of either end, into a buffer whose bytes around the run must
// stay as they were; the same bytes as a plain loop copies.
TEST(MemoryOps, MoveCopiesExactlyTheRunAtEveryAlignment) {
    for (const size_t n : kLengths) {
        const size_t alignments = n > 4096 ? 3 : 16;
        for (size_t fromOffset = 0; fromOffset < alignments; ++fromOffset) {
            for (size_t toOffset = 0; toOffset < alignments; ++toOffset) {
                const std::vector<unsigned char> source = pattern(n + 32, static_cast<unsigned>(n));
                std::vector<unsigned char> target = pattern(n + 32, static_cast<unsigned>(n) + 7);
                std::vector<unsigned char> expected = target;
                for (size_t i = 0; i < n; ++i) expected[toOffset + i] = source[fromOffset + i];
                void* returned = moveBytes(target.data() + toOffset, source.data() + fromOffset, n);
                ASSERT_EQ(returned, target.data() + toOffset);
                ASSERT_EQ(target, expected) << "length " << n << ", from +" << fromOffset << " to +" << toOffset;
            }
        }
    }
}

// Source and target overlapping by every distance either way (and not at all), at several
// alignments: the bytes a copy through a separate buffer gives.
TEST(MemoryOps, MoveHandlesOverlapInBothDirections) {
    // Every length past 64 up to two loop steps on, so each end of the loop meets each alignment.
    std::vector<size_t> lengths = {2, 9, 17, 33, 64, 200, 1027};
    for (size_t n = 65; n <= 130; ++n) lengths.push_back(n);
    for (const size_t n : lengths) {
        for (long distance = -static_cast<long>(n) - 3; distance <= static_cast<long>(n) + 3; ++distance) {
            for (size_t base : {size_t{0}, size_t{5}, size_t{16}}) {
                std::vector<unsigned char> buffer = pattern(3 * n + 64, static_cast<unsigned>(n + base));
                const size_t from = n + 20 + base;
                const size_t to = static_cast<size_t>(static_cast<long>(from) + distance);
                std::vector<unsigned char> expected = buffer;
                const std::vector<unsigned char> run(buffer.begin() + static_cast<long>(from),
                                                     buffer.begin() + static_cast<long>(from + n));
                for (size_t i = 0; i < n; ++i) expected[to + i] = run[i];
                moveBytes(buffer.data() + to, buffer.data() + from, n);
                ASSERT_EQ(buffer, expected) << "length " << n << ", target at " << distance << " from the source";
            }
        }
    }
}

TEST(MemoryOps, FillSetsExactlyTheRun) {
    for (const size_t n : kLengths) {
        for (size_t offset = 0; offset < 16; ++offset) {
            for (const int value : {0x00, 0x7F, 0x80, 0xFF}) {
                std::vector<unsigned char> target = pattern(n + 32, static_cast<unsigned>(n));
                std::vector<unsigned char> expected = target;
                for (size_t i = 0; i < n; ++i) expected[offset + i] = static_cast<unsigned char>(value);
                ASSERT_EQ(fillBytes(target.data() + offset, static_cast<unsigned char>(value), n), target.data() + offset);
                ASSERT_EQ(target, expected) << "length " << n << " at +" << offset << ", value " << value;
            }
        }
    }
}

int sign(int v) { return (v > 0) - (v < 0); }

// Equal runs at different alignments, and runs that first differ at every place, either way,
// with bytes on both sides of 0x80 and a later difference the other way: the order of the first
// differing bytes as unsigned.
TEST(MemoryOps, CompareOrdersByTheFirstDifferingByteAsUnsigned) {
    for (const size_t n : kLengths) {
        if (n > 4096) continue;
        const std::vector<unsigned char> a = pattern(n + 3, static_cast<unsigned>(n));
        std::vector<unsigned char> shifted(n + 3, 0);
        for (size_t i = 0; i < n; ++i) shifted[i + 3] = a[i];
        ASSERT_EQ(compareBytes(a.data(), shifted.data() + 3, n), 0) << "length " << n;
        for (size_t place = 0; place < n; ++place) {
            for (const auto& [mine, theirs] : {std::pair<unsigned char, unsigned char>{0x7F, 0x80},
                                               {0x80, 0x7F}, {0x00, 0xFF}, {0x41, 0x42}}) {
                std::vector<unsigned char> x(a.begin(), a.begin() + static_cast<long>(n));
                std::vector<unsigned char> y = x;
                x[place] = mine;
                y[place] = theirs;
                if (place + 1 < n) {
                    x[n - 1] = mine < theirs ? 0xFF : 0x00;
                    y[n - 1] = mine < theirs ? 0x00 : 0xFF;
                }
                const int expected = mine < theirs ? -1 : 1;
                ASSERT_EQ(sign(compareBytes(x.data(), y.data(), n)), expected)
                    << "length " << n << ", first difference at " << place;
            }
        }
    }
}

// A run that ends exactly where an unreadable, unwritable page begins (and one that starts
// right after such a page): every operation stays inside it.
class GuardedPages {
public:
    GuardedPages() {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        base_ = static_cast<unsigned char*>(VirtualAlloc(nullptr, 4 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        ok_ = base_ != nullptr && VirtualProtect(base_, page_, PAGE_NOACCESS, &old) &&
              VirtualProtect(base_ + 3 * page_, page_, PAGE_NOACCESS, &old);
#else
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* p = mmap(nullptr, 4 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
        ok_ = base_ != nullptr && mprotect(base_, page_, PROT_NONE) == 0 &&
              mprotect(base_ + 3 * page_, page_, PROT_NONE) == 0;
#endif
    }
    ~GuardedPages() {
#ifdef _WIN32
        if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
#else
        if (base_ != nullptr) munmap(base_, 4 * page_);
#endif
    }
    bool ok() const { return ok_; }
    // The two readable pages between the guards.
    unsigned char* begin() const { return base_ + page_; }
    unsigned char* end() const { return base_ + 3 * page_; }

private:
    size_t page_ = 0;
    unsigned char* base_ = nullptr;
    bool ok_ = false;
};

TEST(MemoryOps, TouchesNothingPastEitherEndOfTheRun) {
    GuardedPages pages;
    ASSERT_TRUE(pages.ok());
    std::vector<unsigned char> outside = pattern(512, 3);
    for (size_t n = 0; n <= 300; ++n) {
        unsigned char* const atEnd = pages.end() - n;
        unsigned char* const atStart = pages.begin();
        SCOPED_TRACE(::testing::Message() << "length " << n);
        // Runs at the end of the pages and at their start, into and out of them.
        moveBytes(atEnd, outside.data(), n);
        EXPECT_EQ(compareBytes(atEnd, outside.data(), n), 0);
        moveBytes(atStart, atEnd, n);
        EXPECT_EQ(compareBytes(atStart, outside.data(), n), 0);
        moveBytes(outside.data() + 200, atStart, n);
        moveBytes(outside.data() + 200, atEnd, n);
        // Overlapping moves that end at the last readable byte or start at the first.
        if (n >= 1) {
            moveBytes(atEnd + 1, atEnd, n - 1);
            moveBytes(atEnd, atEnd + 1, n - 1);
            moveBytes(atStart + 1, atStart, n - 1);
            moveBytes(atStart, atStart + 1, n - 1);
        }
        fillBytes(atEnd, 0xAB, n);
        fillBytes(atStart, 0xAB, n);
        EXPECT_EQ(compareBytes(atStart, atEnd, n), 0);
    }
}

}  // namespace
}  // namespace cssfilter
