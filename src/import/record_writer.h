#pragma once
// Writes the open record: fields of the working fixed part at their offsets, and
// attribute items appended through the record buffer.
#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "import/import_state.h"

namespace cssfilter::importing {

// Narrowing for the 16-bit fields: out-of-range values stop at the field's limits
// instead of wrapping into a value of the other sign.
int16_t saturateToI16(int64_t value);
uint16_t saturateToU16(int64_t value);

class RecordWriter {
public:
    explicit RecordWriter(ImportState& state) : state_(state) {}

    // Where the open record's fixed part is now: items appended may move it.
    ByteSpan fixedPart() const { return state_.channel.fixedPart(); }

    void putU8(size_t offset, uint8_t value) const { fixedPart().putU8(offset, value); }
    void putU16(size_t offset, uint16_t value) const { fixedPart().putU16(offset, value); }
    void putI16(size_t offset, int16_t value) const { fixedPart().putI16(offset, value); }
    void putU32(size_t offset, uint32_t value) const { fixedPart().putU32(offset, value); }
    void putBytes(size_t offset, const void* data, size_t size) const { fixedPart().putBytes(offset, data, size); }
    uint16_t u16(size_t offset) const { return fixedPart().view().u16(offset); }
    uint32_t u32(size_t offset) const { return fixedPart().view().u32(offset); }

    void addCharFlags(uint32_t bits) const;
    void addParaPresence(uint32_t bits) const;

    // An item without payload: 16 bytes, the information in itemValue.
    void appendPlainItem(uint32_t itemType, uint32_t itemValue) const;
    // A length or number item: 20 bytes with a 32-bit signed payload.
    void appendI32Item(uint32_t itemType, uint32_t itemValue, int32_t payload) const;
    // A 17-byte item with a one-byte payload.
    void appendU8Item(uint32_t itemType, uint32_t itemValue, uint8_t payload) const;
    // Only the 16-byte head; the caller appends the payload it announces.
    void appendItemHead(uint32_t itemSize, uint32_t itemType, uint32_t itemValue, uint32_t payloadType) const;
    void appendBytes(const void* data, size_t size) const { state_.channel.appendBytes(data, size); }

private:
    ImportState& state_;
};

}  // namespace cssfilter::importing
