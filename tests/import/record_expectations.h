#pragma once
// Table-driven expectations for one imported record: the fields that differ from what
// every record starts with, and the exact list of its items. The whole fixed part and
// every item are compared, so a stray bit or an item out of order fails the case.
#include <cstdint>
#include <string>
#include <vector>

#include "hostformat/style_records.h"
#include "style_list_decoding.h"

namespace cssfilter::test {

struct Field {
    size_t offset;
    int width;  // 1, 2 or 4 bytes
    int64_t value;
};

inline Field u8At(size_t offset, int64_t value) { return {offset, 1, value}; }
inline Field u16At(size_t offset, int64_t value) { return {offset, 2, value}; }
inline Field u32At(size_t offset, int64_t value) { return {offset, 4, value}; }

struct ExpectedItem {
    uint32_t itemSize;
    uint32_t itemType;
    uint32_t itemValue;
    uint32_t payloadType;
    int64_t payload = 0;
    std::vector<Field> tableFormat;  // a table part's TableFormat fields over its defaults
};

inline ExpectedItem plainItem(uint32_t type, uint32_t value) { return {16, type, value, 0, 0, {}}; }
inline ExpectedItem i32Item(uint32_t type, uint32_t unit, int32_t payload) { return {20, type, unit, 3, payload, {}}; }
inline ExpectedItem u8Item(uint32_t type, uint8_t payload) { return {17, type, 0, 17, payload, {}}; }
inline ExpectedItem tablePartItem(uint32_t kind, std::vector<Field> tableFormat = {}) {
    return {100, 1, kind, 0, 0, std::move(tableFormat)};
}

// Mapped: the record carries attributes (styleKind 1, widow control of 2 lines, listParam1 1,
// and their presence bits, unless the case's fields say otherwise). Bare: the frame alone.
enum class Frame { Mapped, Bare };

struct RecordCase {
    std::string what;
    std::string css;
    std::string name;
    Frame frame;
    std::vector<Field> fields;
    std::vector<ExpectedItem> items;
};

// The expected fixed part of `c` for a record whose items take `itemBytes`.
Bytes expectedFixedPart(const RecordCase& c, size_t itemBytes);
// The TableFormat a table part starts with, the given fields written over it.
Bytes expectedTableFormat(const std::vector<Field>& fields);

// Compares the record with the case: every byte of the fixed part, the name, every item.
void expectRecordMatches(const RecordCase& c, const DecodedRecord& record);
// Imports the case's sheet and compares the record of its name.
void runRecordCase(const RecordCase& c);

}  // namespace cssfilter::test
