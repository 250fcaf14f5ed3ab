/*
 * Runs style blocks built in memory through the export and checks the CSS that comes out, as exact
 * text or as parsed selectors and declarations. RecordBuilder makes a style record, blockOf or
 * StyleBlockBuilder packs records into a block, and exportToMemory and exportToFile run it to the
 * two kinds of destination. The first tests settle the form of the output and of the returned
 * counts, the next how records are found and passed over, the last how a style name becomes a
 * selector or stops the export.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export_harness.h"

namespace cssfilter::test {
namespace {

namespace rec = hostformat::rec;

// Lengths are twentieths of a point: 240 and 120 give the 12pt and 6pt of the margin in
// kHeading1Text, and the size -320 gives 16pt. The background colour holds its unset value and has
// no presence flag, so no background line may appear.
RecordBuilder heading1() {
    return RecordBuilder("Heading 1")
        .paraFlags(rec::kKeepWithNext)
        .spaceBefore(240)
        .spaceAfter(120)
        .lineSpacing(100)
        .fontName("Arial")
        .fontSize(-320)
        .fontWeight(700)
        .backColor(rec::kBackColorUnsetHost)
        .charFlags(rec::kCharFontName | rec::kCharFontSize | rec::kCharFontWeight);
}

// The text-align, text-indent and font-style lines come out although heading1 sets nothing for
// them: a paragraph style writes them from default values.
const char kHeading1Text[] =
    "Heading_1 {\r\n"
    "\ttext-align: left;\r\n"
    "\tpage-break-after: avoid;\r\n"
    "\tmargin: 12pt 0pt 6pt 0pt;\r\n"
    "\ttext-indent: 0pt;\r\n"
    "\tline-height: 100%;\r\n"
    "\tfont-family: 'Arial';\r\n"
    "\tfont-size: 16pt;\r\n"
    "\tfont-weight: bold;\r\n"
    "\tfont-style: normal;\r\n"
    "}\r\n";

TEST(ExportOutput, Heading1GivesExactlyItsElevenLines) {
    const Bytes block = blockOf({heading1()});
    const MemoryResult memory = exportToMemory(block);
    ASSERT_EQ(memory.code, 0);
    EXPECT_EQ(memory.text, kHeading1Text);

    // The whole contents are compared, so the NUL that closes the memory block would fail here if
    // it reached the file.
    const FileResult file = exportToFile(block);
    ASSERT_EQ(file.code, 0);
    EXPECT_EQ(file.contents, kHeading1Text);
}

TEST(ExportOutput, MemoryBlockIsTheTextAndOneNulAndTheCountIsTheText) {
    // A character style writes just what its flags mark as present, so this one adds a single
    // declaration and none of the paragraph lines.
    const Bytes block = blockOf({heading1(), RecordBuilder("Emphasis", rec::kStyleCharacter)
                                                 .italic(1)
                                                 .charFlags(rec::kCharItalic)});
    const MemoryResult memory = exportToMemory(block);
    ASSERT_EQ(memory.code, 0);
    ASSERT_TRUE(memory.handedOver);
    const std::string expected = std::string(kHeading1Text) + "Emphasis {\r\n\tfont-style: italic;\r\n}\r\n";
    EXPECT_EQ(memory.text, expected);
    EXPECT_EQ(memory.blockSize, expected.size() + 1);
    EXPECT_TRUE(memory.endsWithNul);
    EXPECT_EQ(memory.count, expected.size());
}

TEST(ExportOutput, FileGetsTheSameTextFromItsCurrentPositionAndIsCutThere) {
    const Bytes block = blockOf({heading1(), RecordBuilder("Body Text").spaceAfter(100)});
    const MemoryResult memory = exportToMemory(block);
    ASSERT_EQ(memory.code, 0);

    // Each case gives the old contents and the position where the export starts. With "0123456789"
    // and 4, the file must end up as 0123 followed by the text, with 456789 gone.
    const struct {
        const char* before;
        long at;
    } cases[] = {{"", 0}, {"0123456789", 4}, {"0123", 4}, {"abcdef", 0}};
    for (const auto& c : cases) {
        const FileResult file = exportToFile(block, c.before, c.at);
        ASSERT_EQ(file.code, 0);
        EXPECT_EQ(file.contents, std::string(c.before).substr(0, static_cast<size_t>(c.at)) + memory.text) << c.before;
        EXPECT_EQ(file.count, memory.text.size());
    }
}

TEST(ExportOutput, NothingToExportGivesAnEmptyTextAndSuccess) {
    // A section length of 48 or 0 hides the record that is in the block, and so does a record
    // count of 0. In the last case italic(1) has no kCharItalic beside it, so the value is ignored
    // and the style has nothing to write.
    const struct {
        const char* what;
        Bytes block;
    } cases[] = {
        {"section length 48", StyleBlockBuilder().add(heading1()).sectionLength(48).bytes()},
        {"section length 0", StyleBlockBuilder().add(heading1()).sectionLength(0).bytes()},
        {"length 49, no records", StyleBlockBuilder().sectionLength(49).bytes()},
        {"count 0 though a record follows", StyleBlockBuilder().add(heading1()).recordCount(0).bytes()},
        {"only passed-over records", blockOf({RecordBuilder("[NORMAL]"), RecordBuilder("", rec::kStyleParagraph),
                                              RecordBuilder("Kind0", 0), RecordBuilder("Kind3", 3)})},
        {"a character style without presence flags", blockOf({RecordBuilder("C", rec::kStyleCharacter).italic(1)})},
    };
    for (const auto& c : cases) {
        const MemoryResult memory = exportToMemory(c.block);
        EXPECT_EQ(memory.code, 0) << c.what;
        // An empty result still hands over a block holding the NUL alone, unlike a failed export,
        // which hands over nothing and reports 0xFFFFFFFF as the count.
        EXPECT_TRUE(memory.handedOver) << c.what;
        EXPECT_EQ(memory.blockSize, 1u) << c.what;
        EXPECT_TRUE(memory.endsWithNul) << c.what;
        EXPECT_EQ(memory.count, 0u) << c.what;

        // Position 5 is just after the bar. No text is written over "cut", so it can disappear
        // only if the file is truncated there.
        const FileResult file = exportToFile(c.block, "keep|cut", 5);
        EXPECT_EQ(file.code, 0) << c.what;
        EXPECT_EQ(file.contents, "keep|") << c.what;
        EXPECT_EQ(file.count, 0u) << c.what;
    }
}

std::vector<std::string> selectorsOf(const Bytes& block) {
    const MemoryResult result = exportToMemory(block);
    // This has to be EXPECT: the ASSERT macros of GoogleTest need a function that returns void.
    EXPECT_EQ(result.code, 0);
    std::vector<std::string> out;
    for (const ParsedRule& rule : parseRules(result.text)) out.push_back(rule.selector);
    return out;
}

TEST(ExportWalk, ReachesTheSectionThroughEitherTable) {
    using test::FirstTableEntry;
    // The builder comes in by value, so each case lays out its own block around the same two
    // records and one expected text serves them all.
    const auto withRecords = [](StyleBlockBuilder builder) {
        return builder.add(RecordBuilder("One")).add(RecordBuilder("Two", rec::kStyleCharacter)
                                                         .fontSize(-200)
                                                         .charFlags(rec::kCharFontSize))
            .bytes();
    };
    // The cases vary what surrounds the records. A second table makes the entry types of the first
    // irrelevant: 7 and 0 pass here, while type 0 without a second table ends the export with 1.
    const struct {
        const char* what;
        Bytes block;
    } cases[] = {
        {"default first table", withRecords(StyleBlockBuilder())},
        {"first table of one empty entry", withRecords(StyleBlockBuilder().firstTable({{0, 0}}).gapBeforeFirstTable(0))},
        {"first table of long entries",
         withRecords(StyleBlockBuilder().firstTable({{200, 1000}, {1, 0}, {0, 70000}, {17, 3}}).gapBeforeFirstTable(50))},
        {"second table", withRecords(StyleBlockBuilder().secondTable({0, 10, 300}))},
        {"second table, first table not of type 2",
         withRecords(StyleBlockBuilder().firstTable({{4, 4, 7}, {0, 0, 0}}).secondTable({5}))},
        {"second table of one entry", withRecords(StyleBlockBuilder().secondTable({0}))},
        {"other section sizes", withRecords(StyleBlockBuilder().sectionSizes(34, 0, 0))},
        {"large section sizes", withRecords(StyleBlockBuilder().sectionSizes(60000, 5000, 1))},
        {"trailing host bytes", withRecords(StyleBlockBuilder().trailingBytes(100))},
        {"records with items", StyleBlockBuilder()
                                   .add(RecordBuilder("One").items(40))
                                   .add(RecordBuilder("Two", rec::kStyleCharacter)
                                            .fontSize(-200)
                                            .charFlags(rec::kCharFontSize)
                                            .items(100))
                                   .bytes()},
    };
    const std::string expected =
        "One {\r\n\ttext-align: left;\r\n\tmargin: 0pt 0pt 0pt 0pt;\r\n\ttext-indent: 0pt;\r\n\tfont-style: normal;\r\n}\r\n"
        "Two {\r\n\tfont-size: 10pt;\r\n}\r\n";
    for (const auto& c : cases) {
        const MemoryResult result = exportToMemory(c.block);
        EXPECT_EQ(result.code, 0) << c.what;
        EXPECT_EQ(result.text, expected) << c.what;
    }
}

TEST(ExportWalk, FirstNormalStyleIsLeftOutWhereverItStands) {
    // The comparison ignores case and needs the whole name, and one match is dropped: of [Normal],
    // A, [NORMAL], the last is exported. A record of kind 0 does not use up that omission, so with
    // one of those and two paragraph styles of the name, one selector remains and not two.
    const struct {
        const char* what;
        std::vector<RecordBuilder> records;
        std::vector<std::string> selectors;
    } cases[] = {
        {"first", {RecordBuilder("[NORMAL]"), RecordBuilder("A")}, {"A"}},
        {"after others, lower case", {RecordBuilder("A"), RecordBuilder("B"), RecordBuilder("[normal]"), RecordBuilder("C")},
         {"A", "B", "C"}},
        {"mixed case first", {RecordBuilder("[NoRmAl]"), RecordBuilder("A")}, {"A"}},
        {"second one is exported", {RecordBuilder("[Normal]"), RecordBuilder("A"), RecordBuilder("[NORMAL]")},
         {"A", "[NORMAL]"}},
        {"character style of that name", {RecordBuilder("[NORMAL]", rec::kStyleCharacter).charFlags(rec::kCharItalic),
                                          RecordBuilder("[NORMAL]")},
         {"[NORMAL]"}},
        {"a passed-over one does not count",
         {RecordBuilder("[NORMAL]", 0), RecordBuilder("[NORMAL]"), RecordBuilder("[NORMAL]")}, {"[NORMAL]"}},
        {"three-character name is never compared", {RecordBuilder("abc"), RecordBuilder("[NORMAL]")}, {"abc"}},
        {"a longer name is not it", {RecordBuilder("[NORMAL]x"), RecordBuilder("[NORMAL] ")}, {"[NORMAL]x", "[NORMAL]_"}},
        {"no NUL after the name", {RecordBuilder("x").rawName(test::Bytes{'[', 0, 'N', 0, 'O', 0, 'R', 0, 'M', 0,
                                                                                 'A', 0, 'L', 0, ']', 0}),
                                   RecordBuilder("A")},
         {"A"}},
    };
    for (const auto& c : cases) EXPECT_EQ(selectorsOf(blockOf(c.records)), c.selectors) << c.what;
}

TEST(ExportWalk, RecordsArePassedOverByNameSizeAndKind) {
    // A record counts when its kind is paragraph or character and its name has a character before
    // the first NUL. In {0, 0, 'A', 0} the A stands behind the NUL and does not help.
    const std::vector<RecordBuilder> records = {
        RecordBuilder(""),                         // nameSize 2
        RecordBuilder("x").nameSize(0).items(2),   // nameSize 0
        RecordBuilder("Kind0", 0),
        RecordBuilder("Kind3", 3),
        RecordBuilder("Kind0xFFFF", 0xFFFF),
        RecordBuilder("x").rawName({0, 0, 0, 0}),  // nameSize 4, but the name ends at once
        RecordBuilder("x").rawName({0, 0, 'A', 0}),
        RecordBuilder("Y"),                        // nameSize 4: exported
        RecordBuilder("Z", rec::kStyleCharacter).charFlags(rec::kCharItalic),
    };
    EXPECT_EQ(selectorsOf(blockOf(records)), (std::vector<std::string>{"Y", "Z"}));
}

TEST(ExportWalk, StylesOfTheSameNameGiveRulesInBlockOrder) {
    const MemoryResult result = exportToMemory(blockOf({
        RecordBuilder("Dup").spaceBefore(20),
        RecordBuilder("Other", rec::kStyleCharacter).charFlags(rec::kCharItalic),
        RecordBuilder("Dup").spaceBefore(40),
    }));
    ASSERT_EQ(result.code, 0);
    const std::vector<ParsedRule> rules = parseRules(result.text);
    // The size is asserted first because the indexes below would otherwise reach past the vector.
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].selector, "Dup");
    // Index 0 is text-align, so index 1 is the margin. The top margins, 20 / 20 = 1pt here and 40
    // / 20 = 2pt in the third rule, tell the two Dup rules apart and prove their order.
    EXPECT_EQ(rules[0].declarations[1], "margin: 1pt 0pt 0pt 0pt");
    EXPECT_EQ(rules[1].selector, "Other");
    EXPECT_EQ(rules[2].selector, "Dup");
    EXPECT_EQ(rules[2].declarations[1], "margin: 2pt 0pt 0pt 0pt");
}

TEST(ExportWalk, AStyleWithoutDeclarationsLeavesNoTrace) {
    // "Unset" has flags but keeps default values, and for size and colour these give no
    // declaration. The italic flag differs: with its value left alone it gives normal.
    const MemoryResult result = exportToMemory(blockOf({
        RecordBuilder("A", rec::kStyleCharacter).charFlags(rec::kCharItalic),
        RecordBuilder("Nothing", rec::kStyleCharacter),
        RecordBuilder("Unset", rec::kStyleCharacter).charFlags(rec::kCharFontSize | rec::kCharTextColor),
        RecordBuilder("B", rec::kStyleCharacter).charFlags(rec::kCharItalic),
    }));
    ASSERT_EQ(result.code, 0);
    EXPECT_EQ(result.text, "A {\r\n\tfont-style: normal;\r\n}\r\nB {\r\n\tfont-style: normal;\r\n}\r\n");
}

TEST(ExportSelector, SpacesBecomeUnderscoresAndNothingElseChanges) {
    // Each character becomes one byte: U+00E9 turns into 0xE9, and U+4E2D, which does not fit,
    // into a question mark. Two spaces give two underscores, so runs are not collapsed.
    const struct {
        std::u16string name;
        std::string selector;
    } cases[] = {
        {u"Heading 1", "Heading_1"},
        {u"  ", "__"},
        {u"a.b:c[d] e", "a.b:c[d]_e"},
        {u"MiXeD 09", "MiXeD_09"},
        {u"caf\u00e9", "caf\xe9"},
        {u"x\u4e2dy", "x?y"},
        {u"tab\there", "tab\there"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> selectors = selectorsOf(blockOf({RecordBuilder(c.name)}));
        EXPECT_EQ(selectors, std::vector<std::string>{c.selector});
    }
}

TEST(ExportSelector, RefusedCharacterInAnyNameEndsTheExportWith11AndNoText) {
    for (const char* name : {"a#b", "{", "x}", "a/b", "@media", "back\\slash", "#"}) {
        for (const bool characterStyle : {false, true}) {
            // As a character style without flags this record would give no rule, yet its name
            // still ends the export.
            RecordBuilder bad(name, characterStyle ? rec::kStyleCharacter : rec::kStyleParagraph);
            const Bytes block = blockOf({heading1(), RecordBuilder("Fine"), bad});  // the bad one comes last
            // Two good styles precede the refused one, so their text has to be held back until all
            // names have passed.
            const MemoryResult memory = exportToMemory(block);
            EXPECT_EQ(memory.code, 11) << name;
            EXPECT_FALSE(memory.handedOver) << name;
            EXPECT_EQ(memory.count, 0xFFFFFFFFu) << name;

            const FileResult file = exportToFile(block, "before", 6);
            EXPECT_EQ(file.code, 11) << name;
            EXPECT_EQ(file.contents, "before") << name;
        }
    }
}

TEST(ExportSelector, PassedOverRecordsAreNotChecked) {
    // The kind is looked at before the name: "a#b" gives 11 as a paragraph style but is skipped as
    // kind 0.
    const Bytes block = blockOf({RecordBuilder("a#b", 0), RecordBuilder("A")});
    EXPECT_EQ(selectorsOf(block), std::vector<std::string>{"A"});
}

}  // namespace
}  // namespace cssfilter::test
