// The cssfilter program, run on small files as a user or a script runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../support/style_block_builder.h"
#include "cli_runner.h"
#include "common/bytes.h"
#include "hostformat/block_readers.h"
#include "hostformat/style_records.h"

namespace cssfilter::test {
namespace {

namespace hf = cssfilter::hostformat;
using test::styleListOf;

// ---- Host records for the tests ----

Bytes item16(uint32_t type, uint32_t value) {
    // The zeroed bytes leave the payload type at 0, which the dump shows as "payload none (0)".
    // The size in the item is its full length, so in the em record the next item follows at +296,
    // 16 bytes after +280.
    Bytes b(16, 0);
    const ByteSpan s(b.data(), b.size());
    s.putU32(hf::item::kItemSize, 16);
    s.putU32(hf::item::kItemType, type);
    s.putU32(hf::item::kItemValue, value);
    return b;
}

// An item with a signed 32-bit payload, where the value word carries the unit of the number. With
// kItemMarginTop, kAttrUnitTwips and 240 the dump reads "marginTop (5) = 240 twips (12 pt)", at 20
// twips to the point.
Bytes item20(uint32_t type, uint32_t unit, int32_t payload) {
    Bytes b(20, 0);
    const ByteSpan s(b.data(), b.size());
    s.putU32(hf::item::kItemSize, 20);
    s.putU32(hf::item::kItemType, type);
    s.putU32(hf::item::kItemValue, unit);
    s.putU32(hf::item::kPayloadType, hf::item::kPayloadI32);
    s.putI32(hf::item::kPayload, payload);
    return b;
}

// An item with a single payload byte and no padding after it. It gives the em record an odd
// length, 280 + 16 + 17 = 313 bytes, so readers are also tried on a record that does not end on an
// even boundary.
Bytes item17(uint32_t type, uint8_t payload) {
    Bytes b(17, 0);
    const ByteSpan s(b.data(), b.size());
    s.putU32(hf::item::kItemSize, 17);
    s.putU32(hf::item::kItemType, type);
    s.putU32(hf::item::kPayloadType, hf::item::kPayloadU8);
    s.putU8(hf::item::kPayload, payload);
    return b;
}

// An item that holds a table format where other items hold their payload. The value word names the
// table part, and the payload type stays 0 although bytes follow. `fill` gets a span that begins
// at the format itself, so it uses the hf::table offsets without adding the item's header.
Bytes tablePartItem(uint32_t kind, const std::function<void(const ByteSpan&)>& fill) {
    Bytes b(100, 0);
    const ByteSpan s(b.data(), b.size());
    s.putU32(hf::item::kItemSize, 100);
    s.putU32(hf::item::kItemType, hf::kItemElementKind);
    s.putU32(hf::item::kItemValue, kind);
    const ByteSpan format(b.data() + hf::item::kPayload, hf::table::kSize);
    // The paddings and the background get their default or unset values before `fill` runs, so a
    // caller writes only what it wants to differ. In the h1 record the left padding keeps its
    // default and the dump leaves it out, while the right padding becomes 60 and is shown.
    format.putU16(hf::table::kPaddingLeft, hf::table::kDefaultPaddingLeftRight);
    format.putU16(hf::table::kPaddingRight, hf::table::kDefaultPaddingLeftRight);
    format.putU32(hf::table::kBackColor, hf::rec::kBackColorUnset);
    fill(format);
    return b;
}

// Builds one whole record: the fixed part, the name in UTF-16 with its terminator, then the items
// end to end. The sizes are worked out here from the name and the items, so callers never state
// them, and each item must already carry its own right size.
Bytes makeRecord(std::u16string_view name, uint16_t kind, const std::function<void(const ByteSpan&)>& fill,
                 const std::vector<Bytes>& items) {
    // The size counts the terminating zero unit: "h1" takes 2 * (2 + 1) = 6 bytes and "p" takes 4.
    // The first item starts right after that.
    const size_t nameSize = 2 * (name.size() + 1);
    size_t recordSize = hf::rec::kFixedSize + nameSize;
    for (const Bytes& item : items) recordSize += item.size();
    // Zeroing the fixed part leaves both presence words clear, so a field counts as set only when
    // `fill` also sets its bit.
    std::array<uint8_t, hf::rec::kFixedSize> fixedPart{};
    const ByteSpan fixed(fixedPart.data(), fixedPart.size());
    fixed.putU32(hf::rec::kRecordSize, static_cast<uint32_t>(recordSize));
    // Zero is a real colour, black, so an unset colour needs its own marker and cannot be left to
    // the zero fill.
    fixed.putU32(hf::rec::kTextColor, hf::rec::kTextColorUnset);
    fixed.putU32(hf::rec::kBackColor, hf::rec::kBackColorUnset);
    fixed.putU16(hf::rec::kStyleKind, kind);
    fixed.putU16(hf::rec::kNameSize, static_cast<uint16_t>(nameSize));
    // Running after the defaults lets `fill` replace any of them. It sees only the fixed part, so
    // it cannot reach the name or the items.
    fill(fixed);
    Bytes r(fixedPart.begin(), fixedPart.end());
    // Each unit is written low byte first by hand, so the bytes do not depend on the byte order of
    // the machine running the tests.
    for (char16_t unit : name) {
        r.push_back(static_cast<uint8_t>(unit & 0xFF));
        r.push_back(static_cast<uint8_t>(unit >> 8));
    }
    r.push_back(0);
    r.push_back(0);
    for (const Bytes& item : items) r.insert(r.end(), item.begin(), item.end());
    return r;
}

// Writes the same name into the narrow and the wide font field, one byte and one 16-bit unit per
// character. The name must be ASCII and shorter than both fields, because the terminating zeros
// are the ones already in the zeroed fixed part.
void putFontName(const ByteSpan& fixed, const char* name) {
    for (size_t i = 0; name[i]; ++i) {
        fixed.putU8(hf::rec::kFontName + i, static_cast<uint8_t>(name[i]));
        fixed.putU16(hf::rec::kFontNameW + 2 * i, static_cast<uint8_t>(name[i]));
    }
}

// Three records that touch every kind of field and item the dump shows.
std::vector<Bytes> sampleRecords() {
    // The items of this record fall at +280 and +300 and it ends at 400 bytes, which are the
    // offsets that the dump and JSON tests expect.
    Bytes h1 = makeRecord(
        u"h1", hf::rec::kStyleParagraph,
        [](const ByteSpan& f) {
            // Font heights are stored as negative twips: 24 pt * 20 = 480, written as -480 and
            // shown again as 24 pt.
            f.putI16(hf::rec::kFontSize, -480);
            f.putI16(hf::rec::kFontWeight, 700);
            f.putU8(hf::rec::kUnderlineFlag, 1);  // set, but its presence bit is not
            putFontName(f, "Georgia");
            // Red is in the lowest byte, so 0x00996633 is red 33, green 66, blue 99 and is dumped
            // as #336699.
            f.putU32(hf::rec::kTextColor, 0x00996633);
            f.putU16(hf::rec::kParaFlags, hf::rec::kAlignCenter | hf::rec::kKeepWithNext);
            f.putI16(hf::rec::kSpaceBefore, 240);
            // The rule and the measure share one 16-bit word: the exact flag is combined with 300
            // twips, and the dump takes them apart as "exact 300 twips (15 pt)".
            f.putU16(hf::rec::kLineSpacing, hf::rec::kLineSpacingExact | 300);
            f.putU32(hf::rec::kCharFlags, hf::rec::kCharFontName | hf::rec::kCharFontSize | hf::rec::kCharFontWeight |
                                              hf::rec::kCharTextColor);
            f.putU32(hf::rec::kParaPresence, hf::rec::kParaAlignment | hf::rec::kParaFlagBits |
                                                 hf::rec::kParaSpaceBefore | hf::rec::kParaLineSpacing);
        },
        {item20(hf::kItemMarginTop, hf::kAttrUnitTwips, 240), tablePartItem(hf::kElementTableCell, [](const ByteSpan& t) {
             t.putU16(hf::table::kBorderLeftWidth, 15);
             t.putU16(hf::table::kPaddingRight, 60);
             t.putU32(hf::table::kBackColor, 0x00EEEEEE);
             // Only the three fields written above get a flag. The format's own flag word plays
             // the part for table fields that the presence words play for the record.
             t.putU32(hf::table::kTableFlags,
                      hf::table::kFlagBorderLeftWidth | hf::table::kFlagPaddingRight | hf::table::kFlagBackColor);
         })});
    // A character style with few fields set, which shows that the dump stays silent about the
    // rest. Its two items have different sizes, 16 and 17 bytes.
    Bytes em = makeRecord(
        u"em", hf::rec::kStyleCharacter,
        [](const ByteSpan& f) {
            f.putU8(hf::rec::kItalicFlag, 1);
            f.putU32(hf::rec::kCharFlags, hf::rec::kCharItalic);
        },
        {item16(hf::kItemElementKind, hf::kElementInline), item17(hf::kItemOpacity, 128)});
    // The name holds a quote, a backslash and a letter outside ASCII, so both output forms must
    // escape and encode it. Six units and the terminator take 14 bytes, which puts the items at
    // +288 and +308. Its base is given as 2, the position of "em" counted from 1.
    Bytes odd = makeRecord(
        u"c\"o\\d\u00e9", hf::rec::kStyleCharacter, [](const ByteSpan& f) { f.putI16(hf::rec::kBasedOn, 2); },
        {item20(hf::kItemFontSizeRelative, hf::kAttrUnitEm100, 150), item20(hf::kItemWidth, hf::kAttrUnitPercent, 50)});
    return {h1, em, odd};
}

// ---- Reading the output ----

// The lines of a text with runs of blanks folded to one and the ends trimmed.
std::vector<std::string> foldedLines(const std::string& text) {
    // Folding lets the tests name a field and its value without depending on how the dump aligns
    // its columns.
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::string folded;
        for (char c : line) {
            // A blank is dropped at the start of a line or after another blank, so "  fontSize
            // -480" becomes "fontSize -480". Only spaces are folded: a carriage return stays at
            // the end of its line, which the export test has to allow for.
            if (c == ' ' && (folded.empty() || folded.back() == ' ')) continue;
            folded += c;
        }
        while (!folded.empty() && folded.back() == ' ') folded.pop_back();
        lines.push_back(folded);
    }
    return lines;
}

// The whole folded line must match, so "nameSize 6" is not satisfied by "nameSize 60".
bool hasLine(const std::string& text, const std::string& line) {
    const std::vector<std::string> lines = foldedLines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Matching on the start alone is what lets a test show that a field is absent whatever value it
// might have been given.
int linesStartingWith(const std::string& text, const std::string& start) {
    int n = 0;
    for (const std::string& line : foldedLines(text)) n += line.starts_with(start) ? 1 : 0;
    return n;
}

// The lines of record n (1-based) of a dump.
std::string recordSection(const std::string& dump, int n) {
    // The words after the number keep record 1 from matching record 10. The leading newline ties
    // the match to the start of a line, so a record is found only if some line, such as the
    // summary, comes before it.
    const std::string head = "\nrecord " + std::to_string(n) + " at offset ";
    const size_t start = dump.find(head);
    // A record that is not there gives an empty section, so the checks for its lines fail and name
    // what is missing.
    if (start == std::string::npos) return {};
    const size_t end = dump.find("\nrecord ", start + 1);
    // The newlines on both sides are left out. With start at 40 and the next record's newline at
    // 100, this takes 59 characters, from 41 to 99.
    return dump.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

std::string toText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// GoogleTest makes a new fixture object for each test, so every test has its own directory and no
// file passes from one test to another. The directory is removed with the fixture.
class CliTest : public ::testing::Test {
protected:
    // Writes a file into the test's directory and returns its full path, ready to be used as an
    // argument. An existing file of that name is replaced, which the loops use to write the same
    // name again and again.
    std::string put(const std::string& name, const std::string& bytes) {
        writeFile(dir.file(name), bytes);
        return dir.file(name);
    }
    std::string put(const std::string& name, const Bytes& bytes) { return put(name, toText(bytes)); }

    TempDir dir;
};

// ---- dump ----

TEST_F(CliTest, DumpShowsEachRecordWithItsNamedFieldsAndItems) {
    const std::string list = put("sample.lst", styleListOf(sampleRecords()));
    const RunResult r = runCli({"dump", list});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The summary line must agree with the real file size. If the dump printed nothing, at(0)
    // throws and the test fails there.
    EXPECT_EQ(foldedLines(r.out).at(0), "StyleList: " + std::to_string(readFile(list).size()) + " bytes, 3 records");

    // Each section is searched on its own, so a line printed under another record cannot satisfy a
    // check meant for this one.
    const std::string h1 = recordSection(r.out, 1);
    for (const char* line : {
             "record 1 at offset 12: \"h1\"",
             "styleKind 1 (paragraph)",
             "basedOn 0 (none)",
             "nameSize 6",
             "fontSize -480 (24 pt)",
             "fontWeight 700 (bold)",
             "underlineFlag 1 (on) [not present]",
             "fontName \"Georgia\"",
             "fontNameW \"Georgia\"",
             "textColor #336699",
             "paraFlags 0x8008 (center, keepWithNext)",
             "spaceBefore 240 twips (12 pt)",
             "lineSpacing exact 300 twips (15 pt)",
             "charFlags 0x00000087 (fontName, fontSize, fontWeight, textColor)",
             "paraPresence 0x00100051 (alignment, spaceBefore, lineSpacing, paraFlags)",
             "item at +280: marginTop (5) = 240 twips (12 pt) [20 bytes, payload i32 (3)]",
             "item at +300: elementKind (1) = tableCell (19) [100 bytes, payload none (0)]",
             "borderLeftWidth 15 twips (0.75 pt)",
             "paddingRight 60 twips (3 pt)",
             "backColor #eeeeee",
             "tableFlags 0x00001041 (borderLeftWidth, paddingRight, backColor)",
         }) {
        EXPECT_TRUE(hasLine(h1, line)) << "missing: " << line << "\n" << h1;
    }
    // Unset and defaulted fields stay out: the record's unset background, the default left padding.
    EXPECT_EQ(linesStartingWith(h1, "backColor"), 1) << h1;
    // The right padding of the same table format does appear, so this shows that the default value
    // is what keeps the left one out.
    EXPECT_EQ(linesStartingWith(h1, "paddingLeft"), 0) << h1;
    EXPECT_EQ(linesStartingWith(h1, "italicFlag"), 0) << h1;

    const std::string em = recordSection(r.out, 2);
    for (const char* line : {
             "styleKind 2 (character)",
             "italicFlag 1 (on)",
             "charFlags 0x00000008 (italic)",
             "item at +280: elementKind (1) = inline (6) [16 bytes, payload none (0)]",
             "item at +296: opacity (23) = 128 of 255 [17 bytes, payload u8 (17)]",
         }) {
        EXPECT_TRUE(hasLine(em, line)) << "missing: " << line << "\n" << em;
    }
    // This record keeps the unset marker in its text colour and has no presence bit for it, so no
    // line may appear.
    EXPECT_EQ(linesStartingWith(em, "textColor"), 0) << em;

    // The base is shown by name, so the dump must look up record 2. The relative size counts
    // hundredths of an em, which makes 150 read as 1.5 em.
    const std::string odd = recordSection(r.out, 3);
    for (const char* line : {
             "basedOn 2 (\"em\")",
             "item at +288: fontSizeRelative (2) = 150 (1.5 em) [20 bytes, payload i32 (3)]",
             "item at +308: width (9) = 50% [20 bytes, payload i32 (3)]",
         }) {
        EXPECT_TRUE(hasLine(odd, line)) << "missing: " << line << "\n" << odd;
    }
    // The name is expected with its quote and backslash escaped and its last letter as the two
    // UTF-8 bytes C3 A9. The offset in the heading is left open.
    EXPECT_TRUE(odd.starts_with("record 3 at offset ") && odd.find(": \"c\\\"o\\\\d\xc3\xa9\"\n") != std::string::npos)
        << odd;
}

// A script that checks the JSON form with a real parser; skipped where python3 is missing.
constexpr const char* kJsonCheck = R"PY(
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
kind = sys.argv[2]
assert d["kind"] == kind, d["kind"]
r = d["records"]
assert d["recordCount"] == len(r) == 3
assert [x["name"] for x in r] == ["h1", "em", "c\"o\\d\u00e9"], [x["name"] for x in r]
assert [x["position"] for x in r] == [1, 2, 3]
assert r[0]["styleKind"] == 1 and r[0]["styleKindName"] == "paragraph"
f = r[0]["fields"]
assert f["fontSize"] == {"value": -480, "text": "-480 (24 pt)", "present": True}, f["fontSize"]
assert f["underlineFlag"]["present"] is False
assert f["fontName"]["value"] == "Georgia"
assert f["textColor"]["text"] == "#336699" and f["textColor"]["value"] == 0x996633
assert "backColor" not in f
t = r[0]["items"][1]["tableFormat"]
assert t["backColor"] == {"value": 0xEEEEEE, "text": "#eeeeee", "present": True}, t["backColor"]
assert "paddingLeft" not in t and t["tableFlags"]["value"] == 0x1041
assert r[1]["items"][1] == {"offset": 296, "size": 17, "type": 23, "typeName": "opacity", "value": 0,
                            "valueName": "none", "payloadType": 17, "payload": 128, "text": "128 of 255"}, r[1]["items"][1]
assert "textColor" not in r[1]["fields"]
assert r[2]["basedOn"] == 2
assert r[2]["items"][0]["valueName"] == "unitEm100" and r[2]["items"][0]["payload"] == 150
if kind == "StyleBlock":
    assert 900 <= d["version"] <= 1900 and d["firstTableCount"] == 1
print("ok")
)PY";

// Going through env finds python3 on the PATH. When it is not there env exits with 127, the same
// status runProgram's child gives when it cannot start a program, and the caller turns that into a
// skip.
RunResult checkJson(const std::string& script, const std::string& json, const char* kind) {
    return runProgram("/usr/bin/env", {"python3", script, json, kind});
}

// Runs one set of Python assertions over the JSON of a list and of the block made from it. The
// block is wrapped with --as-imported, because plain wrapping would replace fields without a
// presence bit, such as the underline flag the script expects to find.
TEST_F(CliTest, DumpJsonParsesAndCarriesTheSameFieldsForBothContainers) {
    const std::string list = put("sample.lst", styleListOf(sampleRecords()));
    const std::string block = dir.file("sample.blk");
    ASSERT_EQ(runCli({"wrap", list, "-o", block, "--as-imported"}).status, 0);
    const std::string script = put("check.py", std::string(kJsonCheck));

    struct Case {
        std::string file;
        const char* kind;
    };
    for (const Case& c : {Case{list, "StyleList"}, Case{block, "StyleBlock"}}) {
        const RunResult r = runCli({"dump", c.file, "--json"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string json = put("dump.json", r.out);
        const RunResult check = checkJson(script, json, c.kind);
        // This has to come before the status check, or a machine without Python would report a
        // failure. The skip also ends the loop.
        if (check.status == 127) GTEST_SKIP() << "python3 is not available";
        // A failed assertion makes Python exit with a status other than 0 and print its traceback
        // on standard error, which the message then carries.
        EXPECT_EQ(check.status, 0) << c.kind << "\n" << check.err << "\n" << r.out;
        EXPECT_EQ(check.out, "ok\n");
    }
}

// A StyleBlock's records read the same as the StyleList's they were wrapped from.
TEST_F(CliTest, DumpOfAWrappedBlockShowsTheListsRecords) {
    const std::string list = put("sample.lst", styleListOf(sampleRecords()));
    const std::string block = dir.file("sample.blk");
    ASSERT_EQ(runCli({"wrap", list, "-o", block, "--as-imported"}).status, 0);
    const RunResult fromList = runCli({"dump", list});
    const RunResult fromBlock = runCli({"dump", block});
    ASSERT_EQ(fromList.status, 0) << fromList.err;
    ASSERT_EQ(fromBlock.status, 0) << fromBlock.err;
    EXPECT_TRUE(fromBlock.out.starts_with("StyleBlock: ")) << fromBlock.out;
    // The two containers have headers of different kinds, so the same record stands at different
    // file offsets. Masking them turns "record 1 at offset 12:" into "record 1 at offset _:" in
    // both dumps.
    const std::regex offset("at offset [0-9]+:");
    // Cutting at the first record drops the summary line, which names the container and its size
    // and so must differ.
    auto records = [&](const std::string& dump) {
        return std::regex_replace(dump.substr(dump.find("\nrecord ")), offset, "at offset _:");
    };
    EXPECT_EQ(records(fromList.out), records(fromBlock.out));
}

// A dash and no file argument at all must both read standard input and print exactly what the
// named file gives.
TEST_F(CliTest, DumpReadsStandardInput) {
    const std::string list = put("sample.lst", styleListOf(sampleRecords()));
    const RunResult fromFile = runCli({"dump", list});
    for (const std::vector<std::string>& args : {std::vector<std::string>{"dump", "-"}, std::vector<std::string>{"dump"}}) {
        RunOptions options;
        options.stdinPath = list;
        const RunResult fromStdin = runCli(args, options);
        EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
        EXPECT_EQ(fromStdin.out, fromFile.out);
    }
}

// ---- wrap ----

// With --as-imported the records come back byte for byte; without it, as the host holds them.
TEST_F(CliTest, WrapGivesABlockThatReadsBackAsTheSameRecords) {
    struct Case {
        const char* name;
        std::vector<Bytes> records;
    };
    // The empty list is a case of its own: the block must still be valid and readable, but say
    // that it holds no styles.
    for (const Case& c : {Case{"sample", sampleRecords()}, Case{"empty", {}}}) {
        SCOPED_TRACE(c.name);
        const std::string list = put(std::string(c.name) + ".lst", styleListOf(c.records));
        const std::string block = dir.file(std::string(c.name) + ".blk");
        const RunResult r = runCli({"wrap", list, "-o", block, "--as-imported"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        // The records of the section are views into this buffer, as the pointer comparison below
        // relies on, so it must stay alive and unchanged while they are used.
        const Bytes bytes = readBytes(block);
        const ByteView view(bytes.data(), bytes.size());
        const uint16_t version = view.u16(hf::block::kVersion);
        EXPECT_GE(version, hf::block::kMinVersion);
        EXPECT_LE(version, hf::block::kMaxVersion);
        const hf::StyleSectionView section = hf::readStyleBlock(view);
        EXPECT_EQ(section.holdsStyles, !c.records.empty());
        ASSERT_EQ(section.records.size(), c.records.size());
        for (size_t i = 0; i < c.records.size(); ++i) {
            const ByteView got = section.records[i];
            // Copying the view into Bytes compares contents, and the sizes along with them.
            EXPECT_EQ(Bytes(got.data(), got.data() + got.size()), c.records[i]) << "record " << i + 1;
        }
        if (!c.records.empty()) {
            EXPECT_GT(section.sectionLength, hf::block::kEmptySectionLength);
            // Nothing but the records after the first one: the block is as small as it can be.
            EXPECT_EQ(section.records.back().data() + section.records.back().size(), bytes.data() + bytes.size());
        }
        // As the host holds them: the same sizes, and each record's name and items as they were.
        const std::string held = dir.file(std::string(c.name) + ".held.blk");
        ASSERT_EQ(runCli({"wrap", list, "-o", held}).status, 0);
        const Bytes heldBytes = readBytes(held);
        // Wrapping without the flag may change values in the fixed part but not move anything, so
        // the two blocks must have equal size.
        ASSERT_EQ(heldBytes.size(), bytes.size());
        const hf::StyleSectionView heldSection = hf::readStyleBlock(ByteView(heldBytes.data(), heldBytes.size()));
        ASSERT_EQ(heldSection.records.size(), c.records.size());
        for (size_t i = 0; i < c.records.size(); ++i) {
            const ByteView got = heldSection.records[i];
            ASSERT_EQ(got.size(), c.records[i].size());
            // The comparison starts after the fixed part, since that is where the host's values
            // may differ. The name and the items from there to the end must be untouched.
            EXPECT_TRUE(std::equal(got.data() + hf::rec::kFixedSize, got.data() + got.size(),
                                   c.records[i].begin() + hf::rec::kFixedSize))
                << "record " << i + 1;
        }
    }
}

// Every field that the host gives a value of its own when the style does not set it: with its
// presence bit clear it gets that value, whatever the import left there; with the bit set it stays.
TEST_F(CliTest, WrapGivesFieldsTheStyleDoesNotSetTheHostsValues) {
    namespace rec = hf::rec;
    // Tells which of the two presence words holds a row's bit, the one for character fields or the
    // one for paragraph fields.
    enum Word { Char, Para };
    // One row for each field and presence bit. The two font names share a single bit, while the
    // paragraph flags have two bits for separate parts of one word and therefore two rows.
    struct Case {
        const char* field;
        size_t offset;
        size_t width;
        Word word;
        uint32_t bit;
        uint32_t left;    // what the record holds
        uint32_t notSet;  // what the host holds when the bit is clear
    };
    // Values are raw field contents of the given width: 0xFF10 is -240 as a signed 16-bit number,
    // a height of 12 pt. Each `left` differs from `notSet`, so a replacement is visible, except in
    // the last two rows, which check that nothing is replaced.
    const Case cases[] = {
        {"fontSize", rec::kFontSize, 2, Char, rec::kCharFontSize, 0xFF10, 0},
        {"fontWeight", rec::kFontWeight, 2, Char, rec::kCharFontWeight, 700, 0},
        {"italicFlag", rec::kItalicFlag, 1, Char, rec::kCharItalic, 1, 0},
        {"underlineFlag", rec::kUnderlineFlag, 1, Char, rec::kCharUnderline, 1, 0},
        {"strikeoutFlag", rec::kStrikeoutFlag, 1, Char, rec::kCharStrikeout, 1, 0},
        {"fontName", rec::kFontName, 4, Char, rec::kCharFontName, 0x6C616941, 0},
        {"fontNameW", rec::kFontNameW, 4, Char, rec::kCharFontName, 0x00610041, 0},
        {"textColor", rec::kTextColor, 4, Char, rec::kCharTextColor, 0, rec::kTextColorUnset},
        {"backColor, the import's unset", rec::kBackColor, 4, Char, rec::kCharBackColor, rec::kBackColorUnset,
         rec::kBackColorUnsetHost},
        {"paraFlags alignment", rec::kParaFlags, 2, Para, rec::kParaAlignment, rec::kAlignCenter, 0},
        {"paraFlags breaks", rec::kParaFlags, 2, Para, rec::kParaFlagBits, rec::kWidow2 | rec::kKeepWithNext, 0},
        {"leftIndent", rec::kLeftIndent, 2, Para, rec::kParaLeftIndent, 566, 0},
        {"rightIndent", rec::kRightIndent, 2, Para, rec::kParaRightIndent, 566, 0},
        {"firstLineIndent", rec::kFirstLineIndent, 2, Para, rec::kParaFirstLineIndent, 360, 0},
        {"spaceBefore", rec::kSpaceBefore, 2, Para, rec::kParaSpaceBefore, 240, 0},
        {"spaceAfter", rec::kSpaceAfter, 2, Para, rec::kParaSpaceAfter, 240, 0},
        {"lineSpacing", rec::kLineSpacing, 2, Para, rec::kParaLineSpacing, 120, 0},
        {"borderFlags", rec::kBorderFlags, 2, Para, rec::kParaBorderFlags, rec::kBorderLeft, 0},
        {"borderWidth", rec::kBorderWidth, 2, Para, rec::kParaBorderWidth, 15, 0},
        {"borderDistance", rec::kBorderDistance, 2, Para, rec::kParaBorderDistance, 60, 0},
        {"listType", rec::kListType, 2, Para, rec::kParaListType, 0, rec::kListNone},
        {"listParam1", rec::kListParam1, 2, Para, rec::kParaListParam1, 1, 0},
        {"listParam3", rec::kListParam3, 2, Para, rec::kParaListParam3, 1, 0},
        {"listParam5", rec::kListParam5, 2, Para, rec::kParaListParam5, 1, 0},
        {"listParam6", rec::kListParam6, 2, Para, rec::kParaListParam6, 1, 0},
        {"bulletChar", rec::kBulletChar, 1, Para, rec::kParaBulletChar, 0x6F, 0},
        {"listParam7", rec::kListParam7, 2, Para, rec::kParaListParam7, 1, 0},
        // The host has no value of its own for these: they stay as they are.
        {"listParam2", rec::kListParam2, 1, Para, rec::kParaListParam2, 7, 7},
        {"listParam4", rec::kListParam4, 2, Para, rec::kParaListParam4, 7, 7},
    };
    // Reads the field back at the width it was written with; any width other than 1 or 2 is taken
    // as 4 bytes.
    auto read = [](ByteView r, size_t offset, size_t width) -> uint32_t {
        return width == 1 ? r.u8(offset) : width == 2 ? r.u16(offset) : r.u32(offset);
    };
    for (const Case& c : cases) {
        // Every row runs twice. For leftIndent, which holds 566, the block must still have 566
        // when the bit is set and 0 when it is clear.
        for (const bool present : {false, true}) {
            SCOPED_TRACE(std::string(c.field) + (present ? ", set" : ", not set"));
            const uint32_t setBits = present ? c.bit : 0;
            const Bytes record = makeRecord(
                u"p", hf::rec::kStyleParagraph,
                [&](const ByteSpan& f) {
                    if (c.width == 1) f.putU8(c.offset, static_cast<uint8_t>(c.left));
                    if (c.width == 2) f.putU16(c.offset, static_cast<uint16_t>(c.left));
                    if (c.width == 4) f.putU32(c.offset, c.left);
                    // At most one bit is set in the whole record, so a result can depend only on
                    // the bit under test. The other presence word is written as 0.
                    f.putU32(hf::rec::kCharFlags, c.word == Char ? setBits : 0);
                    f.putU32(hf::rec::kParaPresence, c.word == Para ? setBits : 0);
                },
                {item20(hf::kItemMarginTop, hf::kAttrUnitTwips, 240)});
            const std::string list = put("one.lst", styleListOf({record}));
            const std::string block = dir.file("one.blk");
            const RunResult r = runCli({"wrap", list, "-o", block});
            ASSERT_EQ(r.status, 0) << r.err;
            const Bytes bytes = readBytes(block);
            const hf::StyleSectionView section = hf::readStyleBlock(ByteView(bytes.data(), bytes.size()));
            // The assertion guards the access to the first record below, which would otherwise
            // read past an empty vector.
            ASSERT_EQ(section.records.size(), 1u);
            const ByteView got = section.records[0];
            ASSERT_EQ(got.size(), record.size());
            EXPECT_EQ(read(got, c.offset, c.width), present ? c.left : c.notSet);
            // Wrapping replaces values but must leave both presence words as they were, or a
            // reader could no longer tell a set field from a filled one.
            EXPECT_EQ(got.u32(hf::rec::kCharFlags), c.word == Char ? setBits : 0);
            EXPECT_EQ(got.u32(hf::rec::kParaPresence), c.word == Para ? setBits : 0);
        }
    }
}

// A pipe cannot be sought in, so the block has to come out complete in one forward pass, with the
// same bytes as the file.
TEST_F(CliTest, WrapWritesToAPipeLikeToAFile) {
    const std::string list = put("sample.lst", styleListOf(sampleRecords()));
    const std::string block = dir.file("sample.blk");
    ASSERT_EQ(runCli({"wrap", list, "-o", block}).status, 0);
    RunOptions pipe;
    pipe.stdoutKind = StdoutKind::Pipe;
    const RunResult piped = runCli({"wrap", list}, pipe);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, readFile(block));
}

// ---- import ----

// A style sheet whose StyleList is known to the byte.
constexpr const char* kRedParagraph = "p { color: red; margin-left: 1cm }";

// Follows one small sheet through import and dump and checks the result to the byte.
TEST_F(CliTest, ImportThenDumpShowsTheRecordTheHostReceives) {
    const std::string css = put("p.css", std::string(kRedParagraph));
    const std::string list = dir.file("p.lst");
    const RunResult imported = runCli({"import", css, "-o", list});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "");
    // The record starts at offset 12 and takes 298 bytes: 274 fixed, 4 for the name "p" with its
    // terminator and 20 for the one item. Together that is 310.
    EXPECT_EQ(readFile(list).size(), 310u);

    const RunResult r = runCli({"dump", list});
    ASSERT_EQ(r.status, 0) << r.err;
    // One centimetre is 1440 / 2.54 = 566.9 twips and is expected cut down to 566, both in the
    // fixed field and in the margin item. The presence words list exactly the fields that the
    // record sets.
    for (const char* line : {
             "StyleList: 310 bytes, 1 record",
             "record 1 at offset 12: \"p\"",
             "styleKind 1 (paragraph)",
             "recordSize 298",
             "nameSize 4",
             "textColor #ff0000",
             "paraFlags 0x0020 (widow2)",
             "leftIndent 566 twips (28.3 pt)",
             "listParam1 1",
             "charFlags 0x00000080 (textColor)",
             "paraPresence 0x00101002 (leftIndent, listParam1, paraFlags)",
             "item at +278: marginLeft (4) = 566 twips (28.3 pt) [20 bytes, payload i32 (3)]",
         }) {
        EXPECT_TRUE(hasLine(r.out, line)) << "missing: " << line << "\n" << r.out;
    }
    // The sheet gives no background, so the unset marker must not show up as a colour.
    EXPECT_EQ(linesStartingWith(r.out, "backColor"), 0) << r.out;
}

// Turns ASCII text into UTF-16 with a byte order mark in front. Every character becomes one unit
// with a zero high byte, so text outside ASCII would come out wrong.
std::string utf16(const std::string& ascii, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        // The braces build a string from two listed characters. With parentheses the first
        // argument would be taken as a count.
        out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return out;
}

TEST_F(CliTest, ImportTakesEveryEncodingAndStandardInputAlike) {
    const std::string plain = put("plain.css", std::string(kRedParagraph));
    const std::string expected = dir.file("plain.lst");
    ASSERT_EQ(runCli({"import", plain, "-o", expected}).status, 0);
    const std::string want = readFile(expected);
    // A file that cannot be opened reads as empty, so without this check the comparisons below
    // could pass with both sides missing.
    ASSERT_FALSE(want.empty());

    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each input holds the same text behind a different byte order mark, so the output must equal
    // that of the plain sheet and the mark must not become part of the first selector.
    const Case cases[] = {
        {"utf16le", utf16(kRedParagraph, false)},
        {"utf16be", utf16(kRedParagraph, true)},
        {"utf8bom", std::string("\xEF\xBB\xBF") + kRedParagraph},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string css = put(std::string(c.name) + ".css", c.bytes);
        const std::string out = dir.file(std::string(c.name) + ".lst");
        const RunResult r = runCli({"import", css, "-o", out});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(out), want);
    }
    RunOptions options;
    options.stdinPath = plain;
    const RunResult fromStdin = runCli({"import", "-"}, options);
    EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, want);
}

// A file is read at its known size and a pipe in pieces: a sheet of many pieces must come
// out the same either way, in 8-bit and in UTF-16 (whose terminator is added after the read).
TEST_F(CliTest, ImportReadsLargeSheetsFromFilesAndPipesAlike) {
    std::string sheet;
    // Each rule takes about 30 bytes, so reaching 300000 needs some ten thousand of them. The
    // number in the selector keeps the rules distinct, and the margin runs through 0 to 49 pt so
    // that neighbouring records differ.
    for (int i = 0; sheet.size() < 300000; ++i) sheet += ".c" + std::to_string(i) + " { margin-left: " + std::to_string(i % 50) + "pt }\r\n";
    struct Input {
        const char* name;
        std::string bytes;
    };
    const Input inputs[] = {{"plain", sheet}, {"utf16le", utf16(sheet, false)}};
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        const std::string css = put(std::string(input.name) + ".css", input.bytes);
        const std::string out = dir.file(std::string(input.name) + ".lst");
        ASSERT_EQ(runCli({"import", css, "-o", out}).status, 0);
        const std::string fromFile = readFile(out);
        // The lower bound shows that the bulk of the sheet was imported. Two outputs cut short in
        // the same way would otherwise compare equal.
        ASSERT_GT(fromFile.size(), 1000000u);

        RunOptions redirected;
        redirected.stdinPath = css;
        const RunResult fromStdin = runCli({"import", "-"}, redirected);
        EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of binary data.
        EXPECT_TRUE(fromStdin.out == fromFile);

        // Here cat makes standard input a real pipe, unlike the redirected file above. The shell
        // returns the status of the last command in the pipeline, which is the import. The paths
        // stand in single quotes, so they must not contain one.
        const RunResult piped = runProgram("/bin/sh", {"-c", "cat '" + css + "' | '" + std::string(CSSFILTER_CLI) + "' import -"});
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_TRUE(piped.out == fromFile);
    }
}

// A file is mapped and a pipe is read: at sizes about a page boundary, where the text's
// terminating zeros fall in the file's last page or past it, both give the same records, in
// 8-bit text and in UTF-16 of an even and an odd length.
TEST_F(CliTest, ImportOfAMappedFileEndsItsTextAsAReadOneAtEveryPageBoundary) {
    // The page size is asked for at run time because it differs between machines.
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    struct Input {
        std::string name;
        std::string bytes;
    };
    std::vector<Input> inputs;
    // With pages of 4096 bytes the sizes are 4095, 4096, 4097, 8190, 8192 and 8195. At 4095 one
    // zero byte still fits in the page, at 8190 the two of a UTF-16 terminator just fit, and at
    // 4096 and 8192 nothing is left over.
    for (const size_t size : {page - 1, page, page + 1, 2 * page - 2, 2 * page, 2 * page + 3}) {
        std::string sheet = std::string(kRedParagraph) + "\r\n.tail { margin-left: 2pt }";
        // Padding with blanks changes the size but adds no rule. The rules are far shorter than a
        // page, so the resize only ever lengthens the text.
        sheet.resize(size, ' ');
        inputs.push_back({"plain-" + std::to_string(size), sheet});
        // The mark and 36 characters make 74 bytes, an even number, so the padding units that
        // follow stay aligned to two bytes.
        const std::string wide = utf16(std::string(kRedParagraph) + "\r\n", false);
        std::string padded = wide + std::string(size > wide.size() ? size - wide.size() : 0, '\0');
        // spaces in UTF-16LE up to the size; an odd size leaves a stray last byte
        for (size_t i = wide.size(); i < padded.size(); i += 2) padded[i] = ' ';
        inputs.push_back({"utf16-" + std::to_string(size), padded});
    }
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        const std::string css = put(input.name + ".css", input.bytes);
        const std::string out = dir.file(input.name + ".lst");
        const RunResult fromFile = runCli({"import", css, "-o", out});
        ASSERT_EQ(fromFile.status, 0) << fromFile.err;
        const RunResult piped = runProgram("/bin/sh", {"-c", "cat '" + css + "' | '" + std::string(CSSFILTER_CLI) + "' import -"});
        EXPECT_EQ(piped.status, 0) << piped.err;
        // A missing output file reads as empty, so the piped result must hold something before the
        // two are compared.
        EXPECT_FALSE(piped.out.empty());
        EXPECT_TRUE(piped.out == readFile(out));
    }
}

