// Imports through the DLL as the host makes them: the whole block of a small sheet byte
// for byte, the three encodings, the refusals, a list larger than the record buffer with
// a late repeat of an early name, a converted sheet's list in its text's block, 32-bit
// values of every sign and width, and imports on several threads.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../support/block_growth.h"
#include "common/bytes.h"
#include "host_loader.h"
#include "hostformat/style_records.h"

namespace cssfilter::host {
namespace {

namespace rec = hostformat::rec;
namespace list = hostformat::list;

using Bytes = std::vector<uint8_t>;

class ImportHostTest : public HostBindingTest {
protected:
    struct Outcome {
        WORD code = 0;
        Bytes block;
    };

    // Passes the bare pointer to qvImport, so the same helper serves 8-bit, UTF-8 and UTF-16
    // texts. On code 0 the block's bytes are copied out before GlobalFree, and the outcome holds
    // no global memory. After another code the block stays empty, which is why the tests assert
    // the code before they look at it.
    Outcome import(const void* text) {
        Outcome outcome;
        HGLOBAL styles = nullptr;
        outcome.code = filter.qvImport(0, 0, static_cast<const char*>(text), &styles, 0, 0);
        if (outcome.code == 0 && styles != nullptr) {
            outcome.block = GlobalBlock::blockBytes(styles);
            GlobalFree(styles);
        }
        return outcome;
    }
    // No length goes along with the pointer: the end of the text is the zero that c_str() puts
    // after it.
    Outcome import(const std::string& css) { return import(static_cast<const void*>(css.c_str())); }
};

CSSFILTER_HOST_BINDINGS(ImportHostTest);

struct Record {
    // A view into the block given to recordsOf, not a copy: that block has to outlive the record.
    ByteView bytes;
    std::string name;  // units below 0x100 as bytes
};

// The records of a StyleList, walked with recordSize; a frame that does not add up fails.
std::vector<Record> recordsOf(const Bytes& block) {
    std::vector<Record> records;
    const ByteView view(block.data(), block.size());
    // The header must fit before its fields are read. The function returns a value, so the fatal
    // ASSERT macros cannot be used here; it adds a failure and returns what it has.
    if (!view.contains(0, list::kHeaderSize)) {
        ADD_FAILURE() << "no header";
        return records;
    }
    EXPECT_EQ(view.u32(list::kBlockSize), block.size());
    EXPECT_EQ(view.u32(list::kFirstRecordOffset), list::kHeaderSize);
    size_t offset = list::kHeaderSize;
    const uint32_t count = view.u32(list::kRecordCount);
    for (uint32_t i = 0; i < count; ++i) {
        // The fixed part must lie inside the block before the record's own size and name size can
        // be read from it.
        if (!view.contains(offset, rec::kFixedSize)) {
            ADD_FAILURE() << "record " << i << " reaches past the block";
            return records;
        }
        const uint32_t size = view.u32(offset + rec::kRecordSize);
        const uint16_t nameSize = view.u16(offset + rec::kNameSize);
        // The size must cover the fixed part and the name, which also keeps the walk moving: a
        // size of 0 would leave the offset where it is. For a rule on p, 274 fixed bytes and a
        // name of 4 ask for at least 278, and the 298 of its record pass.
        if (size < rec::kFixedSize + nameSize || !view.contains(offset, size)) {
            ADD_FAILURE() << "record " << i << " of size " << size << " does not hold its name or fit the block";
            return records;
        }
        Record record{view.sub(offset, size), {}};
        // The name size counts the closing zero unit, and the loop stops ahead of it. A size of 4
        // reads one unit, at 0; a size of 2 or 0 gives an empty name.
        for (size_t at = 0; at + 2 < nameSize; at += 2)
            record.name.push_back(static_cast<char>(record.bytes.u16(rec::kName + at)));
        records.push_back(record);
        offset += size;
    }
    // The records have to fill the block exactly: a gap or spare bytes after the last one would
    // leave the offset short of the block's size.
    EXPECT_EQ(offset, block.size());
    return records;
}

// Builds a text with a byte order mark in front and a zero unit behind, as the DLL gets no length.
// The mark comes out as FF FE in little-endian order and as FE FF in big-endian order; the letter
// a as 61 00 or 00 61.
Bytes utf16(std::string_view ascii, bool bigEndian) {
    Bytes out;
    const auto unit = [&](uint16_t u) {
        out.push_back(static_cast<uint8_t>(bigEndian ? u >> 8 : u & 0xFF));
        out.push_back(static_cast<uint8_t>(bigEndian ? u & 0xFF : u >> 8));
    };
    unit(0xFEFF);
    // The step through unsigned char keeps a byte from 0x80 up from being sign-extended into a
    // unit of the form 0xFFxx.
    for (char c : ascii) unit(static_cast<unsigned char>(c));
    unit(0);
    return out;
}

TEST_P(ImportHostTest, OneRuleForPWithColourAndLeftMarginGivesTheWholeBlockByteForByte) {
    const Outcome outcome = import(std::string("p { color: red; margin-left: 1cm }"));
    ASSERT_EQ(outcome.code, 0);
    // 310 is the header of 12 and one record of 298: 274 fixed bytes, 4 of name and 20 of one
    // item. The vector starts as zeros, so each byte not set below is expected to be zero. The
    // offsets are plain numbers instead of the constants in rec, so a wrong constant cannot shift
    // the expectation along with the result.
    Bytes expected(310, 0);
    const ByteSpan out(expected.data(), expected.size());
    out.putU32(0, 310);
    out.putU32(4, 12);
    out.putU32(8, 1);
    const size_t r = 12;
    out.putU32(r + 0, 298);
    out.putU16(r + 4, 1);
    // Red stands in the lowest byte of a colour, so pure red is 0xFF.
    out.putU32(r + 142, 0xFF);
    out.putU32(r + 146, 0x50000000);
    out.putU16(r + 150, 0x0020);
    // Lengths are in twentieths of a point. 1cm is about 28.35pt or 566.9 units, and the fraction
    // is cut, not rounded. The same 566 comes back as a 32-bit value at the end of the item.
    out.putU16(r + 152, 566);
    out.putU16(r + 214, 1);
    // The name size in bytes: p and its closing zero, two bytes each.
    out.putU16(r + 246, 4);
    out.putU32(r + 248, 0x80);
    out.putU32(r + 252, 0x100000 + 0x1000 + 0x2);
    out.putU16(r + 274, 'p');
    // The item begins right after the name, at 274 + 4, with its own length: 16 bytes ahead of the
    // value and 4 for the value make 20, which ends at 298 with the record.
    out.putU32(r + 278, 20);
    out.putU32(r + 282, 4);
    out.putU32(r + 286, 4);
    out.putU32(r + 290, 3);
    out.putU32(r + 294, 566);
    EXPECT_EQ(outcome.block, expected);
}

// Plain ASCII, so utf16 can turn each byte into one unit and the three encodings carry the same
// text. Four records are expected from it: h1, h2, td and ul li. The ul rule inside @media print
// adds none.
const char kSheet[] =
    "/* mixed */\r\nh1, h2 { font-family: Verdana, serif; font-size: 1.2em; text-align: center }\r\n"
    "td { display: table-cell; padding: 0; border-left: 1px solid red; vertical-align: middle }\r\n"
    "@media print { ul { color: blue } }\r\n"
    "ul li { list-style-type: square; margin: 1pt\r\n 2pt; z-index: -3; opacity: 0.5 !important }\r\n";

TEST_P(ImportHostTest, TheSameSheetInEveryEncodingGivesTheSameBlock) {
    const Outcome eightBit = import(std::string(kSheet));
    ASSERT_EQ(eightBit.code, 0);
    const std::vector<Record> records = recordsOf(eightBit.block);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[3].name, "ul li");

