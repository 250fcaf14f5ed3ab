// cssfilter explain, in process: every kind of loss with its reason and place, the records
// of the selectors, and what is kept, spread and overridden.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/explain.h"

namespace cssfilter::cli {
namespace {

// Gives the CSS the zero byte that ends the host's text; explainSheet is handed the bytes with
// that terminator included.
std::vector<uint8_t> hostBytes(const std::string& css) {
    std::vector<uint8_t> bytes(css.begin(), css.end());
    bytes.push_back(0);
    return bytes;
}

// Splits a listing into lines without their line ends; the newline after the last line adds no
// empty entry.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The losses alone, without rule, style or kept lines, so an expected list is complete when it
// names each loss.
std::vector<std::string> droppedLines(const std::string& css) {
    return linesOf(renderExplainText(explainSheet(hostBytes(css)), "s.css", true));
}

// The full listing, heading lines included, in the order the renderer writes them.
std::vector<std::string> allLines(const std::string& css) {
    return linesOf(renderExplainText(explainSheet(hostBytes(css)), "s.css", false));
}

struct DropCase {
    const char* what;
    std::string css;
    // The complete list in order: a side that is fine must be left out here, and a shorthand may
    // need several lines.
    std::vector<std::string> dropped;
};

// Pins the exact wording, place and order of the losses. Other code reads these lines back as
// text, as the summary does, so a changed reason is a change for it as well.
TEST(Explain, EachKindOfLossIsOneLineWithItsPlaceAndReason) {
    // A shorthand is judged by its parts: in "margin: auto 2pt" only top and bottom are lost,
    // while five values refuse the whole margin. Sides come in the order top, bottom, right, left.
    // In the cases that begin with "display: block; " those 16 characters move the next
    // declaration from column 5 to 21. Several cases put a good rule beside the lost text, which
    // adds no line and shows that reading goes on around the loss.
    const DropCase cases[] = {
        {"unknown property", "p { colour: red }", {"s.css:1:5: dropped: colour: red (unknown property)"}},
        {"a length refused", "p {\n  margin-top: auto;\n}",
         {"s.css:2:3: dropped: margin-top: auto (margin-top takes a length)"}},
        {"a keyword refused", "p { text-align: middle }",
         {"s.css:1:5: dropped: text-align: middle (text-align takes left, right, center or justify)"}},
        {"a colour refused", "p { color: reddish }", {"s.css:1:5: dropped: color: reddish (color takes a colour)"}},
        {"a property the reader keeps no value of", "p { cursor: pointer }",
         {"s.css:1:5: dropped: cursor: pointer (the host cannot carry cursor)"}},
        {"a side of a shorthand refused", "p { margin: auto 2pt }",
         {"s.css:1:5: dropped: margin-top: auto (margin-top takes a length)",
          "s.css:1:5: dropped: margin-bottom: auto (margin-bottom takes a length)"}},
        {"a border word that fits nowhere", "p { display: block; border: 1px solid wobbly }",
         {"s.css:1:21: dropped: border: wobbly (not a width, a border style or a colour)"}},
        {"a border-side word that fits nowhere", "p { display: block; border-left: thin groovy }",
         {"s.css:1:21: dropped: border-left: groovy (not a width, a border style or a colour)"}},
        {"background words besides the colour", "p { background: url(x.png) red repeat-x }",
         {"s.css:1:5: dropped: background: url(x.png) (the host takes only a colour from background)",
          "s.css:1:5: dropped: background: repeat-x (the host takes only a colour from background)"}},
        {"list-style words", "p { list-style: square fancy }",
         {"s.css:1:5: dropped: list-style: fancy (not a list-style position or type)"}},
        {"a list image", "p { list-style: url(dot.png) }",
         {"s.css:1:5: dropped: list-style-image: url(dot.png) (the host cannot carry list-style-image)"}},
        {"text-decoration words", "p { text-decoration: underline blink }",
         {"s.css:1:5: dropped: text-decoration: blink (the host carries only underline, line-through and none)"}},
        {"too many margin values", "p { margin: 1pt 2pt 3pt 4pt 5pt }",
         {"s.css:1:5: dropped: margin: 1pt 2pt 3pt 4pt 5pt (margin takes one to four values)"}},
        {"too many border widths", "p { border-width: 1px 2px 3px 4px 5px }",
         {"s.css:1:5: dropped: border-width: 1px 2px 3px 4px 5px (border-width takes one to four values)"}},
        {"too many border colours, and styles that give nothing without a width",
         "p { display: block; border: red red red red red solid }",
         {"s.css:1:21: dropped: border: red red red red red solid (border takes at most four colours)",
          "s.css:1:21: dropped: border-top-style: solid (the record is the same without it)",
          "s.css:1:21: dropped: border-bottom-style: solid (the record is the same without it)",
          "s.css:1:21: dropped: border-right-style: solid (the record is the same without it)",
          "s.css:1:21: dropped: border-left-style: solid (the record is the same without it)"}},
        {"no value", "p { color: ; font-size: 12pt }", {"s.css:1:5: dropped: color (no value)"}},
        {"valid CSS the host cannot carry", "p { letter-spacing: 2px }",
         {"s.css:1:5: dropped: letter-spacing: 2px (the host cannot carry letter-spacing)"}},
        {"padding outside a table part", "p { display: block; padding-top: 2pt }",
         {"s.css:1:21: dropped: padding-top: 2pt (only table parts carry padding-top)"}},
        {"a first-line indent in a table cell", "td { display: table-cell; text-indent: 1pt }",
         {"s.css:1:27: dropped: text-indent: 1pt (a table part carries no text-indent)"}},
        {"a display kind without attributes", "col { display: table-column; color: red }",
         {"s.css:1:30: dropped: color: red (display: table-column carries no attributes)"}},
        {"an at-rule with a block", "@media print { p { color: red } }\nh1 { color: red }",
         {"s.css:1:1: dropped: @media print (the filter passes over at-rules)"}},
        {"an at-rule statement", "h1 { color: red }\n  @import url(a.css);",
         {"s.css:2:3: dropped: @import url(a.css) (the filter passes over at-rules)"}},
        {"text ended by a stray semicolon", "h1 { color: red }\nnot a rule; p { color: red }",
         {"s.css:2:1: dropped: not a rule (text outside any rule)"}},
        {"a block without a selector", "h1 { color: red }\n{ color: red }",
         {"s.css:2:1: dropped: a block without a selector"}},
        {"an empty block", "h1 { color: red }\np.x{}", {"s.css:2:1: dropped: p.x {} (an empty block makes no rule)"}},
        {"a rule the text ends inside", "h1 { color: red }\np {",
         {"s.css:2:1: dropped: p (the text ends before its block)"}},
        {"a declaration that yields nothing", "p { font-family: , }",
         {"s.css:1:5: dropped: font-family: , (nothing in it that the filter keeps)"}},
    };
    for (const DropCase& c : cases) {
        // Names the case in the failure output, since the loop reports the same source line for
        // each of them.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(droppedLines(c.css), c.dropped) << c.css;
    }
}

// Runs one sheet through the four outcomes that are not dropped lines, checking the headings of
// each rule as well: first the rule line, then one style line for each selector, then the
// declarations.
TEST(Explain, WhatIsKeptSpreadOrOverriddenIsNoLoss) {
    // The sheet repeats h1 and em on purpose. The red of the first rule loses to blue for h1 but
    // still reaches h2, so it counts as kept; the italic of em has no other selector to serve and
    // is overridden.
    const std::vector<std::string> lines = allLines(
        "/* a comment */ h1, h2 { color: red; margin: 1pt 0 }\r\n"
        "h1 {\tcolor: blue; font-family: 'Times New Roman', serif }\n"
        "em { display: inline; font-style: italic }\n"
        "em { font-style: normal }");
    const std::vector<std::string> expected = {
        "s.css:1:17: rule: h1, h2",
        "s.css:1:17: style h1: record 1, a paragraph style",
        "s.css:1:17: style h2: record 2, a paragraph style",
        "s.css:1:26: kept: color: red",
        "s.css:1:38: spread: margin: 1pt 0 -> margin-{top,bottom}: 1pt; margin-{right,left}: 0",
        "s.css:2:1: rule: h1",
        "s.css:2:1: style h1: merged into record 1",
        "s.css:2:6: kept: color: blue",
        "s.css:2:19: kept: font-family: 'Times New Roman', serif -> font-family: Times New Roman",
        "s.css:3:1: rule: em",
        "s.css:3:1: style em: record 3, a character style, element kind inline",
        "s.css:3:6: kept: display: inline",
        // An overridden declaration changes no record: it is shown as overridden only.
        "s.css:3:23: overridden: font-style: italic (the declaration at line 4, column 6 wins for em)",
        "s.css:4:1: rule: em",
        "s.css:4:1: style em: merged into record 3",
        "s.css:4:6: kept: font-style: normal",
    };
    EXPECT_EQ(lines, expected);
}

// Checks the gathered data itself and not the text. A selector either opens a record, repeats an
// earlier one or is refused for its length.
TEST(Explain, SelectorsTellTheirRecordOrWhyTheyHaveNone) {
    // Long enough for the host to refuse the name, which the third rule needs.
    const std::string longName(40000, 'q');
    const Explanation ex = explainSheet(hostBytes("a, b { color: red }\nb { colour: blue }\n" + longName +
                                                  " { color: red }\ncol { display: table-column }\n"));
    // The result and the rule count are asserted because the loop below indexes into rules.
    ASSERT_EQ(ex.result, 0);
    ASSERT_EQ(ex.rules.size(), 4u);
    // Rule and selector are indexes from 0, while records are numbered from 1, so 0 stands for no
    // record.
    struct Expected {
        size_t rule;
        size_t selector;
        SelectorOutcome outcome;
        uint32_t record;
        RecordContent content;
    };
    // The second b points back to record 2, and its content is Nothing because its one declaration
    // is an unknown property. The refused name takes no number: col, the next rule, gets record 3.
    // A display kind that carries no attributes still makes a record, with the element kind alone.
    const Expected expected[] = {
        {0, 0, SelectorOutcome::Record, 1, RecordContent::Attributes},
        {0, 1, SelectorOutcome::Record, 2, RecordContent::Attributes},
        {1, 0, SelectorOutcome::Duplicate, 2, RecordContent::Nothing},
        {2, 0, SelectorOutcome::NameTooLong, 0, RecordContent::Nothing},
        {3, 0, SelectorOutcome::Record, 3, RecordContent::ElementKindOnly},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE("rule " + std::to_string(e.rule));
        const ExplainSelector& selector = ex.rules[e.rule].selectors[e.selector];
        EXPECT_EQ(selector.outcome, e.outcome);
        EXPECT_EQ(selector.record, e.record);
        EXPECT_EQ(selector.content, e.content);
    }
    // The records are those of a, b and col; the repeated selector and the refused one add none.
    EXPECT_EQ(ex.recordCount, 3u);
    // In the listing a long name is cut to its first 60 characters and three dots. The refused
    // style has one line for itself and none for the declaration in its block, and the good rule
    // before it adds no loss.
    EXPECT_EQ(droppedLines("x { color: red }\n" + longName + " { color: red }"),
              std::vector<std::string>{"s.css:2:1: dropped: style " + std::string(60, 'q') +
                                       "... (the name is too long for the host)"});
}

// A rule whose declarations are all lost still gets its record and says that it is empty. A sheet
// with no rule at all fails the import but can still be rendered.
TEST(Explain, AnEmptyRecordAndAFailedImportAreShown) {
    const std::vector<std::string> empty = allLines("p { colour: red }");
    ASSERT_GE(empty.size(), 2u);
    // The style line is second, after the rule line, hence the size check before it is read.
    EXPECT_EQ(empty[1], "s.css:1:1: style p: record 1, empty: no declaration for p was kept");

    // With the only rule inside an at-rule nothing is left to import, so the result is not the 0
    // of a good sheet. The skipped at-rule is listed all the same, which tells the user why.
    const Explanation noRule = explainSheet(hostBytes("@media print { p { color: red } }"));
    EXPECT_EQ(noRule.result, 9);
    EXPECT_EQ(renderExplainText(noRule, "s.css", true),
              "s.css:1:1: dropped: @media print (the filter passes over at-rules)\n");
}

// Columns count characters of the decoded text; line ends are LF, CR LF and CR.
TEST(Explain, PlacesCountLinesAndColumnsOfTheDecodedText) {
    // The expected line has no newline; the comparison adds it, so the rendering must hold this
    // one line and nothing more.
    struct Case {
        std::string bytes;
        std::string line;
    };
    // Builds UTF-16 bytes with the low byte of each unit first, whatever the byte order of the
    // machine. The length constructor is used for the closing zero unit because a literal "\0"
    // would convert to an empty string.
    const std::string utf16 = [] {
        const std::u16string text = u"\uFEFFh1 {\r\n  caf\u00e9-color: red }";
        std::string bytes;
        for (char16_t unit : text) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        return bytes + std::string(2, '\0');
    }();
    const Case cases[] = {
        {"h1 {\r\n\r\n  colour: red }", "s.css:3:3: dropped: colour: red (unknown property)"},
        {"h1 {\r\r  colour: red }", "s.css:3:3: dropped: colour: red (unknown property)"},
        {"h1 { /* note */ colour: red }", "s.css:1:17: dropped: colour: red (unknown property)"},
        {"h1 {\t\tcolour: red }", "s.css:1:7: dropped: colour: red (unknown property)"},
        {"\xEF\xBB\xBFh1 { colour: red }", "s.css:1:6: dropped: colour: red (unknown property)"},
        {utf16, "s.css:2:3: dropped: caf-color: red (unknown property)"},
    };
    for (const Case& c : cases) {
        // Copying by iterators keeps the zero bytes inside the UTF-16 text, where a C string would
        // stop at the first one. The extra zero added below follows that text's own zero unit.
        std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        bytes.push_back(0);
        const std::string shown = renderExplainText(explainSheet(bytes), "s.css", true);
        EXPECT_EQ(shown, c.line + "\n") << c.bytes;
    }
}

// The lines come in document order even where the gathered parts do not: a rule's lines and a
// skipped text's at one place keep the rule's first, and lines are held back only until nothing
// still to come can precede them.
TEST(Explain, LinesComeInDocumentOrderWhateverOrderThePartsAreIn) {
    Explanation ex;
    for (int i = 0; i < 10; ++i) ex.text += "xxxxxxxxx\n";  // offset 10 * (L - 1) + C - 1 is line L, column C
    // Makes a complete rule with one selector and at most one definition; a definedAt of 0 means
    // no definition. The selectors keep their default outcome, and the expected listing has no
    // style lines for them.
    const auto rule = [](size_t offset, const char* selector, size_t definedAt, const char* name) {
        ExplainRule made;
        made.offset = offset;
        made.finished = made.added = true;
        made.selectors.push_back({});
        made.selectors.back().text = selector;
        if (definedAt != 0) {
            ExplainDeclaration defined;
            defined.offset = definedAt;
            defined.name = name;
            defined.value = "1";
            defined.defined = true;
            made.declarations.push_back(defined);
        }
        return made;
    };
    // The rules are out of order, and b, which starts at 20, has its definition at 60, beyond the
    // start of a at 30. Its heading must therefore go out early while its definition waits until a
    // and the definition of a are written.
    ex.rules = {rule(30, "a", 35, "--x"), rule(20, "b", 60, "--y"), rule(70, "c", 0, "")};
    // The skips are out of order too. The at-rule shares offset 20 with rule b, which tests the
    // tie: the heading of b is written first.
    ex.skips = {{SkipKind::AtRule, 20, "@media x"}, {SkipKind::StrayText, 5, "junk"}};
    const std::string expected =
        "s.css:1:6: dropped: junk (text outside any rule)\n"
        "s.css:3:1: rule: b\n"
        "s.css:3:1: dropped: @media x (the filter passes over at-rules)\n"
        "s.css:4:1: rule: a\n"
        "s.css:4:6: defined: --x: 1\n"
        "s.css:7:1: defined: --y: 1\n"
        "s.css:8:1: rule: c\n";
    // Each part appears once and in order of place, so this catches lines that were held back and
    // then lost as well as lines written too soon.
    EXPECT_EQ(renderExplainText(ex, "s.css", false), expected);
}

// A large listing reaches its sink in pieces of whole lines, none much over the piece size.
TEST(Explain, TextComesInPiecesOfWholeLines) {
    std::string css;
    for (int i = 0; i < 3000; ++i) css += "p { color: red; colour: blue }\n@page { margin: 1in }\n";
    const Explanation ex = explainSheet(hostBytes(css));
    // Both renderings are cut into pieces, and the dropped-only one writes far less, so each is
    // checked by itself.
    for (const bool droppedOnly : {false, true}) {
        std::vector<std::string> pieces;
        // The sink copies each view into a string, so the checks do not depend on how long the
        // renderer's buffer lasts.
        renderExplainText(ex, "s.css", droppedOnly, [&](std::string_view piece) { pieces.emplace_back(piece); });
        // With only one or two pieces the cutting would hardly be tested, so the listing must be
        // large enough for more.
        ASSERT_GT(pieces.size(), 2u) << droppedOnly;
        std::string joined;
        for (const std::string& piece : pieces) {
            // Asserted and not just expected, because back() on an empty string is undefined.
            ASSERT_FALSE(piece.empty());
            EXPECT_EQ(piece.back(), '\n');
            // A piece may pass the set size by the line that fills it; the allowance of 200 is
            // more than any line of this sheet needs.
            EXPECT_LT(piece.size(), kTextPieceSize + 200);
            joined += piece;
        }
        const std::vector<std::string> lines = linesOf(joined);
        // Each round gives five lines in full: the rule, its style, color, colour and the at-rule.
        // Only the last two are losses. That makes 15000 lines in full and 6000 dropped. The
        // earlier reds are overridden by later rules for p, which changes their wording but not
        // the count.
        EXPECT_EQ(lines.size(), (droppedOnly ? 2u : 5u) * 3000);
        // The last line shows that what remained in the buffer at the end also reached the sink.
        EXPECT_EQ(lines.back(), "s.css:6000:1: dropped: @page (the filter passes over at-rules)");
    }
}

}  // namespace
}  // namespace cssfilter::cli