// Standard input redirected from a file is mapped only from its start, and is left at its end
// as reading it would leave it: what a script reads of it before or after stays its own.
TEST_F(CliTest, ImportOfRedirectedInputTakesItFromWhereItStandsAndLeavesItAtItsEnd) {
    // The whole sheet is this text with one more rule on a line of its own in front, so skipping
    // that line must give exactly the records of the rest.
    const std::string rest = std::string(kRedParagraph) + "\r\n.note { margin-left: 2pt }\r\n";
    const std::string whole = put("whole.css", "h1 { color: blue }\n" + rest);
    const std::string restOnly = put("rest.css", rest);
    const std::string wantWhole = dir.file("whole.lst");
    const std::string wantRest = dir.file("rest.lst");
    ASSERT_EQ(runCli({"import", whole, "-o", wantWhole}).status, 0);
    ASSERT_EQ(runCli({"import", restOnly, "-o", wantRest}).status, 0);
    // The two references must differ, or the second half of the test could not tell a start at the
    // beginning from a start after the first line.
    ASSERT_FALSE(readFile(wantWhole) == readFile(wantRest));
    const std::string cli = "'" + std::string(CSSFILTER_CLI) + "'";

    RunOptions redirected;
    redirected.stdinPath = whole;
    const std::string fromStart = dir.file("from-start.lst");
    // The import and cat share one open file and its position. If the import left the position at
    // the start, cat would print the sheet.
    const RunResult thenCat = runProgram("/bin/sh", {"-c", cli + " import - -o '" + fromStart + "' && cat"}, redirected);
    EXPECT_EQ(thenCat.status, 0) << thenCat.err;
    EXPECT_EQ(thenCat.out, "");  // nothing left to read after the import
    EXPECT_TRUE(readFile(fromStart) == readFile(wantWhole));

    const std::string afterLine = dir.file("after-line.lst");
    // The shell's read takes the first line and leaves the shared position right after its
    // newline, at byte 19. The import must begin there and not at the start of the file.
    const RunResult readFirst =
        runProgram("/bin/sh", {"-c", "read -r first && " + cli + " import - -o '" + afterLine + "'"}, redirected);
    EXPECT_EQ(readFirst.status, 0) << readFirst.err;
    EXPECT_TRUE(readFile(afterLine) == readFile(wantRest));
}

