// The writer of the open record's fixed part: each field at its offset in the record where the
// record is now, and nothing past the fixed part or past the bytes a record has so far.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "channel/channels.h"
#include "common/bytes.h"
#include "hostformat/style_records.h"
#include "import/import_state.h"
#include "import/record_writer.h"

namespace cssfilter::test {
namespace {

namespace rec = hostformat::rec;

struct Field {
    size_t offset;
    size_t width;
};

// Writes `field` through the writer and reads it back from the record's bytes.
uint32_t writeAndRead(const importing::RecordWriter& record, CssImporter& importer, const Field& field,
                      uint32_t value) {
    switch (field.width) {
    case 1: record.putU8(field.offset, static_cast<uint8_t>(value)); return importer.openRecord().view().u8(field.offset);
    case 2: record.putU16(field.offset, static_cast<uint16_t>(value)); return record.u16(field.offset);
    default: record.putU32(field.offset, value); return importer.openRecord().view().u32(field.offset);
    }
}

TEST(ImportRecordWriter, FieldsLandInTheFixedPartAndNoFurther) {
    HGLOBAL styles = nullptr;
    CssImporter importer(0, 0, "p{}", &styles, 0, 0);
    importing::ImportState state(importer, nullptr);
    const importing::RecordWriter record(state);
    const std::vector<Field> inside = {{0, 4}, {rec::kStyleKind, 2}, {rec::kListParam1, 2}, {rec::kNameSize, 2},
                                       {rec::kFixedSize - 4, 4}, {rec::kFixedSize - 2, 2}, {rec::kFixedSize - 1, 1}};
    const std::vector<Field> outside = {{rec::kFixedSize - 3, 4}, {rec::kFixedSize - 1, 2}, {rec::kFixedSize, 1},
                                        {rec::kFixedSize + 2, 2}, {SIZE_MAX - 1, 2}};
    // A whole fixed part with a name after it: the name's bytes are no field.
    importer.beginRecord();
    importer.extendRecord(rec::kFixedSize + 8);
    for (const Field& field : inside) {
        SCOPED_TRACE(field.offset);
        const uint32_t value = 0xA5C3E1F7u & (field.width == 4 ? 0xFFFFFFFFu : (1u << (8 * field.width)) - 1);
        EXPECT_EQ(writeAndRead(record, importer, field, value), value);
    }
    const std::vector<uint8_t> before(importer.openRecord().data(), importer.openRecord().data() + importer.openRecord().size());
    for (const Field& field : outside) {
        SCOPED_TRACE(field.offset);
        EXPECT_THROW(writeAndRead(record, importer, field, 1), OutOfBlock);
    }
    EXPECT_EQ(std::vector<uint8_t>(importer.openRecord().data(), importer.openRecord().data() + importer.openRecord().size()),
              before);

    // A record shorter than a fixed part takes fields only inside what it has.
    importer.beginRecord();
    importer.extendRecord(8);
    EXPECT_EQ(writeAndRead(record, importer, {rec::kStyleKind, 2}, 0x1234), 0x1234u);
    EXPECT_EQ(writeAndRead(record, importer, {4, 4}, 0x01020304), 0x01020304u);
    EXPECT_THROW(writeAndRead(record, importer, {6, 4}, 1), OutOfBlock);
    EXPECT_THROW(writeAndRead(record, importer, {rec::kListParam1, 2}, 1), OutOfBlock);
    EXPECT_THROW(writeAndRead(record, importer, {8, 1}, 1), OutOfBlock);
}

// Items appended may move the record: a field written after them lands where it is now.
TEST(ImportRecordWriter, AFieldAfterAMovingAppendLandsInTheMovedRecord) {
    HGLOBAL styles = nullptr;
    CssImporter importer(0, 0, "p{}", &styles, 0, 0);
    importing::ImportState state(importer, nullptr);
    state.recordsIntoBlock = false;
    const importing::RecordWriter record(state);
    importer.beginRecord();
    importer.extendRecord(rec::kFixedSize);
    record.putU16(rec::kStyleKind, 0xBEEF);
    const uint8_t* const first = importer.openRecord().data();
    const std::vector<uint8_t> item(3 * CssImporter::kRecordBufferSize, 0x5A);
    record.appendBytes(item.data(), item.size());
    ASSERT_NE(importer.openRecord().data(), first);
    record.putU16(rec::kListParam1, 0x1357);
    EXPECT_EQ(importer.openRecord().view().u16(rec::kStyleKind), 0xBEEF);
    EXPECT_EQ(importer.openRecord().view().u16(rec::kListParam1), 0x1357);
    EXPECT_EQ(importer.openRecord().view().u8(rec::kFixedSize + item.size() - 1), 0x5A);
    EXPECT_EQ(importer.openRecord().size(), rec::kFixedSize + item.size());
}

}  // namespace
}  // namespace cssfilter::test
