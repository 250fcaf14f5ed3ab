/*
 * Checks the readers that find style records in a style block and in a style list, and the frame
 * test for a single record. The tests build bytes, damage them where needed and hand the reader a
 * GuardedBytes copy, so a read past the end faults at once. The views returned point into that
 * copy, which has to outlive them. Found records go through one shared comparison of address, size
 * and bytes; a damaged container must throw BlockFormatError, and an unsound record frame must
 * give false.
 */
#include "hostformat/block_readers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "guarded_memory.h"
#include "hostformat/block_writer.h"
#include "hostformat/style_records.h"
#include "../support/style_block_builder.h"

namespace cssfilter::hostformat {
namespace {

using cssfilter::test::GuardedBytes;
using cssfilter::test::bareRecord;
using cssfilter::test::BuiltBlock;
using cssfilter::test::Bytes;
using cssfilter::test::putU16;
using cssfilter::test::putU32;
using cssfilter::test::StyleBlockBuilder;
using cssfilter::test::styleListOf;

// The name size counts bytes and includes the terminator: 20 gives 10 units, of which the loop
// takes 9, the length of "Heading 1". Testing i + 1 < units keeps a name size of 0 from wrapping
// and yields an empty name.
std::u16string nameOf(const ByteView& record) {
    std::u16string name;
    const size_t units = record.u16(rec::kNameSize) / 2;
    for (size_t i = 0; i + 1 < units; ++i) name.push_back(static_cast<char16_t>(record.u16(rec::kName + 2 * i)));
    return name;
}

std::vector<Bytes> threeRecords() {
    return {bareRecord(u"Normal"), bareRecord(u"Heading 1", rec::kStyleParagraph, 40, 0xB1),
            bareRecord(u"Emphasis", rec::kStyleCharacter, 20, 0xB2)};
}

// Every record view lies at its place in the block, with its whole length and name.
void expectRecordsAt(const std::vector<ByteView>& views, const std::vector<Bytes>& expected, const uint8_t* base,
                     size_t firstRecord) {
    ASSERT_EQ(views.size(), expected.size());
    size_t at = firstRecord;
    for (size_t i = 0; i < views.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(views[i].data(), base + at);
        // Settled before the next check, which copies as many bytes as the view claims and could
        // run into the guard page if that were too many.
        ASSERT_EQ(views[i].size(), expected[i].size());
        EXPECT_EQ(Bytes(views[i].data(), views[i].data() + views[i].size()), expected[i]);
        at += expected[i].size();
    }
}

// The nine trailing bytes show that data after the last counted record is neither taken for a
// record nor refused.
TEST(ReadStyleBlock, ReachesTheSectionThroughTheFirstTable) {
    const std::vector<Bytes> records = threeRecords();
    const BuiltBlock built = StyleBlockBuilder().addAll(records).trailingBytes(9).build();
    GuardedBytes block(built.bytes);

    const StyleSectionView view = readStyleBlock(ByteView(block.data(), block.size()));
    EXPECT_EQ(view.sectionOffset, built.sectionOffset);
    // Worked out by hand to check the builder's figure too: header 14, gap 3, an entry of 21 (head
    // 6, three 2-byte units, length word 4, then 5 bytes) and an empty entry of 10 make 48. The
    // records then start at 48 + 8 + 36 = 92.
    EXPECT_EQ(view.sectionOffset, 14u + 3u + (6 + 6 + 4 + 5) + (6 + 4));
    EXPECT_EQ(view.firstRecordOffset, view.sectionOffset + 8 + 36);
    EXPECT_TRUE(view.holdsStyles);
    EXPECT_EQ(view.recordCount, 3);
    expectRecordsAt(view.records, records, block.data(), built.firstRecordOffset);
    EXPECT_EQ(nameOf(view.records[1]), u"Heading 1");
}

// A second table with entries takes precedence: the section follows its last entry, and a reader
// that walked the first table as well would throw here.
TEST(ReadStyleBlock, ReachesTheSectionThroughTheSecondTableWhateverTheFirstHolds) {
    const std::vector<Bytes> records = threeRecords();
    const BuiltBlock built = StyleBlockBuilder()
                                 .firstTable({{2, 1, 7}})  // of a type the walk would refuse, but not walked
                                 .secondTable({0, 17, 3})
                                 .addAll(records)
                                 .build();
    GuardedBytes block(built.bytes);

    const StyleSectionView view = readStyleBlock(ByteView(block.data(), block.size()));
    // Each entry takes a 36-byte head plus its own length, even when that is 0, so lengths 0, 17
    // and 3 put the section 108 + 20 = 128 bytes after the table's start.
    EXPECT_EQ(view.sectionOffset, built.secondTableOffset + 36 * 3 + 17 + 3);
    expectRecordsAt(view.records, records, block.data(), built.firstRecordOffset);
}

TEST(ReadStyleBlock, TrustsTheRecordCountOverTheBytesThatFollow) {
    const std::vector<Bytes> records = threeRecords();
    // Three records are present but two are counted, and the third is passed over without error.
    // readStyleList refuses the same mismatch.
    const BuiltBlock built = StyleBlockBuilder().addAll(records).recordCount(2).build();
    GuardedBytes block(built.bytes);
    const StyleSectionView view = readStyleBlock(ByteView(block.data(), block.size()));
    expectRecordsAt(view.records, {records[0], records[1]}, block.data(), built.firstRecordOffset);
}

// Lengths 0 and 48 mean no styles even though three records are in the block. At 49 the record
// count decides, and a count of 0 gives the same empty result. The section's offset and length are
// still reported.
TEST(ReadStyleBlock, SectionsWithoutStylesAreEmptyAndNeedNoMoreThanTheirLengthWord) {
    struct Case {
        const char* name;
        uint32_t sectionLength;
        long recordCount;  // -1: the number of records
        bool cutAfterLengthWord;
    };
    const Case cases[] = {
        {"length 48", 48, -1, false},
        {"length 0", 0, -1, false},
        {"length 48, block ends after the length word", 48, -1, true},
        {"length 49, no record", 49, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StyleBlockBuilder builder;
        builder.addAll(threeRecords()).sectionLength(c.sectionLength);
        if (c.recordCount >= 0) builder.recordCount(static_cast<uint16_t>(c.recordCount));
        BuiltBlock built = builder.build();
        // Leaves the 8 bytes that end with the length word. The cut comes before the guarded copy,
        // so the very next byte is on the no-access page.
        if (c.cutAfterLengthWord) built.bytes.resize(built.sectionOffset + 8);
        GuardedBytes block(built.bytes);
        const StyleSectionView view = readStyleBlock(ByteView(block.data(), block.size()));
        EXPECT_FALSE(view.holdsStyles);
        EXPECT_TRUE(view.records.empty());
        EXPECT_EQ(view.sectionOffset, built.sectionOffset);
        EXPECT_EQ(view.sectionLength, c.sectionLength);
    }
}

TEST(ReadStyleBlock, RefusesEveryBlockThatIsMalformedOrReachesPastItsEnd) {
    struct Case {
        const char* name;
        bool viaSecondTable;
        std::function<void(BuiltBlock&)> spoil;
    };
    // Offsets of the pieces in the block built by base() below.
    const auto record = [](const BuiltBlock& b, size_t i) {
        // Steps along by the size word that opens each record, so it has to run before a case
        // overwrites a size on its path.
        size_t at = b.firstRecordOffset;
        for (size_t k = 0; k < i; ++k) at += ByteView(b.bytes.data(), b.bytes.size()).u32(at);
        return at;
    };
    // Several cases sit one step outside a limit: 13 of 14 header bytes, record size 273 against a
    // fixed part of 274, and 293 against 274 + 20 for "Heading 1". The type-3 case skips the
    // 21-byte first entry and 2 more bytes to reach the second entry's type. Type 0x102 has the
    // low byte of type 2, so all 16 bits must be compared. Lengths such as 0xFFFFFFFF would wrap
    // to a small offset if added in 32 bits. A record size of 0 would leave a walk standing on the
    // same record.
    const Case cases[] = {
        {"block shorter than its header", false, [](BuiltBlock& b) { b.bytes.resize(13); }},
        {"version 899", false, [](BuiltBlock& b) { putU16(b.bytes, block::kVersion, 899); }},
        {"version 1901", false, [](BuiltBlock& b) { putU16(b.bytes, block::kVersion, 1901); }},
        {"first table count 0", false, [](BuiltBlock& b) { putU16(b.bytes, block::kFirstTableCount, 0); }},
        {"first table offset 13", false, [](BuiltBlock& b) { putU32(b.bytes, block::kFirstTableOffset, 13); }},
        {"first-table entry of type 3", false,
         [](BuiltBlock& b) { putU16(b.bytes, b.firstTableOffset + 6 + 6 + 4 + 5 + 2, 3); }},
        {"first-table entry of type 0x102", false,
         [](BuiltBlock& b) { putU16(b.bytes, b.firstTableOffset + 2, 0x0102); }},
        {"first table offset past the block", false,
         [](BuiltBlock& b) { putU32(b.bytes, block::kFirstTableOffset, static_cast<uint32_t>(b.bytes.size())); }},
        {"first table offset near 4 GiB", false,
         [](BuiltBlock& b) { putU32(b.bytes, block::kFirstTableOffset, 0xFFFFFFFE); }},
        {"first-table units past the block", false, [](BuiltBlock& b) { putU16(b.bytes, b.firstTableOffset, 0xFFFF); }},
        {"first-table length past the block", false,
         [](BuiltBlock& b) { putU32(b.bytes, b.firstTableOffset + 12, static_cast<uint32_t>(b.bytes.size())); }},
        {"first-table length that wraps 32 bits", false,
         [](BuiltBlock& b) { putU32(b.bytes, b.firstTableOffset + 12, 0xFFFFFFFF); }},
        {"second table offset past the block", true,
         [](BuiltBlock& b) { putU32(b.bytes, block::kSecondTableOffset, 0xFFFFFFFF); }},
        {"second-table head past the block", true,
         [](BuiltBlock& b) { putU32(b.bytes, block::kSecondTableOffset, static_cast<uint32_t>(b.bytes.size() - 30)); }},
        {"second-table length that wraps 32 bits", true,
         [](BuiltBlock& b) { putU32(b.bytes, b.secondTableOffset + block::kSecondEntryLength, 0xFFFFFFF0); }},
        {"second-table count past the block", true,
         [](BuiltBlock& b) { putU16(b.bytes, block::kSecondTableCount, 0xFFFF); }},
        {"section length word past the block", false, [](BuiltBlock& b) { b.bytes.resize(b.sectionOffset + 6); }},
        {"section header past the block", false, [](BuiltBlock& b) { b.bytes.resize(b.sectionOffset + 8 + 33); }},
        {"first record beyond the block", false,
         [](BuiltBlock& b) { putU16(b.bytes, b.sectionOffset + 8 + block::kSectionSize2, 0xFFFF); }},
        {"more records counted than present", false,
         [](BuiltBlock& b) { putU16(b.bytes, b.sectionOffset + 8 + block::kSectionRecordCount, 4); }},
        {"record count 65535", false,
         [](BuiltBlock& b) { putU16(b.bytes, b.sectionOffset + 8 + block::kSectionRecordCount, 0xFFFF); }},
        {"record size 0", false, [&](BuiltBlock& b) { putU32(b.bytes, record(b, 1), 0); }},
        {"record size 273", false, [&](BuiltBlock& b) { putU32(b.bytes, record(b, 1), 273); }},
        {"record size below fixed part and name", false,
         [&](BuiltBlock& b) { putU32(b.bytes, record(b, 1), 274 + 20 - 1); }},
        {"name size beyond the record", false,
         [&](BuiltBlock& b) { putU16(b.bytes, record(b, 2) + rec::kNameSize, 0xFFFF); }},
        {"last record past the block", false,
         [&](BuiltBlock& b) { putU32(b.bytes, record(b, 2), static_cast<uint32_t>(b.bytes.size() - record(b, 2) + 1)); }},
        {"record size near 4 GiB", false, [&](BuiltBlock& b) { putU32(b.bytes, record(b, 0), 0xFFFFFFFF); }},
        {"last record's fixed part cut by the block end", false,
         [&](BuiltBlock& b) { b.bytes.resize(record(b, 2) + 200); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StyleBlockBuilder builder;
        builder.addAll(threeRecords());
        // Damage to the second table shows only if that table has entries; the other cases leave
        // it out so that the first table is walked.
        if (c.viaSecondTable) builder.secondTable({5, 0});
        BuiltBlock built = builder.build();
        // Shows that the block reads well before the damage, so the exception expected below comes
        // from the one thing the case changed.
        ASSERT_NO_THROW(readStyleBlock(ByteView(built.bytes.data(), built.bytes.size())));
        c.spoil(built);
        GuardedBytes block(built.bytes);
        EXPECT_THROW(readStyleBlock(ByteView(block.data(), block.size())), BlockFormatError);
    }
}

// The smallest block the wrap and the fuzz targets make reads back as the records it was made of.
TEST(MinimalStyleBlock, ReadsBackAsItsRecordsInOrder) {
    const std::vector<std::vector<Bytes>> lists = {{}, {threeRecords()[1]}, threeRecords()};
    for (const auto& records : lists) {
        SCOPED_TRACE(records.size());
        std::vector<ByteView> views;
        for (const Bytes& r : records) views.emplace_back(r.data(), r.size());
        GuardedBytes block(minimalStyleBlock(views));
        const StyleSectionView view = readStyleBlock(ByteView(block.data(), block.size()));
        EXPECT_EQ(view.recordCount, records.size());
        EXPECT_EQ(view.holdsStyles, !records.empty());
        size_t total = 0;
        for (const Bytes& r : records) total += r.size();
        if (view.holdsStyles) { EXPECT_EQ(view.firstRecordOffset + total, block.size()); }
        expectRecordsAt(view.records, records, block.data(), view.firstRecordOffset);
    }
}

TEST(ReadStyleList, ReadsTheHeaderAndEveryRecordInOrder) {
    const std::vector<std::vector<Bytes>> lists = {{}, threeRecords()};
    for (const auto& records : lists) {
        SCOPED_TRACE(records.size());
        GuardedBytes block(styleListOf(records));
        const StyleListView view = readStyleList(ByteView(block.data(), block.size()));
        EXPECT_EQ(view.blockSize, block.size());
        EXPECT_EQ(view.firstRecordOffset, 12u);
        EXPECT_EQ(view.recordCount, records.size());
        expectRecordsAt(view.records, records, block.data(), 12);
    }
}

// A list has to be used up exactly: its size word equals the block's length, the first record lies
// at 12, and the counted records end at the last byte. Counting one too few is therefore refused
// just like one too many.
TEST(ReadStyleList, RefusesAHeaderOrRecordsThatDoNotAccountForTheBlock) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> spoil;
    };
    const size_t second = 12 + bareRecord(u"Normal").size();
    const Case cases[] = {
        {"block shorter than its header", [](Bytes& b) { b.resize(11); }},
        {"block size one less", [](Bytes& b) { putU32(b, list::kBlockSize, static_cast<uint32_t>(b.size() - 1)); }},
        {"block size larger", [](Bytes& b) { putU32(b, list::kBlockSize, static_cast<uint32_t>(b.size() + 1)); }},
        {"first record at 16", [](Bytes& b) { putU32(b, list::kFirstRecordOffset, 16); }},
        {"one record more counted", [](Bytes& b) { putU32(b, list::kRecordCount, 4); }},
        {"one record fewer counted", [](Bytes& b) { putU32(b, list::kRecordCount, 2); }},
        {"record count near 4 GiB", [](Bytes& b) { putU32(b, list::kRecordCount, 0xFFFFFFFF); }},
        {"bytes after the last record", [](Bytes& b) {
             b.resize(b.size() + 3);
             // Brings the size word into line with the three added bytes, so the refusal has to
             // come from the records not filling the block.
             putU32(b, list::kBlockSize, static_cast<uint32_t>(b.size()));
         }},
        {"record smaller than fixed part and name", [&](Bytes& b) { putU32(b, second, 274 + 20 - 2); }},
        {"record past the block", [&](Bytes& b) { putU32(b, second, static_cast<uint32_t>(b.size())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = styleListOf(threeRecords());
        c.spoil(bytes);
        GuardedBytes block(bytes);
        EXPECT_THROW(readStyleList(ByteView(block.data(), block.size())), BlockFormatError);
    }
}

TEST(RecordFrame, NeedsTheFixedPartAndTheNameWithinTheView) {
    struct Case {
        uint32_t recordSize;
        uint16_t nameSize;
        size_t viewSize;
        bool sound;
    };
    // A 10-byte name needs a record size of at least 274 + 10 = 284. A larger view is fine, but a
    // view or a record size of 283 is not. A name size of 0 is sound at 274. In the last case the
    // record fits its view, yet a name of 65535 bytes cannot fit in 300.
    const Case cases[] = {
        {284, 10, 284, true},   {284, 10, 400, true},  {284, 10, 283, false}, {283, 10, 400, false},
        {274, 0, 274, true},    {273, 0, 300, false},  {0, 0, 300, false},    {0xFFFFFFFF, 10, 300, false},
        {300, 0xFFFF, 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.recordSize << "/" << c.nameSize << "/" << c.viewSize);
        Bytes bytes(std::max<size_t>(c.viewSize, 274), 0);
        putU32(bytes, rec::kRecordSize, c.recordSize);
        putU16(bytes, rec::kNameSize, c.nameSize);
        bytes.resize(c.viewSize);
        GuardedBytes record(bytes);
        EXPECT_EQ(recordFrameIsSound(ByteView(record.data(), record.size())), c.sound);
    }
    // Shorter than the fixed part, so the answer must be false without touching anything after the
    // 100th byte.
    GuardedBytes shortView(100);
    EXPECT_FALSE(recordFrameIsSound(ByteView(shortView.data(), shortView.size())));
}

}  // namespace
}  // namespace cssfilter::hostformat
