#pragma once
// Writes the open record: fields of the working fixed part at their offsets, and
// attribute items appended through the record buffer.
#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "hostformat/style_records.h"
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

    void putU8(size_t offset, uint8_t value) const {
        withFixedPart([&](const ByteSpan& fixed) { fixed.putU8(offset, value); });
    }
    void putU16(size_t offset, uint16_t value) const {
        withFixedPart([&](const ByteSpan& fixed) { fixed.putU16(offset, value); });
    }
    void putI16(size_t offset, int16_t value) const { putU16(offset, static_cast<uint16_t>(value)); }
    void putU32(size_t offset, uint32_t value) const {
        withFixedPart([&](const ByteSpan& fixed) { fixed.putU32(offset, value); });
    }
    void putBytes(size_t offset, const void* data, size_t size) const {
        withFixedPart([&](const ByteSpan& fixed) { fixed.putBytes(offset, data, size); });
    }
    uint16_t u16(size_t offset) const {
        uint16_t value = 0;
        withFixedPart([&](const ByteSpan& fixed) { value = fixed.view().u16(offset); });
        return value;
    }

    // Into the record's flags, which mapStyle writes into the fixed part once it is done.
    void addCharFlags(uint32_t bits) const { state_.charFlags |= bits; }
    void addParaPresence(uint32_t bits) const { state_.paraPresence |= bits; }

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
    // Runs `access` on the fixed part. Once begun a record holds the whole of it, and a span of
    // the constant size lets the checks of the fields at their constant offsets fold away; a
    // shorter record is checked against the bytes it has.
    template <typename Access>
    void withFixedPart(Access access) const {
        const ByteSpan record = state_.channel.openRecord();
        if (record.size() >= hostformat::rec::kFixedSize) [[likely]] {
            access(ByteSpan(record.data(), hostformat::rec::kFixedSize));
        } else {
            access(record);
        }
    }

    ImportState& state_;
};

}  // namespace cssfilter::importing
