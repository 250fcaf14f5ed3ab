// The import from end to end through QV_Import: the whole block of a small sheet byte for
// byte, the three text encodings, the refusals, record names and duplicates, a list larger
// than the record buffer, and imports on several threads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../support/block_growth.h"
#include "common/bytes.h"
#include "filter/exports.h"
#ifndef _WIN32
#include "platform/native_host.h"
#endif
#include "hostformat/style_records.h"
#include "import/import_internal.h"
#include "record_expectations.h"
#include "style_list_decoding.h"

namespace cssfilter::test {
namespace {

namespace rec = hostformat::rec;

// Runs whole style sheets through the import and compares the resulting block, either byte for
// byte or after decodeStyleList has split it into records. Most tests go through importCss or
// importHostText; two name tests instead build a CssImporter and an ImportState and call
// convertName and then beginRecord, an order they depend on because the record takes its name from
// the state. A record still open has to be dropped before the next begins in its place. The last
// test repeats imports on several threads and compares them with blocks made beforehand on one.
std::string byteDiff(const Bytes& expected, const Bytes& actual) {
    std::string out;
    // Runs to the longer of the two lengths, so that bytes missing from or added to the end of a
    // block are listed too.
    for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
        // Past the end of a block the value is -1, which no byte can equal, so a difference in
        // length shows up even where the extra bytes are zero.
        const int e = i < expected.size() ? expected[i] : -1, a = i < actual.size() ? actual[i] : -1;
        if (e != a) out += "\n  byte " + std::to_string(i) + ": expected " + std::to_string(e) + ", got " + std::to_string(a);
    }
    return out;
}

// The offsets are plain numbers rather than the rec constants, so a constant that moved would make
// this test fail instead of shifting the expectation along with the code.
TEST(ImportBlock, OneRuleForPWithColourAndLeftMarginGivesTheWholeBlockByteForByte) {
    const ImportOutcome outcome = importCss("p { color: red; margin-left: 1cm }");
    ASSERT_EQ(outcome.code, 0u);

    // 310 bytes are the 12 of the header and one record of 298: a fixed part of 274, the name p
    // with its NUL in 4, and one item of 20. Whatever is not written below is expected to be zero.
    Bytes expected(310, 0);
    // A view onto expected, not a copy: the writes below land in the vector that is compared at
    // the end, so it must not be resized in between.
    const ByteSpan out(expected.data(), expected.size());
    out.putU32(0, 310);  // blockSize
    out.putU32(4, 12);   // firstRecordOffset
    out.putU32(8, 1);    // recordCount
    const size_t r = 12;
    out.putU32(r + 0, 298);        // recordSize
    out.putU16(r + 4, 1);          // styleKind: paragraph
    out.putU32(r + 142, 0xFF);     // textColor red
    out.putU32(r + 146, 0x50000000);  // backColor not set
    out.putU16(r + 150, 0x0020);   // widow and orphan control of 2 lines
    // 1cm is 1440 / 2.54 = 566.9 twips; the fraction is cut off, not rounded. The item at the end
    // of the record carries the same 566.
    out.putU16(r + 152, 566);      // leftIndent: 1cm
    out.putU16(r + 214, 1);        // listParam1
    // Counts bytes, not characters, and includes the NUL: two UTF-16 units make 4.
    out.putU16(r + 246, 4);        // nameSize
    out.putU32(r + 248, 0x80);     // charFlags: text colour
    // The bit 0x2 stands for the left margin; the other two accompany it whenever a margin is
    // present.
    out.putU32(r + 252, 0x100000 + 0x1000 + 0x2);
    out.putU16(r + 274, 'p');      // the name and its NUL
    out.putU32(r + 278, 20);       // left-margin item
    out.putU32(r + 282, 4);
    out.putU32(r + 286, 4);
    out.putU32(r + 290, 3);
    // The last four bytes: 12 + 294 + 4 comes to 310, the end of the block.
    out.putU32(r + 294, 566);
    EXPECT_EQ(outcome.block, expected) << byteDiff(expected, outcome.block);
}

// A sheet that touches every group, with a letter from the upper half of the code page.
const std::string kLatin1Sheet =
    "/* mixed */\r\nh1, h2 { font-family: Caf\xE9, serif; font-size: 12pt; text-align: center }\r\n"
    "td { display: table-cell; padding: 2pt; border-left: 1px solid red }\r\n"
    "ul li { list-style-type: square; margin: 1pt 2pt; z-index: 3 }\r\n";

// Puts the three-byte mark in front and recodes each byte as the code point of the same number.
// That holds for Latin-1 only: a code page byte such as 0x80, which stands for U+20AC, would come
// out as a different character. The sheet used here has 0xE9 as its single upper byte.
std::string utf8Of(std::string_view latin1) {
    std::string out = "\xEF\xBB\xBF";
    for (char c : latin1) {
        // Needed for the comparison below: as a signed char 0xE9 is negative and would pass for
        // ASCII.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            out.push_back(c);
        } else {
            // Two bytes are enough up to 0xFF: 0xE9 gives 0xC0 | 3 = 0xC3 here and 0x80 | 0x29 =
            // 0xA9 next.
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

TEST(ImportBlock, TheSameSheetInEveryEncodingGivesTheSameBlock) {
    // The 8-bit import is checked on its own first, because it then serves as the expected block
    // for the other encodings; four wrong blocks that agree would otherwise pass.
    const ImportOutcome eightBit = importCss(kLatin1Sheet);
    ASSERT_EQ(eightBit.code, 0u);
    const DecodedList list = decodeStyleList(eightBit.block);
    // h1, h2, td and "ul li": the list of two selectors gives two records.
    ASSERT_EQ(list.recordCount, 4u);
    const DecodedRecord* h1 = list.find("h1");
    ASSERT_NE(h1, nullptr);
    // The accented letter is the fourth of the face name, so it lies 3 bytes into the 8-bit field
    // and 3 * 2 = 6 bytes into the UTF-16 one.
    EXPECT_EQ(h1->fixed().u8(rec::kFontName + 3), 0xE9);
    EXPECT_EQ(h1->fixed().u16(rec::kFontNameW + 6), 0x00E9);

    // These buffers are named locals because the table below stores bare pointers into them; a
    // temporary would be gone before the import reads it.
    const Bytes little = utf16WithMark(kLatin1Sheet, false);
    const Bytes big = utf16WithMark(kLatin1Sheet, true);
    const std::string utf8 = utf8Of(kLatin1Sheet);
    const struct {
        const char* what;
        const void* text;
    } encodings[] = {
        {"UTF-16 little-endian", little.data()},
        {"UTF-16 big-endian", big.data()},
        {"UTF-8 with its mark", utf8.c_str()},
    };
    for (const auto& encoding : encodings) {
        SCOPED_TRACE(encoding.what);
        const ImportOutcome outcome = importHostText(encoding.text);
        ASSERT_EQ(outcome.code, 0u);
        EXPECT_EQ(outcome.block, eightBit.block) << byteDiff(eightBit.block, outcome.block);
    }
}

// A refusal depends on whether a rule is left once comments, markers and at-rules are gone. The
// HTML texts contain a well-formed p rule and are refused all the same, and the p rule nested in
// @media does not count. An empty text differs by form: code 1 for 8-bit, code 9 for UTF-16 with
// only a mark before its NUL.
TEST(ImportBlock, TextsThatAreNoStyleSheetAreRefused) {
    // The byte order mark followed by a two-byte NUL, so the text has a recognisable encoding but
    // no characters.
    const Bytes emptyLittle = {0xFF, 0xFE, 0x00, 0x00};
    const Bytes emptyBig = {0xFE, 0xFF, 0x00, 0x00};
    const Bytes commentsLittle = utf16WithMark("/* a */ /* b */", false);
    const std::string html = "<HTML><body>p { color: red }</body></html>";
    const std::string doctype = "<!doctype html><style>p { color: red }</style>";
    const std::string comments = "/* one */\r\n/* two */  ";
    const std::string markersOnly = "<!-- -->";
    const std::string blank = " \t\r\n ";
    const std::string atRulesOnly = "@import url(x.css); @media print { p { color: red } }";
    const std::string nothing;
    const struct {
        const char* what;
        const void* text;
        unsigned code;
    } cases[] = {
        {"an HTML document", html.c_str(), 9},
        {"a document type", doctype.c_str(), 9},
        {"comments only", comments.c_str(), 9},
        {"comment markers only", markersOnly.c_str(), 9},
        {"white space only", blank.c_str(), 9},
        {"at-rules only", atRulesOnly.c_str(), 9},
        {"an empty UTF-16 little-endian text", emptyLittle.data(), 9},
        {"an empty UTF-16 big-endian text", emptyBig.data(), 9},
        {"UTF-16 comments only", commentsLittle.data(), 9},
        {"an empty 8-bit text", nothing.c_str(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ImportOutcome outcome = importHostText(c.text);
        EXPECT_EQ(outcome.code, c.code);
    }
}

// Keeps the order of the records in the block, so comparing the result checks document order as
// well as the set of names.
std::vector<std::string> namesOf(const DecodedList& list) {
    std::vector<std::string> names;
    for (const DecodedRecord& record : list.records) names.push_back(record.narrowName());
    return names;
}

// Names are compared by exact case, and white space is settled first: "ul  >  li" becomes "ul>li",
// and a line break between two names becomes one space. A rule whose declarations were all dropped
// still gives its record, whereas at-rules give none.
TEST(ImportNames, EverySelectorNameGivesOneRecordInDocumentOrderAndRepeatsAddNone) {
    const struct {
        const char* what;
        const char* css;
        std::vector<std::string> names;
    } cases[] = {
        {"a list of two selectors", "h1, h2 { color: red }", {"h1", "h2"}},
        {"a second rule for the same name", "p { color: red } p { font-size: 12pt }", {"p"}},
        {"names differing in letter case", "P { color: red } p { color: blue }", {"P", "p"}},
        {"a repeat inside one list", "p, em, p { color: red }", {"p", "em"}},
        {"a repeat in a later list", "a { color: red } b, a, c { color: blue }", {"a", "b", "c"}},
        {"class, id and wildcard names", "p.note, .note, #top, * { color: red } .note { color: blue }",
         {"p.note", ".note", "#top", "*"}},
        {"combinators", "ul  >  li, div p { color: red }", {"ul>li", "div p"}},
        {"a rule whose declarations were all dropped", "p { foo: bar } h1 { color: red }", {"p", "h1"}},
        {"an at-rule with nested rules is skipped whole, the next rule keeps its name",
         "@media print { h1 { color: red } h2 { color: red } } p { color: blue }", {"p"}},
        {"at-rule statements and page rules", "@charset \"x\"; @page { margin: 1in } p { color: blue }", {"p"}},
        {"selectors on two lines", "ul\r\nli,\r\nh1\r\n{ color: blue }", {"ul li", "h1"}},
        {"UTF-8 with its mark: the mark is no part of the first name", "\xEF\xBB\xBFp { color: red }", {"p"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ImportOutcome outcome = importCss(c.css);
        ASSERT_EQ(outcome.code, 0u);
        const DecodedList list = decodeStyleList(outcome.block);
        // The count in the header and the records actually decoded are checked separately, since
        // either could be wrong while the other is right.
        EXPECT_EQ(list.recordCount, c.names.size());
        EXPECT_EQ(namesOf(list), c.names);
    }
}

// Names whose units are not their bytes (the code page's 0x80 is U+20AC) start the search for
// duplicates part way through the sheet: the names before them must count as well.
TEST(ImportNames, NamesThatAreNotTheirBytesWidenedAmongNamesThatAre) {
    // In the first case a and b are plain, while the repeated name with 0x80 is stored as U+20AC.
    // The later list "b, a, p" must then find both a, recorded before the search began, and the
    // converted name, and add b alone.
    const struct {
        const char* what;
        const char* css;
        std::vector<std::u16string> names;
    } cases[] = {
        {"after widened names, repeated",
         "a { color: red } p\x80 { color: red } b, a, p\x80 { color: blue } c { color: red }",
         {u"a", u"p\u20AC", u"b", u"c"}},
        {"first", "\x80 { color: red } a { color: red } a, \x80, b { color: blue }", {u"\u20AC", u"a", u"b"}},
        {"Latin-1 letters are their bytes widened", "\xE9 { color: red } \xC9, \xE9 { color: blue }",
         {u"\u00E9", u"\u00C9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ImportOutcome outcome = importCss(c.css);
        ASSERT_EQ(outcome.code, 0u);
        const DecodedList list = decodeStyleList(outcome.block);
        // Stops the test before the loop below could index past the decoded records.
        ASSERT_EQ(list.records.size(), c.names.size());
        // Compares the UTF-16 name rather than the narrow one, since the difference between byte
        // 0x80 and unit U+20AC is the point of these cases.
        for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(list.records[i].name, c.names[i]) << "record " << i;
    }
}

TEST(ImportNames, TheFirstRecordOfANameCarriesTheDeclarationsOfEveryRuleNamingIt) {
    namespace item = hostformat::item;
    // In the first case the two p rules are merged across the h1 rule: the flags 0x82 join 0x80
    // for the colour with 0x2 for the size, and 0xFF10 is -240, or 12pt. Where all declarations
    // are dropped the frame is Bare, as no property was there to map.
    const RecordCase cases[] = {
        {"both rules reach p", "p { color: red } h1 { color: blue } p { font-size: 12pt }", "p", Frame::Mapped,
         {u32At(rec::kTextColor, 0xFF), u16At(rec::kFontSize, 0xFF10), u32At(rec::kCharFlags, 0x82)}, {}},
        {"the last declaration wins", "p { color: red } p { color: #00ff00 }", "p", Frame::Mapped,
         {u32At(rec::kTextColor, 0x00FF00), u32At(rec::kCharFlags, 0x80)}, {}},
        {"P does not reach p", "P { color: red } p { font-weight: bold }", "p", Frame::Mapped,
         {u16At(rec::kFontWeight, 700), u32At(rec::kCharFlags, 0x4)}, {}},
        {"declarations all dropped: frame and name only", "p { foo: bar; margin-top: auto }", "p", Frame::Bare, {}, {}},
        {"a name from a list shares the rule", "h1, h2 { color: red }", "h2", Frame::Mapped,
         {u32At(rec::kTextColor, 0xFF), u32At(rec::kCharFlags, 0x80)}, {}},
    };
    for (const RecordCase& c : cases) runRecordCase(c);
}

// A sheet of `count` rules s0, s1, ... whose left margins count up in points, then a second
// rule for s0 and a rule for S0.
std::string numberedSheet(int count) {
    std::string css;
    for (int i = 0; i < count; ++i) css += "s" + std::to_string(i) + " { margin-left: " + std::to_string(i) + "pt }\n";
    // The second s0 rule adds a colour to the first record but no record of its own; S0 differs in
    // case and adds one. The sheet therefore yields count + 1 records.
    css += "s0 { color: red }\nS0 { color: blue }\n";
    return css;
}

TEST(ImportNames, RecordsBeyondTheRecordBufferStayWholeAndInOrderAndEarlyNamesStayKnown) {
    // Margins rise by 20 twips a rule, so the last is 1499 * 20 = 29980 and still fits the signed
    // 16-bit indent. From 1639 rules up, the largest would pass 32767 once the index reaches 1639,
    // and the exact comparison below would no longer hold.
    constexpr int kCount = 1500;
    const std::string css = numberedSheet(kCount);
#ifndef _WIN32
    // The records are written into the planned block as they are made: the search for earlier
    // names never looks into it, and it is neither grown nor copied.
    platform::resetFaults();
    HGLOBAL styles = nullptr;
    // The call counts are read straight after this one import; the second import further down
    // would add its own calls to them.
    ASSERT_EQ(QV_Import(0, 0, css.c_str(), &styles, 0, 0), 0);
    test::expectRecordsWrittenIntoThePlannedBlock(
        platform::callCount(platform::FaultPoint::GlobalLock),
        platform::callCount(platform::FaultPoint::GlobalAlloc) + platform::callCount(platform::FaultPoint::GlobalReAlloc));
    GlobalFree(styles);
#endif
    const ImportOutcome outcome = importCss(css);
    ASSERT_EQ(outcome.code, 0u);
    // Makes sure the sheet is large enough for the test to mean anything: records of about 300
    // bytes times 1500 come to some 457,000, well over the 192,000 asked for.
    ASSERT_GT(outcome.block.size(), 3u * 64000u);
    const DecodedList list = decodeStyleList(outcome.block);
    EXPECT_EQ(list.blockSize, outcome.block.size());
    ASSERT_EQ(list.recordCount, static_cast<uint32_t>(kCount + 1));
    ASSERT_EQ(list.records.size(), static_cast<size_t>(kCount + 1));
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        const DecodedRecord& record = list.records[static_cast<size_t>(i)];
        const std::string name = "s" + std::to_string(i);
        ASSERT_EQ(record.narrowName(), name);
        const ByteView fixed = record.fixed();
        // For s10 this is 274 + 2 * 4 + 20 = 302: the fixed part, three letters and a NUL of two
        // bytes each, and the one margin item.
        EXPECT_EQ(fixed.u32(rec::kRecordSize), rec::kFixedSize + 2 * (name.size() + 1) + 20);
        EXPECT_EQ(fixed.i16(rec::kLeftIndent), i * 20);
        // Only s0 is red, through a rule that comes after all the others. Its record was finished
        // long before in document order, so this shows that early names are still found at the end
        // of the sheet.
        EXPECT_EQ(fixed.u32(rec::kTextColor), i == 0 ? 0xFFu : 0x40000000u);
        ASSERT_EQ(record.items.size(), 1u);
        EXPECT_EQ(record.items[0].itemType, 4u);
        EXPECT_EQ(record.items[0].i32(), i * 20);
    }
    const DecodedRecord& last = list.records.back();
    EXPECT_EQ(last.narrowName(), "S0");
    // Blue sits in the high byte of the three. S0 comes last because its name first appears in the
    // last rule.
    EXPECT_EQ(last.fixed().u32(rec::kTextColor), 0xFF0000u);
}

TEST(ImportNames, ANameTooLongForTheHostsSizeFieldIsLeftOutAndTheRestImports) {
    // The size field has 16 bits and counts bytes, so 65534 is the largest even value it can hold;
    // one more letter would wrap it to 0.
    const std::string longest(32766, 'a');    // 32767 units with the NUL: nameSize 65534
    const std::string tooLong(32767, 'b');    // 32768 units would need nameSize 65536
    // The overlong name appears twice, once with a usable declaration and once with a dropped one.
    // Neither may leave a record, and p between them must still import.
    const ImportOutcome outcome =
        importCss(longest + " { color: red } " + tooLong + " { color: red } p { color: blue } " + tooLong + " { x: y }");
    ASSERT_EQ(outcome.code, 0u);
    const DecodedList list = decodeStyleList(outcome.block);
    ASSERT_EQ(list.records.size(), 2u);
    EXPECT_EQ(list.records[0].name.size(), longest.size());
    EXPECT_EQ(list.records[0].fixed().u16(rec::kNameSize), 65534);
    EXPECT_EQ(list.records[1].narrowName(), "p");
}

// Names of ASCII bytes are widened without the system's conversion; every name must come
// out as that conversion gives it, with the same verdict on whether it is its bytes widened
// and whether the host's size field holds it.
TEST(ImportNames, EveryNameIsTheSystemsConversionOfItsBytesWhicheverWayItIsConverted) {
    const std::string longest(32766, 'a');
    const std::string tooLong(32767, 'b');
    // An embedded NUL ends the system's conversion early, so "a, NUL, b" becomes just a and its
    // NUL. The literal with 0xE9 in front is split in two because the b after it is a hex digit
    // and would be read as part of the escape.
    std::vector<std::string> cases = {
        "p", "div.x1 > span", "*", std::string("\x01\x7F", 2), longest, tooLong, longest + "\xE9",
        "a\xE9", "\xC9t\xE9", "p\x80", "\x80", "\x9F\x81", std::string("a\0b", 3), std::string("\0", 1),
        // Names read eight bytes a step and widened four a step: the odd byte in a step or after the last.
        "abcdefg\xE9", "\xE9" "bcdefgh", "abcdefgh\x80", "abcdefghijklmno\xFF", std::string("abcdefghijk\0mnop", 16),
        std::string("abcdefgh\0", 9), "abcdefghijklmnopq", "abc", "\x7F\x01\x7F\x01\x7F\x01\x7F\x01\x7F",
    };
    // Every length across the sixteen-, eight- and four-byte steps, all ASCII, then with a
    // byte that is no ASCII, or a NUL, at each place.
    for (size_t length = 0; length <= 50; ++length) {
        std::string ascii;
        // Stays within the printable ASCII range 0x21 to 0x7E, and as 7 and 94 share no factor,
        // the letters of one name are all different. A unit written to the wrong place therefore
        // cannot go unnoticed.
        for (size_t i = 0; i < length; ++i) ascii += static_cast<char>(0x21 + (i * 7) % 0x5E);
        if (length != 0) cases.push_back(ascii);
        for (size_t at = 0; at < length; ++at) {
            // One byte for each verdict: 0x80 becomes U+20AC and is not its byte widened, 0xE9
            // becomes U+00E9 and is, and a NUL cuts the name short.
            for (const char odd : {'\x80', '\xE9', '\0'}) {
                std::string text = ascii;
                text[at] = odd;
                cases.push_back(text);
            }
        }
    }
    HGLOBAL styles = nullptr;
    CssImporter importer(0, 0, "p{}", &styles, 0, 0);
    // One state serves all the cases, so whatever convertName leaves from a long or refused name
    // must not show in the next.
    importing::ImportState state(importer, nullptr);
    for (const std::string& text : cases) {
        SCOPED_TRACE(::testing::Message() << "a name of " << text.size() << " bytes from "
                                          << static_cast<int>(static_cast<unsigned char>(text[0])));
        // What the system's conversion gives the NUL-terminated text.
        const int units = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
        // The length argument of -1 makes the count include the terminating NUL, so a successful
        // conversion gives at least 1.
        ASSERT_GT(units, 0);
        WideString wide(static_cast<size_t>(units), WCHAR{0});
        ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), units), units);
        const std::u16string expected(wide.begin(), wide.end());
        // The extra 1 is the NUL. An embedded NUL makes the converted text shorter than this, so
        // such a name does not count as widened even though its first letters match.
        bool widened = expected.size() == text.size() + 1;
        for (size_t i = 0; widened && i < text.size(); ++i)
            widened = expected[i] == static_cast<unsigned char>(text[i]);

        const bool held = importing::convertName(state, text);
        // 32767 units with the NUL make 65534 bytes, the most the size field can state.
        ASSERT_EQ(held, expected.size() <= 32767);
        EXPECT_EQ(state.selectorText, text);
        // For a refused name only the verdict and the stored text are checked; no record is begun
        // for it.
        if (!held) continue;
        EXPECT_EQ(state.nameWidened, widened);
        EXPECT_EQ(state.nameSize, 2 * expected.size());
        // The record takes the name's little-endian bytes, written from the text or from its units.
        importer.dropOpenRecord();
        importing::beginRecord(state);
        const ByteSpan record = importer.openRecord();
        ASSERT_EQ(record.size(), rec::kFixedSize + 2 * expected.size());
        EXPECT_EQ(record.view().u16(rec::kNameSize), 2 * expected.size());
        // Includes the final NUL, which is part of the name in the record.
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(record.view().u16(rec::kFixedSize + 2 * i), expected[i]) << "unit " << i;
        }
        EXPECT_TRUE(importing::nameUnits(state) == expected);
    }
}

// A record begun where old bytes lie (a record dropped and made again) has its fixed part
// zeroed but for the fields set at the start, then its name, whatever the name's length.
TEST(ImportNames, ARecordBegunOverOldBytesHasOnlyItsStartingFieldsAndItsName) {
    HGLOBAL styles = nullptr;
    CssImporter importer(0, 0, "p{}", &styles, 0, 0);
    importing::ImportState state(importer, nullptr);
    std::vector<std::string> names;
    // Walks through short names one length at a time, so that the end of a name falls at different
    // places within the steps in which it is written.
    for (size_t length = 1; length <= 40; ++length) names.push_back(std::string(length, static_cast<char>('a' + length % 26)));
    names.push_back(std::string(300, 'x'));
    names.push_back("a\xE9");
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        // Opens a record only to dirty its memory. The fill reaches 1000 bytes past the fixed
        // part, while the longest name here takes 2 * 301 = 602, so there are old bytes beyond the
        // end of each record to check.
        importer.beginRecord();
        uint8_t* const old = importer.extendRecord(rec::kFixedSize + 1000);
        std::memset(old, 0xEE, rec::kFixedSize + 1000);
        importer.dropOpenRecord();
        ASSERT_TRUE(importing::convertName(state, name));
        importing::beginRecord(state);
        const ByteSpan record = importer.openRecord();
        // The rest of the test depends on this: were the new record elsewhere, its zeros would say
        // nothing about clearing old bytes.
        ASSERT_EQ(record.data(), old);
        const std::u16string& units = importing::nameUnits(state);
        ASSERT_EQ(record.size(), rec::kFixedSize + 2 * units.size());
        // Skips the two colours, which start out as their unset marks, and the name size; the
        // other bytes of the fixed part must have been cleared of 0xEE.
        for (size_t at = 0; at < rec::kFixedSize; ++at) {
            const bool set = (at >= rec::kTextColor && at < rec::kTextColor + 4) ||
                             (at >= rec::kBackColor && at < rec::kBackColor + 4) ||
                             (at >= rec::kNameSize && at < rec::kNameSize + 2);
            if (!set) {
                ASSERT_EQ(record.data()[at], 0) << "byte " << at;
            }
        }
        EXPECT_EQ(record.view().u32(rec::kTextColor), rec::kTextColorUnset);
        EXPECT_EQ(record.view().u32(rec::kBackColor), rec::kBackColorUnset);
        EXPECT_EQ(record.view().u16(rec::kNameSize), 2 * units.size());
        for (size_t i = 0; i < units.size(); ++i) ASSERT_EQ(record.view().u16(rec::kFixedSize + 2 * i), units[i]) << i;
        // Nothing past the record was written.
        EXPECT_EQ(old[record.size()], 0xEE);
        importer.dropOpenRecord();
    }
}

TEST(ImportThreads, ImportsSideBySideGiveWhatEachGivesAlone) {
    const std::vector<std::string> sheets = {
        kLatin1Sheet,
        numberedSheet(300),
        "@media screen { h1 { color: red } } p { margin: 0; padding: 1pt }",
        "td { vertical-align: middle; border: 2px double #00f } a:hover { text-decoration: underline }",
        "li { list-style-type: lower-roman; text-indent: -18pt; line-height: 1.5em }",
        "h1 { font: italic bold 12pt/14pt Georgia, serif; color: rgba(1, 2, 3, 0.5) }",
    };
    std::vector<Bytes> alone;
    // Runs before any thread starts, so these blocks come from imports that had nothing beside
    // them.
    for (const std::string& sheet : sheets) {
        const ImportOutcome outcome = importCss(sheet);
        ASSERT_EQ(outcome.code, 0u);
        alone.push_back(outcome.block);
    }

    constexpr int kRounds = 25;
    // Has its final size before the threads start. Each thread appends to its own element only, so
    // the outer vector never moves and no lock is needed.
    std::vector<std::vector<Bytes>> together(sheets.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; t < sheets.size(); ++t) {
        // The index is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                HGLOBAL styles = nullptr;
                // Shifts the sheet by one each round: thread 2 in round 5 takes sheet (2 + 5) % 6
                // = 1. In 25 rounds each thread goes through all six at least four times.
                const std::string& sheet = sheets[(t + static_cast<size_t>(round)) % sheets.size()];
                if (QV_Import(0, 0, sheet.c_str(), &styles, 0, 0) != 0 || styles == nullptr) {
                    // A failed import still takes its place in the list, as an empty block, so
                    // that later rounds keep their index and the failure is reported in the
                    // comparison after the join.
                    together[t].push_back({});
                    continue;
                }
                const auto* p = static_cast<const uint8_t*>(GlobalLock(styles));
                // Copies the bytes while the handle is locked; it is unlocked and freed right
                // after.
                together[t].emplace_back(p, p + GlobalSize(styles));
                GlobalUnlock(styles);
                GlobalFree(styles);
            }
        });
    }
    // The results may be read only once all the threads have ended.
    for (std::thread& thread : threads) thread.join();
    for (size_t t = 0; t < sheets.size(); ++t) {
        ASSERT_EQ(together[t].size(), static_cast<size_t>(kRounds));
        for (int round = 0; round < kRounds; ++round)
            EXPECT_EQ(together[t][static_cast<size_t>(round)], alone[(t + static_cast<size_t>(round)) % sheets.size()])
                << "thread " << t << ", round " << round;
    }
}

}  // namespace
}  // namespace cssfilter::test