// ---- export ----

TEST_F(CliTest, ExportGivesRulesNamedAfterTheSelectors) {
    const std::string css = put("sheet.css",
                                std::string("h1 { color: red; font-size: 24pt }\r\n"
                                            "p { margin-left: 1cm; text-align: justify }\r\n"
                                            "em { display: inline; font-style: italic }\r\n"));
    const std::string list = dir.file("sheet.lst");
    const std::string block = dir.file("sheet.blk");
    ASSERT_EQ(runCli({"import", css, "-o", list}).status, 0);
    ASSERT_EQ(runCli({"wrap", list, "-o", block}).status, 0);
    const RunResult r = runCli({"export", block});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> heads;
    // Lines end with CR LF and the carriage return survives the folding, so a rule's opening line
    // may end in either form. Cutting at the brace leaves the selector, "h1" from "h1 {".
    for (const std::string& line : foldedLines(r.out)) {
        if (line.ends_with("{") || line.ends_with("{\r")) heads.push_back(line.substr(0, line.find(" {")));
    }
    // The order counts as well as the names: the rules must come out as they stood in the sheet.
    EXPECT_EQ(heads, (std::vector<std::string>{"h1", "p", "em"})) << r.out;
    EXPECT_NE(r.out.find("\r\n}\r\n"), std::string::npos) << "rules end with CR LF";
}

