/*
 * Narrows wide integers for 16-bit record fields and appends attribute items to the open record.
 * The payload-carrying appends take the item's whole size from the record buffer in one call, then
 * fill head and payload in place, so the size announced and the bytes reserved come from the same
 * constant. appendItemHead reserves the head alone, whatever itemSize says; its caller has to
 * append the rest next.
 */
#include "import/record_writer.h"

#include <limits>

#include "hostformat/style_records.h"

namespace cssfilter::importing {

namespace rec = hostformat::rec;
namespace item = hostformat::item;

// 40000 gives 32767, where a bare cast would give -25536.
int16_t saturateToI16(int64_t value) {
    if (value < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
    if (value > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
    return static_cast<int16_t>(value);
}

// -5 gives 0 and 70000 gives 65535, so a caller to whom a negative means unset has to test for
// that first, as writeBorders does.
uint16_t saturateToU16(int64_t value) {
    if (value < 0) return 0;
    if (value > std::numeric_limits<uint16_t>::max()) return std::numeric_limits<uint16_t>::max();
    return static_cast<uint16_t>(value);
}

namespace {

// Writes an item's head at the start of `out`, which the record buffer gave for the whole item.
void putItemHead(const ByteSpan& out, uint32_t itemSize, uint32_t itemType, uint32_t itemValue, uint32_t payloadType) {
    out.putU32(item::kItemSize, itemSize);
    out.putU32(item::kItemType, itemType);
    out.putU32(item::kItemValue, itemValue);
    out.putU32(item::kPayloadType, payloadType);
}

}  // namespace

void RecordWriter::appendItemHead(uint32_t itemSize, uint32_t itemType, uint32_t itemValue,
                                  uint32_t payloadType) const {
    putItemHead(ByteSpan(state_.channel.extendRecord(item::kHeadSize), item::kHeadSize), itemSize, itemType,
                itemValue, payloadType);
}

void RecordWriter::appendPlainItem(uint32_t itemType, uint32_t itemValue) const {
    appendItemHead(item::kSizeHead, itemType, itemValue, item::kPayloadNone);
}

void RecordWriter::appendI32Item(uint32_t itemType, uint32_t itemValue, int32_t payload) const {
    const ByteSpan out(state_.channel.extendRecord(item::kSizeI32), item::kSizeI32);
    putItemHead(out, item::kSizeI32, itemType, itemValue, item::kPayloadI32);
    out.putI32(item::kHeadSize, payload);
}

void RecordWriter::appendU8Item(uint32_t itemType, uint32_t itemValue, uint8_t payload) const {
    const ByteSpan out(state_.channel.extendRecord(item::kSizeU8), item::kSizeU8);
    putItemHead(out, item::kSizeU8, itemType, itemValue, item::kPayloadU8);
    out.putU8(item::kHeadSize, payload);
}

}  // namespace cssfilter::importing
