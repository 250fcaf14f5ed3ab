#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../hostformat/guarded_memory.h"
#include "filter/exports.h"

namespace {

using cssfilter::test::Access;
using cssfilter::test::GuardedBytes;
using cssfilter::test::ProtectedPage;

// The whole record: cbSize 56, versions 900 and 1900, 1, and the 16-bit 47 at offset 22.
const std::vector<uint8_t> kRecord = {
    56, 0, 0, 0, 0x84, 0x03, 0, 0, 0x6C, 0x07, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 47, 0,
    0,  0, 0, 0, 0,    0,    0, 0, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0,  0, 0, 0, 0,    0,    0, 0,
};

constexpr uint8_t kSentinel = 0xEE;

TEST(GetFilterInfo, WritesTheFirstCbSizeBytesOfTheRecordAndNothingBeyond) {
    struct Case {
        uint32_t cbSize;
        size_t written;  // 0: nothing at all
    };
    const Case cases[] = {{0, 0}, {3, 0}, {4, 4}, {10, 10}, {22, 22}, {23, 23}, {24, 24},
                          {55, 55}, {56, 56}, {57, 56}, {1000, 56}, {0xFFFFFFFF, 56}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cbSize);
        std::vector<uint8_t> info(64, kSentinel);
        std::memcpy(info.data(), &c.cbSize, 4);
        const std::vector<uint8_t> before = info;
        GetFilterInfo(info.data());
        std::vector<uint8_t> expected = before;
        if (c.written != 0) {
            std::memcpy(expected.data(), kRecord.data(), c.written);
            const uint32_t n = static_cast<uint32_t>(c.written);
            std::memcpy(expected.data(), &n, 4);
        }
        EXPECT_EQ(info, expected);
    }
}

TEST(GetFilterInfo, DoesNothingWithAPointerItCannotUse) {
    GetFilterInfo(nullptr);

    ProtectedPage noAccess(Access::None);
    GetFilterInfo(noAccess.data());

    // Readable but not writable, with a cbSize of 0x38383838: nothing is written, and nothing faults.
    ProtectedPage readOnly(Access::ReadOnly, 0x38);
    GetFilterInfo(readOnly.data());
    EXPECT_EQ(readOnly.data()[0], 0x38);

    // cbSize asks for 56 bytes but only 20 are there before an unusable page.
    GuardedBytes shortRecord(20);
    std::memset(shortRecord.data(), kSentinel, 20);
    const uint32_t size = 56;
    std::memcpy(shortRecord.data(), &size, 4);
    GetFilterInfo(shortRecord.data());
    EXPECT_EQ(shortRecord.data()[0], 56);
    for (size_t i = 4; i < 20; ++i) EXPECT_EQ(shortRecord.data()[i], kSentinel) << i;

    // The size word itself runs into an unusable page.
    GuardedBytes cut(2);
    cut.data()[0] = 56;
    cut.data()[1] = 0;
    GetFilterInfo(cut.data());
    EXPECT_EQ(cut.data()[0], 56);
}

}  // namespace