// Every way of getting the text gives the same bytes: the filter writing through a handle on
// OUT, on standard output as a file, on a pipe, or handing over a memory block.
TEST_F(CliTest, ExportToMemoryAndToAFileGiveTheSameBytes) {
    struct Case {
        const char* name;
        Bytes list;
    };
    // If the example could not be read, put would write an empty sheet, and the check on the
    // import's status below would stop the test.
    const std::string css = put("example.css", readFile(CSSFILTER_SOURCE_DIR "/examples/example.css"));
    const std::string exampleList = dir.file("example.lst");
    const RunResult imported = runCli({"import", css, "-o", exampleList});
    ASSERT_EQ(imported.status, 0) << imported.err;

    const std::vector<Bytes> sample = sampleRecords();
    for (const Case& c : {Case{"example", readBytes(exampleList)}, Case{"sample", styleListOf({sample[0], sample[1]})},
                          Case{"empty", styleListOf({})}}) {
        SCOPED_TRACE(c.name);
        const std::string list = put(std::string(c.name) + ".lst", c.list);
        const std::string block = dir.file(std::string(c.name) + ".blk");
        ASSERT_EQ(runCli({"wrap", list, "-o", block}).status, 0);

        const std::string toFile = dir.file(std::string(c.name) + ".file.css");
        const std::string toMemory = dir.file(std::string(c.name) + ".memory.css");
        const RunResult file = runCli({"export", block, "-o", toFile});
        const RunResult memory = runCli({"export", block, "-o", toMemory, "--memory"});
        const RunResult stdoutFile = runCli({"export", block});
        // The option stands before the file here and after it above, so both orders are covered.
        const RunResult stdoutMemory = runCli({"export", "--memory", block});
        RunOptions pipe;
        pipe.stdoutKind = StdoutKind::Pipe;
        const RunResult piped = runCli({"export", block}, pipe);
        for (const RunResult* r : {&file, &memory, &stdoutFile, &stdoutMemory, &piped}) {
            EXPECT_EQ(r->status, 0) << r->err;
            // A successful export must also be silent, so standard error has to be empty for all
            // five runs.
            EXPECT_EQ(r->err, "");
        }
        // The file written through -o serves as the reference for the four other ways.
        const std::string text = readFile(toFile);
        EXPECT_EQ(readFile(toMemory), text);
        EXPECT_EQ(stdoutFile.out, text);
        EXPECT_EQ(stdoutMemory.out, text);
        EXPECT_EQ(piped.out, text);
        // Only the list without records may give an empty text. This also keeps the comparisons
        // above from passing on files that were never written.
        EXPECT_EQ(text.empty(), std::string(c.name) == "empty") << text;
    }
}

