#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "platform/region_allocator.h"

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

// Tables below the region size live on the heap, larger ones in regions; both keep their
// contents across growth.
TEST(RegionVector, KeepsItsContentsAcrossTheHeapAndRegions) {
    cssfilter::platform::RegionVector<uint64_t> table;
    const size_t count = 3 * cssfilter::platform::kRegionBytes / sizeof(uint64_t);
    for (size_t i = 0; i < count; ++i) table.push_back(i * 2654435761u);
    for (size_t i = 0; i < count; i += 4099) ASSERT_EQ(table[i], i * 2654435761u);
    EXPECT_EQ(table.back(), (count - 1) * 2654435761u);
}

}  // namespace
