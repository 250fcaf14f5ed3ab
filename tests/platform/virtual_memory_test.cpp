#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/region_allocator.h"
#include "platform/scratch_regions.h"

namespace {

TEST(VirtualMemory, RegionsComeZeroedAndWritableAndGoBackWhole) {
    for (const size_t size : {size_t{4096}, size_t{100000}, size_t{3} << 20}) {
        SCOPED_TRACE(size);
        auto* region = static_cast<uint8_t*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(region[0], 0);
        EXPECT_EQ(region[size - 1], 0);
        std::memset(region, 0xAB, size);
        EXPECT_FALSE(IsBadWritePtr(region, size));
        EXPECT_EQ(VirtualFree(region, 0, MEM_RELEASE), TRUE);
        // Released: a second release of the same address is refused.
        EXPECT_EQ(VirtualFree(region, 0, MEM_RELEASE), FALSE);
    }
}

TEST(VirtualMemory, RefusesWhatItDoesNotProvide) {
    int local = 0;
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(&local, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, 0x02), nullptr);

    void* region = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(VirtualFree(&local, 0, MEM_RELEASE), FALSE);      // not a region
    EXPECT_EQ(VirtualFree(region, 4096, MEM_RELEASE), FALSE);   // release takes no size
    EXPECT_EQ(VirtualFree(nullptr, 0, MEM_RELEASE), FALSE);
    EXPECT_EQ(VirtualFree(region, 0, MEM_RELEASE), TRUE);
}

// Decommitting gives back only the whole pages inside the range: the bytes of the pages it
// only touches stay, and a range outside one region is refused.
TEST(VirtualMemory, DecommitTakesTheWholePagesInsideTheRangeOnly) {
    constexpr size_t kPage = 4096;
    constexpr size_t kSize = 8 * kPage;
    auto* region = static_cast<uint8_t*>(VirtualAlloc(nullptr, kSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(region, nullptr);
    std::memset(region, 0xAB, kSize);
    // From inside the first page to inside the fifth: the second to the fourth go.
    ASSERT_EQ(VirtualFree(region + 1000, 4 * kPage, MEM_DECOMMIT), TRUE);
    for (const size_t at : {size_t{0}, kPage - 1, 4 * kPage, 4 * kPage + 1000, kSize - 1}) EXPECT_EQ(region[at], 0xAB) << at;
    EXPECT_EQ(VirtualFree(region + 100, 10, MEM_DECOMMIT), TRUE);  // no whole page: nothing goes
    EXPECT_EQ(region[100], 0xAB);
    int local = 0;
    EXPECT_EQ(VirtualFree(&local, kPage, MEM_DECOMMIT), FALSE);
    EXPECT_EQ(VirtualFree(region + kPage, kSize, MEM_DECOMMIT), FALSE);  // past the region's end
    EXPECT_EQ(VirtualFree(region, 0, MEM_DECOMMIT), FALSE);
    EXPECT_EQ(VirtualFree(region, 0, MEM_RELEASE), TRUE);
}

// Tables below the region size live on the heap, larger ones in regions; both keep their
// contents across growth.
TEST(RegionVector, KeepsItsContentsAcrossTheHeapAndRegions) {
    cssfilter::platform::RegionVector<uint64_t> table;
    const size_t count = 3 * cssfilter::platform::kRegionBytes / sizeof(uint64_t);
    for (size_t i = 0; i < count; ++i) table.push_back(i * 2654435761u);
    for (size_t i = 0; i < count; i += 4099) ASSERT_EQ(table[i], i * 2654435761u);
    EXPECT_EQ(table.back(), (count - 1) * 2654435761u);
}

// Pieces cut from shared regions and pieces with regions of their own, around the size that
// parts them: each aligned, apart from the others, and holding what was written until the end.
TEST(ScratchRegions, PiecesOfEverySizeKeepTheirBytesApart) {
    using cssfilter::platform::ScratchRegions;
    ScratchRegions regions;
    std::vector<std::pair<uint8_t*, size_t>> pieces;
    const size_t sizes[] = {1, 7, 16, 100, 4096, ScratchRegions::kOwnRegion - 1, ScratchRegions::kOwnRegion,
                            ScratchRegions::kOwnRegion + 1, size_t{300} << 10};
    for (int round = 0; round < 12; ++round) {
        for (const size_t size : sizes) {
            auto* piece = static_cast<uint8_t*>(regions.allocate(size));
            ASSERT_NE(piece, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(piece) % 16, 0u) << size;
            std::memset(piece, static_cast<int>(pieces.size() & 0xFF), size);
            pieces.emplace_back(piece, size);
        }
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto [piece, size] = pieces[i];
        ASSERT_EQ(piece[0], static_cast<uint8_t>(i & 0xFF)) << i;
        ASSERT_EQ(piece[size - 1], static_cast<uint8_t>(i & 0xFF)) << i;
    }
    for (const auto& [piece, size] : pieces) regions.release(piece, size);
}

// A container of the regions grows from shared pieces into regions of its own and keeps its
// contents, and containers of one set of regions nest.
TEST(ScratchRegions, ContainersGrowAcrossTheirPieces) {
    using cssfilter::platform::ScratchAllocator;
    using cssfilter::platform::ScratchVector;
    cssfilter::platform::ScratchRegions regions;
    ScratchVector<ScratchVector<uint32_t>> tables{regions};
    for (uint32_t t = 0; t < 40; ++t) {
        ScratchVector<uint32_t>& table = tables.emplace_back(ScratchAllocator<uint32_t>(regions));
        for (uint32_t i = 0; i < (t + 1) * 1000; ++i) table.push_back(i * 2654435761u + t);
    }
    for (uint32_t t = 0; t < 40; ++t) {
        ASSERT_EQ(tables[t].size(), (t + 1) * 1000u);
        for (uint32_t i = 0; i < tables[t].size(); i += 37) ASSERT_EQ(tables[t][i], i * 2654435761u + t) << t;
    }
}

}  // namespace
