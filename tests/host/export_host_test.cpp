// QV_Export through the DLL the way the host calls it: style blocks built record by record,
// the CSS text in a memory block or in the host's file from its current position.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../support/style_block_builder.h"
#include "common/bytes.h"
#include "host_loader.h"
#include "hostformat/style_records.h"

namespace cssfilter::host {
namespace {

namespace rec = hostformat::rec;
namespace blk = hostformat::block;
using test::Bytes;
using test::RecordBuilder;
using test::StyleBlockBuilder;

// The tests build a style block in memory, pass it to qvExport and compare the CSS that comes back
// byte for byte. toMemory passes INVALID_HANDLE_VALUE and collects the block handed over, toFile
// passes a real handle and reads the file back, and selectorsOf reduces a memory result to its
// rule names. Both helpers fill the count with this sentinel before the call, so a refused export
// can be shown to have left it alone. Expected texts are put together from kHeading1 and
// kItalicRule, which must stay in step with heading1 and italicStyle.
constexpr DWORD kCountSentinel = 0xDEADBEEF;

// Filled by toMemory. If no block is handed over, text stays empty and blockSize 0, so handedOver
// is what tells a refusal from an empty text.
struct MemoryText {
    WORD code = 0;
    bool handedOver = false;
    std::string text;
    size_t blockSize = 0;
    bool endsWithNul = false;
    DWORD count = kCountSentinel;
};

struct FileText {
    WORD code = 0;
    std::string contents;
    DWORD count = kCountSentinel;
};

class ExportHostTest : public HostBindingTest {
protected:
    // The handed-over bytes are copied out before GlobalFree, since the test owns that block and
    // its memory is gone afterwards. text starts as null, so a call that stores nothing is seen as
    // no handover.
    MemoryText toMemory(const Bytes& block) const {
        MemoryText out;
        GlobalBlock input{std::span<const uint8_t>(block)};
        HGLOBAL text = nullptr;
        out.code = filter.qvExport(input.handle(), INVALID_HANDLE_VALUE, &text, nullptr, &out.count);
        if (text != nullptr) {
            out.handedOver = true;
            const std::vector<uint8_t> bytes = GlobalBlock::blockBytes(text);
            GlobalFree(text);
            out.blockSize = bytes.size();
            out.endsWithNul = !bytes.empty() && bytes.back() == 0;
            // The last byte is dropped whatever it is; endsWithNul records separately whether it
            // was the terminator. A block of 5 bytes gives a text of 4.
            if (!bytes.empty()) out.text.assign(bytes.begin(), bytes.end() - 1);
        }
        return out;
    }

    // Into a file holding `before`, written from position `at`.
    FileText toFile(const Bytes& block, std::string_view before = {}, LONG at = 0) const {
        FileText out;
        TempFile file(before);
        HANDLE handle = file.open(GENERIC_READ | GENERIC_WRITE);
        EXPECT_NE(handle, INVALID_HANDLE_VALUE);
        // The export starts at the handle's current position, so the position is set before the
        // call and is not passed to it.
        SetFilePointer(handle, at, nullptr, FILE_BEGIN);
        GlobalBlock input{std::span<const uint8_t>(block)};
        out.code = filter.qvExport(input.handle(), handle, nullptr, nullptr, &out.count);
        out.contents = file.contents();
        return out;
    }

