/*
 * Builds the bytes a record should have from a case's short list of differences and compares them
 * with what the import produced. runRecordCase imports the sheet, then expectRecordMatches checks
 * the name, the fixed part from expectedFixedPart, and the items in order. Defaults are written
 * first and the case's fields last, so a case can override a default at the same offset. A
 * differing byte is reported with the name of the field that covers it.
 */
#include "record_expectations.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/bytes.h"
#include "hostformat/record_fields.h"

namespace cssfilter::test {

namespace rec = hostformat::rec;
namespace table = hostformat::table;

namespace {

// The value is cut to the field's width, so -1 in a 2-byte field is written as 0xFFFF. Another
// width fails the test and writes nothing.
void putField(const ByteSpan& out, const Field& field) {
    switch (field.width) {
    case 1: out.putU8(field.offset, static_cast<uint8_t>(field.value)); break;
    case 2: out.putU16(field.offset, static_cast<uint16_t>(field.value)); break;
    case 4: out.putU32(field.offset, static_cast<uint32_t>(field.value)); break;
    default: ADD_FAILURE() << "a field of width " << field.width;
    }
}

// A field covers its offset up to, but not including, offset + width. A byte outside every field
// gets the fallback name.
std::string fieldNameAt(size_t offset) {
    for (const hostformat::RecordField& field : hostformat::recordFields())
        if (offset >= field.offset && offset < field.offset + field.width) return field.name;
    return "host's bytes";
}

std::string tableFieldNameAt(size_t offset) {
    for (const hostformat::TableField& field : hostformat::tableFormatFields())
        if (offset >= field.offset && offset < field.offset + field.width) return field.name;
    return "zero bytes";
}

template <typename Namer>
void expectSameBytes(const Bytes& expected, ByteView actual, Namer name, const char* what) {
    // A size mismatch must leave here, since the loop indexes both sides by the expected size.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    std::ostringstream diff;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (actual.u8(i) == expected[i]) continue;
        // The casts to unsigned make the bytes print as numbers rather than characters, and
        // std::dec at the end keeps the next index decimal.
        diff << "\n  byte " << i << " (" << name(i) << "): expected 0x" << std::hex << unsigned(expected[i])
             << ", got 0x" << unsigned(actual.u8(i)) << std::dec;
    }
    EXPECT_TRUE(diff.str().empty()) << what << " differs:" << diff.str();
}

}  // namespace

Bytes expectedFixedPart(const RecordCase& c, size_t itemBytes) {
    Bytes fixed(rec::kFixedSize, 0);
    const ByteSpan out(fixed.data(), fixed.size());
    // Each name character takes one 2-byte unit, plus one for the NUL: "p" gives 2 * (1 + 1) = 4.
    const size_t nameSize = 2 * (c.name.size() + 1);
    out.putU32(rec::kRecordSize, static_cast<uint32_t>(rec::kFixedSize + nameSize + itemBytes));
    out.putU32(rec::kTextColor, 0x40000000);
    out.putU32(rec::kBackColor, 0x50000000);
    out.putU16(rec::kNameSize, static_cast<uint16_t>(nameSize));
    if (c.frame == Frame::Mapped) {
        out.putU16(rec::kStyleKind, 1);
        out.putU16(rec::kParaFlags, 0x0020);
        out.putU16(rec::kListParam1, 1);
        out.putU32(rec::kParaPresence, 0x100000 | 0x1000);
    }
    for (const Field& field : c.fields) putField(out, field);
    return fixed;
}

Bytes expectedTableFormat(const std::vector<Field>& fields) {
    Bytes format(table::kSize, 0);
    const ByteSpan out(format.data(), format.size());
    out.putU16(table::kPaddingLeft, 30);
    out.putU16(table::kPaddingRight, 30);
    out.putU32(table::kBackColor, 0x50000000);
    for (const Field& field : fields) putField(out, field);
    return format;
}

void expectRecordMatches(const RecordCase& c, const DecodedRecord& record) {
    ASSERT_GE(record.bytes.size(), rec::kFixedSize);
    EXPECT_EQ(record.narrowName(), c.name);
    // The sum comes from the expected items, so a missing or extra item also shows up as a
    // difference in the record size.
    size_t itemBytes = 0;
    for (const ExpectedItem& expected : c.items) itemBytes += expected.itemSize;
    expectSameBytes(expectedFixedPart(c, itemBytes), record.fixed(), fieldNameAt, "the fixed part");

    // The loop below indexes both lists with the same i, so unequal counts must stop here.
    ASSERT_EQ(record.items.size(), c.items.size()) << "number of items";
    for (size_t i = 0; i < c.items.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        const ExpectedItem& expected = c.items[i];
        const DecodedItem& actual = record.items[i];
        EXPECT_EQ(actual.itemSize, expected.itemSize);
        EXPECT_EQ(actual.itemType, expected.itemType);
        EXPECT_EQ(actual.itemValue, expected.itemValue);
        EXPECT_EQ(actual.payloadType, expected.payloadType);
        // A wrong itemSize has already failed above; checking the payload's size as well keeps
        // i32() from reading bytes that are not there.
        if (expected.itemSize == 20 && actual.payload.size() == 4) {
            EXPECT_EQ(actual.i32(), expected.payload);
        }
        if (expected.itemSize == 17 && actual.payload.size() == 1) {
            EXPECT_EQ(actual.u8(), expected.payload);
        }
        if (expected.itemSize == 100 && actual.payload.size() == table::kSize) {
            expectSameBytes(expectedTableFormat(expected.tableFormat),
                            ByteView(actual.payload.data(), actual.payload.size()), tableFieldNameAt,
                            "the TableFormat");
        }
    }
}

void runRecordCase(const RecordCase& c) {
    SCOPED_TRACE(c.what + "\n  " + c.css);
    const DecodedRecord record = importedRecord(c.css, c.name);
    // Empty bytes mean importedRecord found no such record and has already failed the test.
    if (record.bytes.empty()) return;
    expectRecordMatches(c, record);
}

}  // namespace cssfilter::test
