// GetFilterInfo byte for byte, as the host's record receives it.
#include <algorithm>

#include "common/bytes.h"
#include "host_loader.h"

namespace cssfilter::host {
namespace {

constexpr size_t kInfoSize = 56;
constexpr uint8_t kUntouched = 0xCC;

// The whole record the filter describes itself with.
std::vector<uint8_t> fullRecord() {
    std::vector<uint8_t> bytes(kInfoSize, 0);
    const ByteSpan out(bytes.data(), bytes.size());
    out.putU32(0, kInfoSize);
    out.putU32(4, 900);
    out.putU32(8, 1900);
    out.putU32(12, 1);
    out.putU16(22, 47);
    return bytes;
}

// A host buffer of `room` bytes, all kUntouched, announcing `cbSize`.
std::vector<uint8_t> hostBuffer(uint32_t cbSize, size_t room) {
    std::vector<uint8_t> bytes(room, kUntouched);
    ByteSpan(bytes.data(), bytes.size()).putU32(0, cbSize);
    return bytes;
}

struct InfoCase {
    uint32_t cbSize;
    size_t written;  // bytes of the record the host receives; 0: the buffer stays as it was
};

TEST_P(HostBindingTest, GetFilterInfoWritesMinOfCbSizeAnd56BytesOfTheRecord) {
    const InfoCase cases[] = {
        {56, 56}, {57, 56}, {64, 56}, {1000, 56}, {0xFFFFFFFF, 56},
        {55, 55}, {22, 22}, {12, 12}, {10, 10}, {5, 5}, {4, 4},
        {3, 0}, {1, 0}, {0, 0},
    };
    const std::vector<uint8_t> record = fullRecord();
    for (const InfoCase& c : cases) {
        SCOPED_TRACE("cbSize " + std::to_string(c.cbSize));
        std::vector<uint8_t> buffer = hostBuffer(c.cbSize, 64);
        std::vector<uint8_t> expected = buffer;
        if (c.written > 0) {
            std::copy_n(record.begin(), c.written, expected.begin());
            ByteSpan(expected.data(), expected.size()).putU32(0, static_cast<uint32_t>(c.written));
        }
        filter.getFilterInfo(buffer.data());
        EXPECT_EQ(buffer, expected);
    }
}

TEST_P(HostBindingTest, GetFilterInfoOfTenBytesGivesCbSizeThe900AndHalfOf1900) {
    std::vector<uint8_t> buffer = hostBuffer(10, 16);
    filter.getFilterInfo(buffer.data());
    const std::vector<uint8_t> expected = {10, 0, 0, 0, 0x84, 0x03, 0, 0, 0x6C, 0x07,
                                           kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
    EXPECT_EQ(buffer, expected);
}

TEST_P(HostBindingTest, GetFilterInfoLeavesUnusableRecordsAlone) {
    filter.getFilterInfo(nullptr);

    // cbSize cannot even be read.
    ProtectedPages unreadable(PAGE_NOACCESS);
    ASSERT_NE(unreadable.data(), nullptr);
    filter.getFilterInfo(unreadable.data());

    // cbSize readable, the record not writable.
    const std::vector<uint8_t> announced = hostBuffer(kInfoSize, kInfoSize);
    ProtectedPages readOnly(PAGE_READONLY, announced);
    ASSERT_NE(readOnly.data(), nullptr);
    filter.getFilterInfo(readOnly.data());
    const std::vector<uint8_t> after = readOnly.contents();
    EXPECT_TRUE(std::equal(announced.begin(), announced.end(), after.begin()));

    // Room for 20 bytes before an inaccessible page: fewer than the 56 asked for.
    GuardedBuffer shortRoom(20);
    ASSERT_NE(shortRoom.data(), nullptr);
    const std::vector<uint8_t> before = hostBuffer(kInfoSize, 20);
    std::copy(before.begin(), before.end(), shortRoom.data());
    filter.getFilterInfo(shortRoom.data());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), shortRoom.data()));
}

}  // namespace
}  // namespace cssfilter::host