// Standard output opened for appending: the export lands after what the file held.
TEST_F(CliTest, ExportAppendsToStandardOutputOpenedForAppending) {
    const std::vector<Bytes> sample = sampleRecords();
    const std::string list = put("sample.lst", styleListOf({sample[0], sample[1]}));
    const std::string block = dir.file("sample.blk");
    ASSERT_EQ(runCli({"wrap", list, "-o", block}).status, 0);
    // The memory form gives the reference text and is collected separately, so it does not touch
    // the log.
    const RunResult memory = runCli({"export", "--memory", block});
    ASSERT_EQ(memory.status, 0) << memory.err;

    const std::string log = put("log.css", std::string("/* earlier */\r\n"));
    RunOptions append;
    append.stdoutKind = StdoutKind::AppendToFile;
    append.appendPath = log;
    // In this mode the program writes straight into the log and the result's own output stays
    // empty, so the check has to read the file.
    const RunResult r = runCli({"export", block}, append);
    EXPECT_EQ(r.status, 0) << r.err;
    // The earlier line must still be there and the export must follow it directly, neither written
    // over the start nor replacing the file.
    EXPECT_EQ(readFile(log), "/* earlier */\r\n" + memory.out);
}

// ---- info, help, version ----

TEST_F(CliTest, InfoShowsTheFilterInfoFieldsByName) {
    // The whole list is compared, so a field that is added, dropped or moved fails the test. The
    // versions are the same limits that the block tests use.
    const RunResult r = runCli({"info"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(foldedLines(r.out), (std::vector<std::string>{"cbSize 56", "lowestVersion 900", "highestVersion 1900",
                                                            "hostConstant32 1", "hostConstant16 47"}));
}

TEST_F(CliTest, HelpAndVersion) {
    const RunResult version = runCli({"--version"});
    EXPECT_EQ(version.status, 0);
    // The expected version comes from a macro set by the build, so it needs no change here when
    // the version moves.
    EXPECT_EQ(version.out, std::string("cssfilter ") + CSSFILTER_VERSION + "\n");

    const RunResult help = runCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: cssfilter COMMAND")) << help.out;
    for (const std::string command : {"info", "import", "export", "dump", "wrap"}) {
        SCOPED_TRACE(command);
        // The space after the command asks for a line that begins with the whole word and goes on
        // with more text.
        EXPECT_GE(linesStartingWith(help.out, command + " "), 1) << help.out;
        const RunResult own = runCli({command, "--help"});
        EXPECT_EQ(own.status, 0);
        EXPECT_TRUE(own.out.starts_with("Usage: cssfilter " + command)) << own.out;
        // The help command, --help and -h must all print the same page for a command.
        EXPECT_EQ(runCli({"help", command}).out, own.out);
        EXPECT_EQ(runCli({command, "-h"}).out, own.out);
    }
}

// ---- failures: status, one line on standard error, nothing on standard output ----

Bytes blockWithFirstEntryType(uint16_t version, uint16_t type) {
    // Builds the smallest block these tests need: a header, and right after it a first table with
    // one entry whose type is in the upper half of its first word. The rest stays zero, so such a
    // block is good for checking how a reader refuses it, not for holding styles.
    Bytes b(64, 0);
    const ByteSpan s(b.data(), b.size());
    s.putU16(hf::block::kVersion, version);
    s.putU16(hf::block::kFirstTableCount, 1);
    s.putU32(hf::block::kFirstTableOffset, hf::block::kHeaderSize);
    s.putU32(hf::block::kHeaderSize, uint32_t{type} << 16);
    return b;
}

TEST_F(CliTest, FailuresGiveTheirStatusAndOneLineNamingThem) {
    const std::string html = put("page.html", std::string("<html><body><p>Hello</p></body></html>\n"));
    const std::string empty = put("empty.css", std::string());
    const std::string css = put("sheet.css", std::string(kRedParagraph));
    const Bytes sample = styleListOf(sampleRecords());
    // The first record runs from byte 12 to 412, so a cut at 300 falls inside it while the header
    // still gives the full size.
    const std::string truncated = put("truncated.lst", Bytes(sample.begin(), sample.begin() + 300));
    // The length is passed because the text contains a zero byte, at which the string would
    // otherwise end.
    const std::string tiny = put("tiny.blk", std::string("\x84\x03\x01\x00\x0e", 5));
    // The version is within 900 to 1900, so the entry type 3 is the only thing to object to. The
    // next block is the reverse: type 2 is accepted and 1901 is one above the highest version.
    const std::string badTable = put("badtable.blk", blockWithFirstEntryType(1000, 3));
    const std::string tooNew = put("new.blk", blockWithFirstEntryType(1901, 2));
    const std::string sampleBlock = dir.file("sample.blk");
    ASSERT_EQ(runCli({"wrap", put("sample.lst", sample), "-o", sampleBlock}).status, 0);
    // An item that gives its size as 0 would never let a reader move on to the next one. It stands
    // at +280, after the fixed part and the 6 bytes of the name.
    const std::string zeroItem =
        put("zeroitem.lst", styleListOf({makeRecord(u"h1", 1, [](const ByteSpan&) {}, {Bytes(16, 0)})}));
    const std::string missing = dir.file("missing.css");
    // All cases share this path and nothing creates it beforehand, so any contents found there
    // came from a command that should have failed.
    const std::string out = dir.file("out");
    ::mkdir(dir.file("folder").c_str(), 0755);
    const std::string folder = dir.file("folder");

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;   // the whole of standard error when `exact`, else a part of its first line
        bool exact;
    };
    // The rows cover input that is refused or unreadable (1), wrong usage (2), an output that
    // cannot be created (5), text without rules (9) and a version out of range (10). The exact
    // rows pin the full message, while the others leave its wording open beyond the given part.
    const Case cases[] = {
        {{"import", html, "-o", out}, 9,
         "cssfilter: import " + html + ": failed with 9 (the text is not a style sheet or yields no rule)\n", true},
        {{"import", empty, "-o", out}, 1, "cssfilter: import " + empty + ": failed with 1 (", false},
        {{"import", missing, "-o", out}, 1, "cssfilter: cannot read '" + missing + "': No such file or directory\n",
         true},
        {{"import", css, "-o", dir.file("nowhere/out")}, 5, "cssfilter: cannot create '" + dir.file("nowhere/out"),
         false},
        {{"dump", folder}, 1, "cssfilter: cannot read '" + folder + "': it is a directory\n", true},
        {{"dump", truncated}, 1, "': a truncated StyleList: its header gives", false},
        {{"dump", css}, 1, "': neither a StyleList (its first word is not the file size) nor a StyleBlock", false},
        {{"dump", tiny}, 1, "bytes are too few for either header", false},
        {{"dump", badTable}, 1, "': a malformed StyleBlock: a first-table entry is not of type 2", false},
        {{"dump", zeroItem}, 1, "': record 1: the item at +280 gives its size as 0", false},
        {{"wrap", css, "-o", out}, 1, "is not a StyleList", false},
        {{"wrap", truncated, "-o", out}, 1, "is a truncated StyleList: its header gives", false},
        {{"export", tiny, "-o", out}, 1,
         "cssfilter: export " + tiny + ": failed with 1 (the input is missing, empty, unreadable or not in the accepted "
         "form): the input is neither a StyleList nor a StyleBlock: 5 bytes are too few for either header\n", true},
        {{"export", badTable, "-o", out, "--memory"}, 1,
         "failed with 1 (the input is missing, empty, unreadable or not in the accepted form): the input is a "
         "malformed StyleBlock: a first-table entry is not of type 2", false},
        {{"export", tooNew, "-o", out}, 10, "cssfilter: export " + tooNew + ": failed with 10 (", false},
        {{"export", tooNew, "--memory", "-o", out}, 10, "cssfilter: export " + tooNew + ": failed with 10 (", false},
        {{}, 2, "cssfilter: no command given\nTry 'cssfilter --help'.\n", true},
        {{"frobnicate"}, 2, "cssfilter: unknown command 'frobnicate'\nTry 'cssfilter --help'.\n", true},
        {{"--frobnicate"}, 2, "cssfilter: unknown option '--frobnicate'", false},
        {{"import", "--bogus"}, 2, "cssfilter: import: unknown option '--bogus'\nTry 'cssfilter import --help'.\n",
         true},
        {{"import", css, css, "-o", out}, 2, "cssfilter: import: unexpected argument", false},
        {{"import", css, "-o"}, 2, "cssfilter: import: option '-o' needs a value", false},
        {{"import", css, "-o", out, "--output", out}, 2, "cssfilter: import: option '-o' given twice", false},
        {{"export", css, "--memory=yes"}, 2, "cssfilter: export: option '--memory' takes no value", false},
        {{"dump", css, "-o", out}, 2, "cssfilter: dump: unknown option '-o'", false},
        {{"info", css}, 2, "cssfilter: info: unexpected argument", false},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) shown += " " + arg;
        // The trace prints the command line of the row, as the cases have no names of their own.
        SCOPED_TRACE("cssfilter" + shown);
        const RunResult r = runCli(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, "");
        if (c.exact) {
            EXPECT_EQ(r.err, c.err);
        } else {
            // The message must name its cause in the first line. If there is no newline, the whole
            // text is taken.
            const std::string first = r.err.substr(0, r.err.find('\n'));
            EXPECT_NE(first.find(c.err), std::string::npos) << r.err;
            EXPECT_TRUE(first.starts_with("cssfilter: ")) << r.err;
        }
        // Usage errors are left out because they may add a second line that points to the help.
        if (c.status != 2) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        // A file that does not exist also reads as empty, so this accepts both an absent and an
        // empty OUT.
        EXPECT_FALSE(readFile(out).size() > 0 && c.status != 0) << "a failed command wrote OUT";
    }
}

