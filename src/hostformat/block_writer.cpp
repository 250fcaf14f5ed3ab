/*
 * Builds in one pass a block that readStyleBlock can follow: with a second-table count of 0, the
 * reader walks the single first-table entry and lands on the section. The buffer is sized up front
 * and zero-filled, so later writes only fill in fields at fixed places. Records are copied without
 * checking their frames.
 */
#include "hostformat/block_writer.h"

#include "hostformat/style_records.h"

namespace cssfilter::hostformat {

namespace {
// One first-table entry with no characters and no data: head word, one 16-bit word, L = 0.
constexpr size_t kFirstEntrySize = block::kFirstEntryFixed + 4;
constexpr size_t kSectionStart = block::kHeaderSize + kFirstEntrySize;
constexpr size_t kRecordsStart = kSectionStart + block::kSectionHeader + block::kSectionHeaderMinSize;
}  // namespace

std::vector<uint8_t> minimalStyleBlock(const std::vector<ByteView>& records) {
    size_t recordBytes = 0;
    for (const ByteView& record : records) recordBytes += record.size();
    std::vector<uint8_t> bytes(kRecordsStart + recordBytes, 0);
    const ByteSpan out(bytes.data(), bytes.size());

    out.putU16(block::kVersion, block::kMaxVersion);
    out.putU16(block::kFirstTableCount, 1);
    out.putU32(block::kFirstTableOffset, static_cast<uint32_t>(block::kHeaderSize));
    out.putU16(block::kSecondTableCount, 0);
    out.putU32(block::kSecondTableOffset, 0);

    out.putU32(block::kHeaderSize + block::kFirstEntryHead, uint32_t{block::kFirstEntryType} << 16);
    // The 16-bit word after the head and the length L that follows it stay 0.

    const size_t header = kSectionStart + block::kSectionHeader;
    // The length counts the section header and the records, but not the bytes in front of that
    // header.
    out.putU32(kSectionStart + block::kSectionLength, static_cast<uint32_t>(block::kSectionHeaderMinSize + recordBytes));
    // The first size carries the whole lead, so the reader's sum of three sizes ends exactly at
    // kRecordsStart.
    out.putU16(header + block::kSectionSize1, static_cast<uint16_t>(block::kSectionHeaderMinSize));
    out.putU16(header + block::kSectionSize2, 0);
    out.putU16(header + block::kSectionSize3, 0);
    out.putU16(header + block::kSectionRecordCount, static_cast<uint16_t>(records.size()));

    size_t at = kRecordsStart;
    for (const ByteView& record : records) {
        out.putBytes(at, record.data(), record.size());
        at += record.size();
    }
    return bytes;
}

}  // namespace cssfilter::hostformat