    const Bytes little = utf16(kSheet, false);
    const Bytes big = utf16(kSheet, true);
    const std::string utf8 = std::string("\xEF\xBB\xBF") + kSheet;
    // The pointers have different types, and the braced list needs a single one, hence the casts.
    for (const void* text : {static_cast<const void*>(little.data()), static_cast<const void*>(big.data()),
                             static_cast<const void*>(utf8.c_str())}) {
        const Outcome outcome = import(text);
        ASSERT_EQ(outcome.code, 0);
        EXPECT_EQ(outcome.block, eightBit.block);
    }
}

TEST_P(ImportHostTest, TextsThatAreNoStyleSheetGive9AndAnEmptyTextGives1) {
    // A byte order mark and a zero unit. Though it holds no characters, it counts as a text that
    // is no style sheet, code 9, and not as an empty one, code 1.
    const Bytes emptyLittle = {0xFF, 0xFE, 0x00, 0x00};
    const Bytes emptyBig = {0xFE, 0xFF, 0x00, 0x00};
    const std::string html = "<html><style>p { color: red }</style></html>";
    const std::string comments = "/* one */ /* two */";
    const std::string nothing;
    const struct {
        const char* what;
        const void* text;
        WORD code;
    } cases[] = {
        {"an HTML document", html.c_str(), 9},
        {"comments only", comments.c_str(), 9},
        {"an empty UTF-16 little-endian text", emptyLittle.data(), 9},
        {"an empty UTF-16 big-endian text", emptyBig.data(), 9},
        {"an empty text", nothing.c_str(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A made-up handle instead of null, so that the check after the call also notices a
        // refusal that clears the caller's variable.
        HGLOBAL styles = reinterpret_cast<HGLOBAL>(uintptr_t{0x5EE7});
        EXPECT_EQ(filter.qvImport(0, 0, static_cast<const char*>(c.text), &styles, 0, 0), c.code);
        EXPECT_EQ(styles, reinterpret_cast<HGLOBAL>(uintptr_t{0x5EE7}));
    }
}

TEST_P(ImportHostTest, RecordsBeyondTheBufferStayWholeAndALateRepeatIsFoundWithoutLockingTheBlock) {
    constexpr int kCount = 1200;
    std::string css;
    // The largest margin, 1199pt, becomes 23980 units and still fits the signed 16-bit indent
    // field, so the values can be compared below without a limit cutting in.
    for (int i = 0; i < kCount; ++i) css += "s" + std::to_string(i) + " { margin-left: " + std::to_string(i) + "pt }\n";
    // Repeats the first name after all the others. It has to be merged into record 0, so the count
    // stays at 1200 and the colour turns up in that record alone.
    css += "s0 { color: red }\n";

    // Created after the text is built, so that the counts belong to this one import.
    SystemCallLog log(module);
    ASSERT_TRUE(log.hooked());
    const Outcome outcome = import(css);
    ASSERT_EQ(outcome.code, 0);
    // Makes sure the sheet is big enough to test anything. The records take 300 bytes for s0 up to
    // 306 for s1199, 364,992 with the header, against the 256,000 asked for here.
    ASSERT_GT(outcome.block.size(), 4u * 64000u);
    // The records are written into the planned block as they are made: the search for earlier
    // names never looks into it, and it is neither grown nor copied.
    test::expectRecordsWrittenIntoThePlannedBlock(log.count(SystemCall::GlobalLock),
                                                  log.count(SystemCall::GlobalAlloc) + log.count(SystemCall::GlobalReAlloc));

    const std::vector<Record> records = recordsOf(outcome.block);
    ASSERT_EQ(records.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        const Record& record = records[static_cast<size_t>(i)];
        EXPECT_EQ(record.name, "s" + std::to_string(i));
        EXPECT_EQ(record.bytes.i16(rec::kLeftIndent), i * 20);
        // 0x40000000 is what the field holds when no rule gives the selector a colour.
        EXPECT_EQ(record.bytes.u32(rec::kTextColor), i == 0 ? 0xFFu : 0x40000000u);
        // The name takes two bytes a character and two for its closing zero; the 20 are the
        // margin's item. Record 0 has the same form, so its colour lives in the fixed part and
        // adds no item. The check is fatal because the next line reads back from the end.
        ASSERT_EQ(record.bytes.size(), rec::kFixedSize + record.name.size() * 2 + 2 + 20);
        EXPECT_EQ(record.bytes.i32(record.bytes.size() - 4), i * 20);
    }
}

// A converted sheet's text is a block the list's block may take over: the list is always the
// one its 8-bit form gives, byte for byte, whether it is written over the bytes the text held
// or in a block of its own; a list no longer than its text is written in the text's block,
// which is then the only one made.
TEST_P(ImportHostTest, AConvertedSheetGivesTheListOfItsEightBitFormWhereverItIsWritten) {
    struct Case {
        int rules;
        size_t comment;  // bytes of comment before each rule
    };
    // In the first three cases a rule of some 45 bytes makes a record of about 300, so the list
    // outgrows its text. The last puts 1000 bytes of comment before each rule, and there the list
    // is the shorter one.
    for (const Case c : {Case{3, 0}, Case{1200, 0}, Case{20000, 0}, Case{1200, 1000}}) {
        SCOPED_TRACE(std::to_string(c.rules) + " rules after comments of " + std::to_string(c.comment));
        // The accented letter is two bytes in UTF-8 and the single byte E9 in the 8-bit form. It
        // stands in a comment, so the resulting lists can be equal.
        std::string utf8 = "\xEF\xBB\xBF/* caf\xC3\xA9 */\n", eightBit = "/* caf\xE9 */\n";
        for (int i = 0; i < c.rules; ++i) {
            // Each rule has a selector of its own and so a record of its own. The remainder keeps
            // margins at 96pt or less, and 100000 plus at most 899999 stays at six digits, which
            // are valid as a hex colour.
            const std::string rule = "/*" + std::string(c.comment, '-') + "*/ s" + std::to_string(i) +
                                     " { margin-left: " + std::to_string(i % 97) + "pt; color: #" +
                                     std::to_string(100000 + i % 900000) + " }\n";
            utf8 += rule;
            eightBit += rule;
        }
        // The 8-bit import runs before the log exists, so its calls are not counted with those of
        // the converted one.
        const Outcome expected = import(eightBit);
        ASSERT_EQ(expected.code, 0);
        SystemCallLog log(module);
        ASSERT_TRUE(log.hooked());
        const Outcome converted = import(utf8);
        ASSERT_EQ(converted.code, 0);
        EXPECT_EQ(converted.block, expected.block);
        if (c.comment != 0) {
            ASSERT_LT(converted.block.size(), eightBit.size());
            // The text's block and its cut to the list; a lock for the text, the records and the header.
            EXPECT_EQ(log.count(SystemCall::GlobalAlloc) + log.count(SystemCall::GlobalReAlloc), 2);
            EXPECT_EQ(log.count(SystemCall::GlobalLock), 3);
        }
    }
}

// The first item of a record after its name.
ByteView firstItem(const Record& record) {
    // For p this is 274 + 4 = 278. The view runs to the end of the record, so with several items
    // it holds the later ones as well.
    const size_t at = rec::kName + record.bytes.u16(rec::kNameSize);
    return record.bytes.sub(at, record.bytes.size() - at);
}

TEST_P(ImportHostTest, ValuesKeepTheirSignAndWidth) {
    struct Expected {
        // Counted from the start of the record, or from its first item when inItem is set.
        size_t offset;
        int width;  // 2 signed, 4 signed; items are read from the first item
        int64_t value;
    };
    // A point is 20 units: -18pt gives -360. 2000pt is 40000, too much for 16 bits, so the fixed
    // field stops at 32767 while the item keeps the full value. Ems are stored in hundredths,
    // -1.5em as -150. A fixed font size is negative, 12pt as -240. A 14pt line height is 280, or
    // 0x118, with the top bit set.
    const struct {
        const char* css;
        bool inItem;
        Expected expected;
    } cases[] = {
        {"p { text-indent: -18pt }", false, {rec::kFirstLineIndent, 2, -360}},
        {"p { margin-top: -6pt }", false, {rec::kSpaceBefore, 2, -120}},
        {"p { margin-top: -6pt }", true, {16, 4, -120}},
        {"p { margin-left: 2000pt }", false, {rec::kLeftIndent, 2, 32767}},
        {"p { margin-left: 2000pt }", true, {16, 4, 40000}},
        {"p { font-size: 12pt }", false, {rec::kFontSize, 2, -240}},
        {"p { font-size: xx-small }", false, {rec::kFontSize, 2, -127}},
        {"p { font-size: -1.5em }", true, {16, 4, -150}},
        {"p { z-index: -3 }", true, {16, 4, -3}},
        {"p { opacity: 0.5 }", true, {16, 1, 128}},
        {"p { line-height: 14pt }", false, {rec::kLineSpacing, 2, static_cast<int16_t>(0x8118)}},
        {"p { list-style-type: disc }", false, {rec::kListParam7, 2, -1}},
        {"p { width: 2.5em }", true, {16, 4, 250}},
        {"p { color: rgba(0, 0, 255, 0.5) }", true, {16, 1, 128}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.css);
        const Outcome outcome = import(std::string(c.css));
        ASSERT_EQ(outcome.code, 0);
        const std::vector<Record> records = recordsOf(outcome.block);
        ASSERT_EQ(records.size(), 1u);
        const ByteView where = c.inItem ? firstItem(records[0]) : records[0].bytes;
        // Width 1 is read unsigned, so an opacity of 0.5 is 128 and not -128; the two wider reads
        // keep the sign.
        const int64_t got = c.expected.width == 1   ? where.u8(c.expected.offset)
                            : c.expected.width == 2 ? where.i16(c.expected.offset)
                                                    : where.i32(c.expected.offset);
        EXPECT_EQ(got, c.expected.value);
    }
}

TEST_P(ImportHostTest, TableFormatOfACellWithZeroPaddingsAndAColouredBorder) {
    const Outcome outcome = import(std::string("td { padding: 0; border-left: 2px solid red; vertical-align: middle }"));
    ASSERT_EQ(outcome.code, 0);
    const std::vector<Record> records = recordsOf(outcome.block);
    ASSERT_EQ(records.size(), 1u);
    const ByteView item = firstItem(records[0]);
    // Fatal, because the reads below and the slice of 84 bytes from 16 need the item to be this
    // long.
    ASSERT_GE(item.size(), 100u);
    EXPECT_EQ(item.u32(0), 100u);
    EXPECT_EQ(item.u32(4), 1u);
    EXPECT_EQ(item.u32(8), 19u);
    // The item's 100 bytes are 16 ahead of the payload and these 84. Fields not set below must be
    // zero.
    Bytes expected(84, 0);
    const ByteSpan format(expected.data(), expected.size());
    // 2px is 1.5pt at 96 pixels to the inch, 30 twentieths.
    format.putU16(0, 30);             // left border width
    format.putU32(16, 0x50000000);    // no background
    format.putU8(20, 1);              // middle
    format.putU32(32, 0xFF);          // left border colour
    format.putU32(80, 0x1 | 0xF0 | 0x100 | 0x2000);
    const ByteView payload = item.sub(16, 84);
    EXPECT_EQ(Bytes(payload.data(), payload.data() + payload.size()), expected);
}

TEST_P(ImportHostTest, ImportsOnSeveralThreadsMatchTheSequentialOnes) {
    std::vector<std::string> sheets;
    for (int k = 0; k < 6; ++k) {
        std::string css = kSheet;
        // The names with r differ from sheet to sheet, while s0 to s6 come round again and again
        // and have to be merged. Data leaking from one import into another would therefore change
        // a block.
        for (int i = 0; i < 150; ++i)
            css += "r" + std::to_string(k) + "x" + std::to_string(i) + ", s" + std::to_string(i % 7) +
                   " { margin: " + std::to_string(i) + "pt; font-size: " + std::to_string(8 + k) + "pt }\n";
        sheets.push_back(css);
    }
    std::vector<Bytes> expected;
    for (const std::string& css : sheets) {
        const Outcome outcome = import(css);
        ASSERT_EQ(outcome.code, 0);
        expected.push_back(outcome.block);
    }
    // The workers just count; the check itself runs on the main thread after the joins.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // t is copied because the loop goes on changing it. The rest is held by reference, which
        // works because the threads are joined before these locals go away.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                // In round 0 the six threads take six different sheets, and each then moves on by
                // one: thread 5 takes 5, 0, 1 and so on. Ten rounds bring every thread past every
                // sheet.
                const size_t which = static_cast<size_t>(t + round) % sheets.size();
                HGLOBAL styles = nullptr;
                if (filter.qvImport(0, 0, sheets[which].c_str(), &styles, 0, 0) != 0 || styles == nullptr) {
                    ++mismatches;
                    continue;
                }
                if (GlobalBlock::blockBytes(styles) != expected[which]) ++mismatches;
                GlobalFree(styles);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace cssfilter::host