TEST_F(CliTest, AFailedCommandLeavesOutUntouchedAndNoTemporaryFile) {
    const std::string html = put("page.html", std::string("<html><body>no styles</body></html>"));
    const std::string css = put("sheet.css", std::string(kRedParagraph));
    const std::string tooNew = put("new.blk", blockWithFirstEntryType(1901, 2));
    const std::string out = put("out", std::string("previous contents\n"));
    // Taken after all inputs and OUT exist, so any later difference is a file that a command left
    // behind. The files runProgram uses for its streams are in a directory of their own and do not
    // appear here.
    const std::vector<std::string> before = dir.entries();

    // The commands fail for different reasons: text without styles, a version that is too high for
    // both ways of exporting, and an input that is not a StyleList.
    const std::vector<std::vector<std::string>> failing = {
        {"import", html, "-o", out},
        {"export", tooNew, "-o", out},
        {"export", tooNew, "-o", out, "--memory"},
        {"wrap", css, "-o", out},
    };
    for (const std::vector<std::string>& args : failing) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const RunResult r = runCli(args);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(readFile(out), "previous contents\n");
        EXPECT_EQ(dir.entries(), before);
    }

    // A successful command replaces OUT and leaves no temporary file either.
    ::chmod(out.c_str(), 0640);
    const RunResult ok = runCli({"import", css, "-o", out});
    ASSERT_EQ(ok.status, 0) << ok.err;
    // The size is the one known for this sheet, so the earlier contents are fully replaced and not
    // just overwritten at the start.
    EXPECT_EQ(readFile(out).size(), 310u);
    EXPECT_EQ(dir.entries(), before);
    struct stat info {};
    ASSERT_EQ(::stat(out.c_str(), &info), 0);
    // With the common umask of 022 a new file would usually get 0644, so 0640 shows that the mode
    // was carried over. The mask drops the file type bits.
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the replaced OUT keeps its mode";
}

