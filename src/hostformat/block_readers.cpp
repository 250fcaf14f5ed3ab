/*
 * Turns a raw block of style records into a view that lists each record as its own slice. A
 * StyleList is read straight from its header, while a StyleBlock first needs one of its tables
 * walked entry by entry, because only the end of that table tells where the style section starts.
 * Both paths end in readRecords, which steps by each record's own size. Each check comes before
 * the read or step that depends on it, and the first failure ends the whole read by exception, so
 * no partial view is returned.
 */
#include "hostformat/block_readers.h"

#include "hostformat/style_records.h"

namespace cssfilter::hostformat {

namespace {

[[noreturn]] void refuse(const char* what) { throw BlockFormatError{what}; }

// True when `fixed` bytes and then `length` more fit between `pos` and the end of the block;
// written as subtractions so that no sum can wrap around a 32-bit size_t.
bool fits(const ByteView& block, size_t pos, size_t fixed, size_t length) {
    if (pos > block.size()) return false;
    // The test above keeps this subtraction from wrapping, and fixed <= left does the same for
    // left - fixed. With 100 bytes, pos 90, fixed 4 and length 7, left is 10 and 7 <= 6 fails.
    const size_t left = block.size() - pos;
    return fixed <= left && length <= left - fixed;
}

// Walks `count` records from `pos`; returns the position after the last one.
size_t readRecords(const ByteView& block, size_t pos, size_t count, std::vector<ByteView>& records) {
    // Both callers bound count before this allocation: the list reader by what the block can hold,
    // the section reader by its 16-bit field.
    records.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (!fits(block, pos, rec::kFixedSize, 0)) refuse("a record reaches past the block");
        const ByteView rest = block.sub(pos, block.size() - pos);
        if (!recordFrameIsSound(rest)) refuse("a record's size does not hold its fixed part and name within the block");
        const uint32_t size = rest.u32(rec::kRecordSize);
        records.push_back(rest.sub(0, size));
        // A sound frame has a size of at least the fixed part, so the walk moves forward on each
        // pass and cannot stall on a zero size.
        pos += size;
    }
    return pos;
}

// Position just after the second table, whose entries are a 36-byte head and L bytes.
size_t skipSecondTable(const ByteView& block, size_t pos, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        if (!fits(block, pos, block::kSecondEntryHeadSize, 0)) refuse("a second-table entry reaches past the block");
        const uint32_t length = block.u32(pos + block::kSecondEntryLength);
        // The first check covers only the head, which has to be inside the block before its length
        // can be read; this one covers the data that the length announces.
        if (!fits(block, pos, block::kSecondEntryHeadSize, length)) refuse("a second-table entry reaches past the block");
        pos += block::kSecondEntryHeadSize + length;
    }
    return pos;
}

// Position just after the first table: u32 head (type 2 above, n below), 2 + 2n bytes, u32 L, L bytes.
size_t skipFirstTable(const ByteView& block, size_t pos, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        if (!fits(block, pos, 4, 0)) refuse("a first-table entry reaches past the block");
        const uint32_t head = block.u32(pos + block::kFirstEntryHead);
        if ((head >> 16) != block::kFirstEntryType) refuse("a first-table entry is not of type 2");
        const size_t units = head & 0xFFFFu;
        // The length sits behind the variable characters, so its place depends on n. For n = 3 it
        // is at 6 + 6 = 12, and with L = 5 the entry takes 12 + 4 + 5 = 21 bytes.
        const size_t lengthAt = block::kFirstEntryFixed + 2 * units;  // at most 131,076
        if (!fits(block, pos, lengthAt + 4, 0)) refuse("a first-table entry reaches past the block");
        const uint32_t length = block.u32(pos + lengthAt);
        if (!fits(block, pos, lengthAt + 4, length)) refuse("a first-table entry reaches past the block");
        pos += lengthAt + 4 + length;
    }
    return pos;
}

}  // namespace

// The view may run on past the record, as it does in readRecords, which passes the whole rest of
// the block. A nameSize of 10 needs a size of at least 284.
bool recordFrameIsSound(ByteView record) {
    if (!record.contains(0, rec::kFixedSize)) return false;
    const uint32_t size = record.u32(rec::kRecordSize);
    const uint16_t nameSize = record.u16(rec::kNameSize);
    return size <= record.size() && size >= rec::kFixedSize + size_t{nameSize};
}

StyleListView readStyleList(ByteView block) {
    if (!block.contains(0, list::kHeaderSize)) refuse("the block is shorter than its header");
    StyleListView view;
    view.blockSize = block.u32(list::kBlockSize);
    view.firstRecordOffset = block.u32(list::kFirstRecordOffset);
    view.recordCount = block.u32(list::kRecordCount);
    // The caller must pass exactly the list, since spare bytes after it are refused here.
    if (view.blockSize != block.size()) refuse("the header's block size is not the block's size");
    if (view.firstRecordOffset != list::kHeaderSize) refuse("the first record is not at offset 12");
    // Each record takes at least its fixed part, so a larger count cannot be honest.
    if (view.recordCount > (block.size() - list::kHeaderSize) / rec::kFixedSize)
        refuse("the record count does not fit in the block");
    const size_t end = readRecords(block, list::kHeaderSize, view.recordCount, view.records);
    if (end != block.size()) refuse("the records do not end where the block ends");
    return view;
}

StyleSectionView readStyleBlock(ByteView block) {
    if (!block.contains(0, block::kHeaderSize)) refuse("the block is shorter than its header");
    const uint16_t version = block.u16(block::kVersion);
    const uint16_t firstCount = block.u16(block::kFirstTableCount);
    const uint32_t firstOffset = block.u32(block::kFirstTableOffset);
    const uint16_t secondCount = block.u16(block::kSecondTableCount);
    const uint32_t secondOffset = block.u32(block::kSecondTableOffset);
    if (version < block::kMinVersion || version > block::kMaxVersion || firstCount == 0 ||
        firstOffset < block::kHeaderSize)
        refuse("the header is outside the accepted form");

    StyleSectionView view;
    // The section follows the second table when that table has entries, and then the first table
    // is not walked at all; otherwise it follows the first.
    view.sectionOffset = secondCount != 0 ? skipSecondTable(block, secondOffset, secondCount)
                                          : skipFirstTable(block, firstOffset, firstCount);
    if (!fits(block, view.sectionOffset, block::kSectionHeader, 0)) refuse("the style section reaches past the block");
    view.sectionLength = block.u32(view.sectionOffset + block::kSectionLength);
    // An empty section is a valid result, not an error: the view keeps its offset and length, and
    // holdsStyles stays false.
    if (view.sectionLength <= block::kEmptySectionLength) return view;

    const size_t header = view.sectionOffset + block::kSectionHeader;
    if (!fits(block, header, block::kSectionHeaderMinSize, 0)) refuse("the section header reaches past the block");
    view.recordCount = block.u16(header + block::kSectionRecordCount);
    if (view.recordCount == 0) return view;

    // The three sizes together give the distance from the section header to the first record.
    const size_t lead = size_t{block.u16(header + block::kSectionSize1)} + block.u16(header + block::kSectionSize2) +
                        block.u16(header + block::kSectionSize3);  // at most 196,605
    if (!fits(block, header, lead, 0)) refuse("the first record lies past the block");
    view.firstRecordOffset = header + lead;
    view.holdsStyles = true;
    // The returned end is not compared with the block's size, so unlike a StyleList, a StyleBlock
    // may continue after its last record.
    readRecords(block, view.firstRecordOffset, view.recordCount, view.records);
    return view;
}

}  // namespace cssfilter::hostformat
