/*
 * Checks that fields are read and written little-endian at byte offsets, and that one reaching
 * past the end throws OutOfBlock. Both views are built over a local array and its size, and the
 * writes are checked in that array itself.
 */
#include "common/bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace cssfilter {
namespace {

TEST(ByteView, ReadsLittleEndianInsideTheBlock) {
    const uint8_t data[] = {0x34, 0x12, 0x78, 0x56, 0xFF, 0xFF};
    ByteView v(data, sizeof data);
    EXPECT_EQ(v.u16(0), 0x1234);
    EXPECT_EQ(v.u32(0), 0x56781234u);
    EXPECT_EQ(v.i16(4), -1);
    EXPECT_EQ(v.u8(5), 0xFF);
}

TEST(ByteView, RefusesEveryFieldThatReachesPastTheEnd) {
    const uint8_t data[6] = {};
    ByteView v(data, sizeof data);
    EXPECT_THROW(v.u16(5), OutOfBlock);
    EXPECT_THROW(v.u32(3), OutOfBlock);
    EXPECT_THROW(v.u8(6), OutOfBlock);
    EXPECT_THROW(v.sub(2, 5), OutOfBlock);
    // An offset near the top of size_t must not wrap around into the block.
    EXPECT_THROW(v.u32(std::numeric_limits<size_t>::max() - 1), OutOfBlock);
    // 1 plus the largest size_t wraps to 0, so a test of offset plus length against the size would
    // wrongly accept this.
    EXPECT_FALSE(v.contains(1, std::numeric_limits<size_t>::max()));
    EXPECT_TRUE(v.contains(6, 0));
}

TEST(ByteSpan, WritesLittleEndianAndChecksBounds) {
    uint8_t data[8] = {};
    ByteSpan s(data, sizeof data);
    s.putU32(0, 0x11223344);
    s.putI16(4, -2);
    EXPECT_EQ(data[0], 0x44);
    EXPECT_EQ(data[3], 0x11);
    EXPECT_EQ(data[4], 0xFE);
    EXPECT_EQ(data[5], 0xFF);
    // Four bytes from 5 would need index 8 in a block that ends at 7.
    EXPECT_THROW(s.putU32(5, 1), OutOfBlock);
    EXPECT_EQ(data[5], 0xFF);  // a refused write leaves the block untouched
}

}  // namespace
}  // namespace cssfilter