// `script` gives the program a terminal as its standard output.
TEST_F(CliTest, BinaryOutputIsRefusedOnATerminal) {
    if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script is not available";
    const std::string css = put("sheet.css", std::string(kRedParagraph));
    const std::string list = put("sample.lst", styleListOf(sampleRecords()));
    struct Case {
        std::string command;
        int status;
    };
    // Import and wrap must refuse with the usage status, also when a dash names standard output
    // explicitly. The dump is text and has to work on a terminal.
    for (const Case& c : {Case{"import " + css, 2}, Case{"wrap " + list, 2}, Case{"import " + css + " -o -", 2},
                          Case{"dump " + list, 0}}) {
        SCOPED_TRACE(c.command);
        // The option e makes script return the status of the command it ran, and /dev/null takes
        // the typescript. The terminal carries standard output and standard error together, so the
        // message is looked for in the collected output.
        const RunResult r =
            runProgram("/usr/bin/script", {"-qec", std::string(CSSFILTER_CLI) + " " + c.command, "/dev/null"});
        EXPECT_EQ(r.status, c.status) << r.out;
        if (c.status == 2) {
            EXPECT_NE(r.out.find("is binary: give -o OUT or redirect standard output"), std::string::npos) << r.out;
        } else {
            EXPECT_NE(r.out.find("record 1 at offset 12"), std::string::npos) << r.out;
        }
    }
}

}  // namespace
}  // namespace cssfilter::test
