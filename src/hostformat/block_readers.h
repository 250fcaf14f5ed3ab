#pragma once
// Readers for the two containers of style records. They never read outside the block
// they are given: every count, offset and length is checked against the block's size,
// and anything inconsistent is reported as a BlockFormatError instead of being followed.
#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace cssfilter::hostformat {

struct BlockFormatError {
    std::string what;
};

// A StyleList: the header (blockSize, firstRecordOffset, recordCount), then the records.
struct StyleListView {
    uint32_t blockSize = 0;
    uint32_t firstRecordOffset = 0;
    uint32_t recordCount = 0;
    std::vector<ByteView> records;  // each exactly recordSize bytes
};
StyleListView readStyleList(ByteView block);

// The style section of a StyleBlock, reached through the first or the second table.
struct StyleSectionView {
    size_t sectionOffset = 0;      // offset of the section in the block
    uint32_t sectionLength = 0;
    bool holdsStyles = false;      // false when the length is 48 or less or the count is 0
    size_t firstRecordOffset = 0;  // valid when holdsStyles
    uint16_t recordCount = 0;
    std::vector<ByteView> records; // in stored order, each exactly recordSize bytes
};
// Throws BlockFormatError for a header outside the accepted form, a first-table entry whose
// type half is not 2, or anything that reaches past the block (the export answers both with 1).
// A record must hold its fixed part and its name: recordSize >= 274 + nameSize.
StyleSectionView readStyleBlock(ByteView block);

// Checks one record's frame: recordSize within the view, at least 274 + nameSize.
bool recordFrameIsSound(ByteView record);

}  // namespace cssfilter::hostformat
