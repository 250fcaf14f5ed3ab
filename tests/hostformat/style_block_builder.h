#pragma once
// Small builders of host containers for tests: style records, StyleLists and StyleBlocks
// with their header, tables, section and records laid out at the host's offsets.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "hostformat/style_records.h"

namespace cssfilter::testing {

using Bytes = std::vector<uint8_t>;

inline void putU16(Bytes& b, size_t off, uint16_t v) {
    if (b.size() < off + 2) b.resize(off + 2);
    ByteSpan(b.data(), b.size()).putU16(off, v);
}
inline void putU32(Bytes& b, size_t off, uint32_t v) {
    if (b.size() < off + 4) b.resize(off + 4);
    ByteSpan(b.data(), b.size()).putU32(off, v);
}

// A record: fixed part, UTF-16 name with its NUL, then `items` bytes of filler (value
// `fill`, so that a test can tell records apart).
inline Bytes makeRecord(std::u16string_view name, uint16_t styleKind = hostformat::rec::kStyleParagraph,
                        size_t items = 0, uint8_t fill = 0xA5) {
    namespace rec = hostformat::rec;
    const size_t nameSize = 2 * (name.size() + 1);
    Bytes r(rec::kFixedSize + nameSize + items, fill);
    std::fill(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(rec::kFixedSize + nameSize), uint8_t{0});
    putU32(r, rec::kRecordSize, static_cast<uint32_t>(r.size()));
    putU16(r, rec::kStyleKind, styleKind);
    putU16(r, rec::kNameSize, static_cast<uint16_t>(nameSize));
    for (size_t i = 0; i < name.size(); ++i) putU16(r, rec::kName + 2 * i, static_cast<uint16_t>(name[i]));
    return r;
}

// A StyleList holding `records`, header as the import writes it.
inline Bytes makeStyleList(const std::vector<Bytes>& records) {
    Bytes b(hostformat::list::kHeaderSize, 0);
    for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
    putU32(b, hostformat::list::kBlockSize, static_cast<uint32_t>(b.size()));
    putU32(b, hostformat::list::kFirstRecordOffset, 12);
    putU32(b, hostformat::list::kRecordCount, static_cast<uint32_t>(records.size()));
    return b;
}

struct FirstEntry {
    uint16_t units = 0;  // n
    uint32_t length = 0; // L
    uint16_t type = 2;   // high half of the head word
};

struct BlockPlan {
    uint16_t version = 1000;
    size_t gapBeforeFirstTable = 3;  // host bytes between the header and the first table
    std::vector<FirstEntry> firstTable{{3, 5}, {0, 0}};
    std::vector<uint32_t> secondTable;  // L of each entry; the section follows it when not empty
    uint16_t size1 = 20, size2 = 10, size3 = 6;  // their sum leads from the section header to the records
    std::vector<Bytes> records;
    long recordCount = -1;       // -1: the number of records
    long sectionLength = -1;     // -1: from the section's start to the end of the records
    size_t trailingBytes = 0;    // host bytes after the records
};

struct BuiltBlock {
    Bytes bytes;
    size_t firstTableOffset = 0;
    size_t secondTableOffset = 0;
    size_t sectionOffset = 0;
    size_t firstRecordOffset = 0;
};

inline BuiltBlock makeStyleBlock(const BlockPlan& plan) {
    namespace blk = hostformat::block;
    BuiltBlock out;
    Bytes& b = out.bytes;
    b.assign(blk::kHeaderSize + plan.gapBeforeFirstTable, 0x11);

    out.firstTableOffset = b.size();
    for (const FirstEntry& e : plan.firstTable) {
        const size_t at = b.size();
        putU32(b, at, (uint32_t{e.type} << 16) | e.units);
        b.resize(at + 6 + 2 * size_t{e.units}, 0x22);
        putU32(b, b.size(), e.length);
        b.resize(b.size() + e.length, 0x33);
    }
    out.secondTableOffset = b.size();
    for (uint32_t length : plan.secondTable) {
        const size_t at = b.size();
        b.resize(at + blk::kSecondEntryHeadSize, 0x44);
        putU32(b, at + blk::kSecondEntryLength, length);
        b.resize(b.size() + length, 0x55);
    }

    out.sectionOffset = b.size();
    const size_t header = out.sectionOffset + blk::kSectionHeader;
    const size_t lead = size_t{plan.size1} + plan.size2 + plan.size3;
    b.resize(header + std::max<size_t>(lead, blk::kSectionHeaderMinSize), 0x66);
    putU16(b, header + blk::kSectionSize1, plan.size1);
    putU16(b, header + blk::kSectionSize2, plan.size2);
    putU16(b, header + blk::kSectionSize3, plan.size3);
    putU16(b, header + blk::kSectionRecordCount,
           static_cast<uint16_t>(plan.recordCount < 0 ? plan.records.size() : static_cast<size_t>(plan.recordCount)));
    out.firstRecordOffset = header + lead;
    b.resize(out.firstRecordOffset);
    for (const Bytes& r : plan.records) b.insert(b.end(), r.begin(), r.end());
    putU32(b, out.sectionOffset, 0x77777777);
    putU32(b, out.sectionOffset + blk::kSectionLength,
           static_cast<uint32_t>(plan.sectionLength < 0 ? b.size() - out.sectionOffset
                                                        : static_cast<size_t>(plan.sectionLength)));
    b.resize(b.size() + plan.trailingBytes, 0x88);

    putU16(b, blk::kVersion, plan.version);
    putU16(b, blk::kFirstTableCount, static_cast<uint16_t>(plan.firstTable.size()));
    putU32(b, blk::kFirstTableOffset, static_cast<uint32_t>(out.firstTableOffset));
    putU16(b, blk::kSecondTableCount, static_cast<uint16_t>(plan.secondTable.size()));
    putU32(b, blk::kSecondTableOffset, static_cast<uint32_t>(out.secondTableOffset));
    return out;
}

}  // namespace cssfilter::testing