    // Walks the text rule by rule: a selector runs from `at` to the next " {\r\n", and the
    // following rule starts 3 characters after the "}" that closes this one, past "}\r\n". In "A
    // {\r\n\tfont-style: italic;\r\n}\r\nB {\r\n" the first end is 1, giving "A", and the next
    // search starts at "B". A failed export is reported without stopping, because gtest's fatal
    // assertions need a void function.
    std::vector<std::string> selectorsOf(const Bytes& block) const {
        const MemoryText result = toMemory(block);
        EXPECT_EQ(result.code, 0);
        std::vector<std::string> selectors;
        size_t at = 0;
        for (size_t end; (end = result.text.find(" {\r\n", at)) != std::string::npos;) {
            selectors.push_back(result.text.substr(at, end - at));
            at = result.text.find("}\r\n", end);
            if (at == std::string::npos) break;
            at += 3;
        }
        return selectors;
    }
};
CSSFILTER_HOST_BINDINGS(ExportHostTest);

// Records go in the order given, and the tests rely on the rules coming out in that order.
Bytes blockOf(const std::vector<RecordBuilder>& records) {
    StyleBlockBuilder builder;
    for (const RecordBuilder& r : records) builder.add(r);
    return builder.bytes();
}

// Distances are in twentieths of a point: 240 becomes 12pt and 120 becomes 6pt in the margin, and
// the size of -320 becomes 16pt. The weight of 700 is written as bold, and the unset back color
// gives no line in kHeading1.
RecordBuilder heading1() {
    return RecordBuilder("Heading 1")
        .paraFlags(rec::kKeepWithNext)
        .spaceBefore(240)
        .spaceAfter(120)
        .lineSpacing(100)
        .fontName("Arial")
        .fontSize(-320)
        .fontWeight(700)
        .backColor(rec::kBackColorUnsetHost);
}

// The space in the name becomes an underscore in the selector. The alignment, the indent and the
// normal font style are written although heading1 sets none of them.
const char kHeading1[] =
    "Heading_1 {\r\n\ttext-align: left;\r\n\tpage-break-after: avoid;\r\n\tmargin: 12pt 0pt 6pt 0pt;\r\n"
    "\ttext-indent: 0pt;\r\n\tline-height: 100%;\r\n\tfont-family: 'Arial';\r\n\tfont-size: 16pt;\r\n"
    "\tfont-weight: bold;\r\n\tfont-style: normal;\r\n}\r\n";

// Starts after the selector, so a test puts the style's name in front to get the whole rule.
const char kItalicRule[] = " {\r\n\tfont-style: italic;\r\n}\r\n";

// With kStyleCharacter and this one flag the rule holds a single declaration, which keeps the
// expected texts short when only names or block layout matter.
RecordBuilder italicStyle(std::string_view name) {
    return RecordBuilder(name, rec::kStyleCharacter).charFlags(rec::kCharItalic).italic(1);
}

TEST_P(ExportHostTest, Heading1ComesOutAsItsElevenLinesInMemoryAndInAFile) {
    const Bytes block = blockOf({heading1()});
    const MemoryText memory = toMemory(block);
    ASSERT_EQ(memory.code, 0);
    ASSERT_TRUE(memory.handedOver);
    EXPECT_EQ(memory.text, kHeading1);
    // The block holds the text and one NUL, while the count reported to the host leaves the NUL
    // out.
    EXPECT_EQ(memory.blockSize, memory.text.size() + 1);
    EXPECT_TRUE(memory.endsWithNul);
    EXPECT_EQ(memory.count, memory.text.size());

    const FileText file = toFile(block);
    ASSERT_EQ(file.code, 0);
    EXPECT_EQ(file.contents, kHeading1);
    EXPECT_EQ(file.count, memory.text.size());
}

TEST_P(ExportHostTest, TheFileGetsTheTextFromItsCurrentPositionAndEndsThere) {
    const Bytes block = blockOf({heading1(), italicStyle("Em")});
    const std::string text = std::string(kHeading1) + "Em" + kItalicRule;
    // Position 3 keeps "012" and the text replaces the rest. The count covers the exported text
    // only, not the three bytes ahead of it.
    const FileText file = toFile(block, "0123456789", 3);
    ASSERT_EQ(file.code, 0);
    EXPECT_EQ(file.contents, "012" + text);
    EXPECT_EQ(file.count, text.size());
    EXPECT_EQ(toMemory(block).text, text);
}

TEST_P(ExportHostTest, TheSectionIsReachedThroughEitherTable) {
    const auto styles = [](StyleBlockBuilder builder) { return builder.add(italicStyle("A")).add(italicStyle("B")).bytes(); };
    const std::string expected = std::string("A") + kItalicRule + "B" + kItalicRule;
    const struct {
        const char* what;
        Bytes block;
    } cases[] = {
        {"first table", styles(StyleBlockBuilder().firstTable({{5, 9}, {0, 0}, {300, 2}}))},
        {"second table", styles(StyleBlockBuilder().secondTable({0, 64}))},
        {"second table, first table of another type", styles(StyleBlockBuilder().firstTable({{1, 1, 9}}).secondTable({3}))},
    };
    // The same two records stand behind different tables and must give the same text. The third
    // case has a first-table entry of type 9, which is accepted, whereas an entry of type 3 is
    // refused with code 1 in ABlockThatReachesPastItsEndGives1AndNoText.
    for (const auto& c : cases) {
        const MemoryText memory = toMemory(c.block);
        EXPECT_EQ(memory.code, 0) << c.what;
        EXPECT_EQ(memory.text, expected) << c.what;
    }
}

TEST_P(ExportHostTest, TheFirstNormalStyleIsLeftOutWhereverItStands) {
    // Only the first match is dropped: the later "[NORMAL]" is kept as an ordinary selector. The
    // next case has "[NORMAL]" in first place and loses it, so the match ignores case.
    EXPECT_EQ(selectorsOf(blockOf({italicStyle("A"), italicStyle("[Normal]"), italicStyle("B"), italicStyle("[NORMAL]")})),
              (std::vector<std::string>{"A", "B", "[NORMAL]"}));
    EXPECT_EQ(selectorsOf(blockOf({RecordBuilder("[NORMAL]"), italicStyle("abc")})), std::vector<std::string>{"abc"});
}

TEST_P(ExportHostTest, ARefusedStyleNameGives11AndNoText) {
    for (const char* name : {"a#b", "x{", "}", "a/b", "@x", "a\\b"}) {
        // A valid heading stands before the refused name, so the test also shows that rules ahead
        // of the bad one are not handed over.
        const Bytes block = blockOf({heading1(), italicStyle(name)});
        const MemoryText memory = toMemory(block);
        EXPECT_EQ(memory.code, 11) << name;
        EXPECT_FALSE(memory.handedOver) << name;
        EXPECT_EQ(memory.count, kCountSentinel) << name;
        const FileText file = toFile(block, "host text", 4);
        EXPECT_EQ(file.code, 11) << name;
        // Even a refused export cuts the file at its position: of "host text" only the 4 bytes
        // before it remain.
        EXPECT_EQ(file.contents, "host") << name;
    }
}

TEST_P(ExportHostTest, ABlockThatReachesPastItsEndGives1AndNoText) {
    // Builds a fresh valid block and overwrites one field, 32 bits if `wide`, otherwise 16. The
    // offsets come from `plain`, so both must be built with the same calls or the patch lands on
    // another field.
    const auto patched = [](size_t offset, uint32_t value, bool wide) {
        test::BuiltBlock built = StyleBlockBuilder().add(italicStyle("A")).add(italicStyle("B")).build();
        const ByteSpan out(built.bytes.data(), built.bytes.size());
        if (wide) out.putU32(offset, value);
        else out.putU16(offset, static_cast<uint16_t>(value));
        return built.bytes;
    };
    const test::BuiltBlock plain = StyleBlockBuilder().add(italicStyle("A")).add(italicStyle("B")).build();
    Bytes cut = plain.bytes;
    cut.resize(cut.size() - 3);
    // The second table has one entry but announces 200, which would run far beyond the block.
    Bytes secondTooMany = StyleBlockBuilder().secondTable({1}).add(italicStyle("A")).bytes();
    ByteSpan(secondTooMany.data(), secondTooMany.size()).putU16(blk::kSecondTableCount, 200);
    const struct {
        const char* what;
        Bytes block;
    } cases[] = {
        {"first-table entry of type 3", StyleBlockBuilder().firstTable({{0, 0, 3}}).add(italicStyle("A")).bytes()},
        {"first-table length past the end", patched(plain.firstTableOffset + 12, 0x7FFFFFFF, true)},
        {"second-table count too large", secondTooMany},
        {"section sizes past the end", patched(plain.sectionHeaderOffset + blk::kSectionSize1, 0xFFFF, false)},
        {"record count too large", patched(plain.sectionHeaderOffset + blk::kSectionRecordCount, 3, false)},
        {"record size past the end", patched(plain.recordOffsets[1] + rec::kRecordSize, 0x10000, true)},
        {"record size below its name", patched(plain.recordOffsets[0] + rec::kRecordSize, 275, true)},
        {"name size past the record", patched(plain.recordOffsets[1] + rec::kNameSize, 0x8000, false)},
        {"last record cut short", cut},
    };
    for (const auto& c : cases) {
        const Bytes& block = c.block;
        const MemoryText memory = toMemory(block);
        EXPECT_EQ(memory.code, 1) << c.what;
        EXPECT_FALSE(memory.handedOver) << c.what;
        // Position 3 is the end of "abc", so this shows that nothing is appended; cutting the file
        // there would leave the same contents.
        const FileText file = toFile(block, "abc", 3);
        EXPECT_EQ(file.code, 1) << c.what;
        EXPECT_EQ(file.contents, "abc") << c.what;
    }
}

TEST_P(ExportHostTest, LongStyleNamesAndApostrophesInFaceNamesComeOutWhole) {
    for (const size_t length : {1100u, 1500u, 9000u}) {
        const std::string name(length, 'Q');
        // The short style "Z" follows the long name, so a name that spoiled the text after it
        // would show as well.
        const MemoryText memory = toMemory(blockOf({italicStyle(name), italicStyle("Z")}));
        ASSERT_EQ(memory.code, 0);
        EXPECT_EQ(memory.text, name + kItalicRule + "Z" + kItalicRule) << length;
    }
    // A face name with an apostrophe is put in double quotes, one without in single quotes.
    const MemoryText face = toMemory(blockOf({RecordBuilder("F", rec::kStyleCharacter)
                                                  .charFlags(rec::kCharFontName)
                                                  .fontName("O'Brien Sans"),
                                              RecordBuilder("G", rec::kStyleCharacter)
                                                  .charFlags(rec::kCharFontName)
                                                  .fontName("Gill Sans")}));
    ASSERT_EQ(face.code, 0);
    EXPECT_EQ(face.text, "F {\r\n\tfont-family: \"O'Brien Sans\";\r\n}\r\nG {\r\n\tfont-family: 'Gill Sans';\r\n}\r\n");
}

// The blocks differ in letter, spacing and, for odd k, a second table, so text leaking from one
// export into another changes the result. Name lengths run from 20 to 1023 characters.
TEST_P(ExportHostTest, ExportsOnSeveralThreadsMatchTheSequentialOnes) {
    std::vector<Bytes> blocks;
    std::vector<MemoryText> expected;
    for (int k = 0; k < 6; ++k) {
        StyleBlockBuilder builder;
        if (k % 2) builder.secondTable({7});
        for (int i = 0; i < 60; ++i) {
            builder.add(RecordBuilder(std::string(static_cast<size_t>(20 + 17 * i), static_cast<char>('a' + k)))
                            .basedOn(static_cast<int16_t>(i % 3))
                            .spaceBefore(static_cast<int16_t>(i * k))
                            .borderFlags(static_cast<uint16_t>(i % 16))
                            .borderWidth(30)
                            .listType(static_cast<uint16_t>(1 + i % 8))
                            .fontName(i % 2 ? "Verdana" : "Ma'am")
                            .underline(static_cast<uint8_t>(i & 1)));
        }
        blocks.push_back(builder.bytes());
        expected.push_back(toMemory(blocks.back()));
        ASSERT_EQ(expected.back().code, 0);
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                // Each thread starts at its own block and moves on by one each round: thread 4
                // takes 4, 5, 0, 1 and so on. Ten rounds over six blocks bring each thread to each
                // block at least once.
                const size_t which = static_cast<size_t>(t + round) % blocks.size();
                const MemoryText got = toMemory(blocks[which]);
                if (got.code != 0 || got.text != expected[which].text) ++mismatches;
            }
        });
    }
    // The threads use locals of this test by reference, so they must end before the count is read
    // and the locals go away.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace cssfilter::host
