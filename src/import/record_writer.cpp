#include "import/record_writer.h"

#include <array>
#include <limits>

#include "hostformat/style_records.h"

namespace cssfilter::importing {

namespace rec = hostformat::rec;
namespace item = hostformat::item;

int16_t saturateToI16(int64_t value) {
    if (value < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
    if (value > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
    return static_cast<int16_t>(value);
}

uint16_t saturateToU16(int64_t value) {
    if (value < 0) return 0;
    if (value > std::numeric_limits<uint16_t>::max()) return std::numeric_limits<uint16_t>::max();
    return static_cast<uint16_t>(value);
}

void RecordWriter::addCharFlags(uint32_t bits) const { putU32(rec::kCharFlags, u32(rec::kCharFlags) | bits); }

void RecordWriter::addParaPresence(uint32_t bits) const {
    putU32(rec::kParaPresence, u32(rec::kParaPresence) | bits);
}

void RecordWriter::appendItemHead(uint32_t itemSize, uint32_t itemType, uint32_t itemValue,
                                  uint32_t payloadType) const {
    const ByteSpan head(state_.itemHead.data(), state_.itemHead.size());
    head.putU32(item::kItemSize, itemSize);
    head.putU32(item::kItemType, itemType);
    head.putU32(item::kItemValue, itemValue);
    head.putU32(item::kPayloadType, payloadType);
    state_.channel.appendBytes(state_.itemHead.data(), state_.itemHead.size());
}

void RecordWriter::appendPlainItem(uint32_t itemType, uint32_t itemValue) const {
    appendItemHead(item::kSizeHead, itemType, itemValue, item::kPayloadNone);
}

void RecordWriter::appendI32Item(uint32_t itemType, uint32_t itemValue, int32_t payload) const {
    appendItemHead(item::kSizeI32, itemType, itemValue, item::kPayloadI32);
    std::array<uint8_t, 4> bytes{};
    ByteSpan(bytes.data(), bytes.size()).putI32(0, payload);
    state_.channel.appendBytes(bytes.data(), bytes.size());
}

void RecordWriter::appendU8Item(uint32_t itemType, uint32_t itemValue, uint8_t payload) const {
    appendItemHead(item::kSizeU8, itemType, itemValue, item::kPayloadU8);
    state_.channel.appendBytes(&payload, 1);
}

}  // namespace cssfilter::importing
