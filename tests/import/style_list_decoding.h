#pragma once
// Reading an import's StyleList back for tests: the header, every record walked with
// recordSize, its name, fixed part and items walked with itemSize; and the import itself,
// run through QV_Import.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"

namespace cssfilter::test {

using Bytes = std::vector<uint8_t>;

struct DecodedItem {
    uint32_t itemSize = 0;
    uint32_t itemType = 0;
    uint32_t itemValue = 0;
    uint32_t payloadType = 0;
    Bytes payload;  // the bytes after the head

    int32_t i32() const { return ByteView(payload.data(), payload.size()).i32(0); }
    uint8_t u8() const { return ByteView(payload.data(), payload.size()).u8(0); }
};

struct DecodedRecord {
    Bytes bytes;         // the whole record, recordSize bytes
    std::u16string name; // without the NUL
    std::vector<DecodedItem> items;

    ByteView fixed() const { return ByteView(bytes.data(), 274); }
    // The name as 8-bit text when every unit is below 0x100 (tests use such names).
    std::string narrowName() const;
};

struct DecodedList {
    uint32_t blockSize = 0;
    uint32_t firstRecordOffset = 0;
    uint32_t recordCount = 0;
    std::vector<DecodedRecord> records;

    // The first record of that name, or null.
    const DecodedRecord* find(std::string_view name) const;
};

// Decodes a StyleList; a block whose frame or items do not add up fails the current
// test with the reason and gives what could be read.
DecodedList decodeStyleList(const Bytes& block);

struct ImportOutcome {
    unsigned code = 0;
    Bytes block;  // the StyleList, when the code is 0
};

// QV_Import of a NUL-terminated host text (8-bit, or UTF-16 with its mark).
ImportOutcome importHostText(const void* text);
// QV_Import of 8-bit text; a NUL is added.
ImportOutcome importCss(std::string_view css);
// The UTF-16 form of an 8-bit ASCII or Latin-1 text with its byte-order mark and a zero unit.
Bytes utf16WithMark(std::string_view latin1, bool bigEndian);

// Imports `css`, expects success and one record named `name`, and gives it.
DecodedRecord importedRecord(std::string_view css, std::string_view name);

}  // namespace cssfilter::test
