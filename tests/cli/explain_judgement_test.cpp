// explain calls a declaration kept or spread only when it changes its record's bytes; custom
// properties show as definitions and each var() as what it became.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/explain.h"

namespace cssfilter::cli {
namespace {

// Runs explain in process on one sheet and splits its text listing into lines. With droppedOnly
// true the renderer leaves out what is not a loss, such as the rule, style, kept and defined
// lines.
std::vector<std::string> explainLines(const std::string& css, bool droppedOnly) {
    std::vector<uint8_t> bytes(css.begin(), css.end());
    // The text handed to explainSheet ends in a zero byte, as the host ends it, so the byte is
    // added after the CSS and takes part in no column.
    bytes.push_back(0);
    std::vector<std::string> lines;
    std::istringstream in(renderExplainText(explainSheet(bytes), "s.css", droppedOnly));
    // getline strips the line end, so expected lines are written without it, and the final newline
    // of the listing gives no empty last entry.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct Case {
    const char* what;
    // Places in the expected lines count from 1 in this string, so a changed space shifts them:
    // after "p { " the first declaration is at column 5, and after "color: red; " the next one is
    // at 17.
    std::string css;
    std::vector<std::string> lines;  // after the rule and style lines
};

// Compares the complete list of lines in order, so an extra, missing or misplaced line fails the
// case as well as a wrong reason. Only the first rule's two heading lines are taken off. A case
// with a second rule must list that rule's own rule and style lines.
void expectDeclarationLines(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::vector<std::string> lines = explainLines(c.css, false);
        // The rule's own line and its style line come first.
        if (lines.size() >= 2) lines.erase(lines.begin(), lines.begin() + 2);
        // A listing of fewer than two lines is compared as it is, so the failure message shows
        // what was rendered.
        EXPECT_EQ(lines, c.lines) << c.what << ": " << c.css;
    }
}

// Each declaration here is one the reader understands; what decides between kept, spread and
// dropped is whether the record differs because of it. Where two declarations can imply the same
// bytes, as widows with orphans or a cell display with borders, both must still be reported as
// kept or spread, not as losses.
TEST(ExplainJudgement, AValueTheRecordHasNoFieldForIsALoss) {
    // A shorthand gets one spread line with all its sides, then a dropped line for each side that
    // gives no field: "margin: 1pt 2em" keeps top and bottom and loses right and left, so it takes
    // three lines. The rem case counts a rem as 12pt, so 1.5rem becomes 18pt. The padding case
    // uses a table cell because padding elsewhere is dropped for another reason.
    expectDeclarationLines({
        {"oblique", "p { font-style: oblique }", {"s.css:1:5: dropped: font-style: oblique (the host has no oblique)"}},
        {"italic is kept", "p { font-style: italic }", {"s.css:1:5: kept: font-style: italic"}},
        {"a relative size keyword", "p { font-size: smaller }",
         {"s.css:1:5: dropped: font-size: smaller (the host has no smaller size)"}},
        {"calc()", "p { font-size: calc(1em + 2px) }",
         {"s.css:1:5: dropped: font-size: calc(1em + 2px) (the host has no calc())"}},
        {"em margins", "p { margin-left: 2em }", {"s.css:1:5: dropped: margin-left: 2em (em margins give no field)"}},
        {"percentage margins", "p { margin-top: 5% }",
         {"s.css:1:5: dropped: margin-top: 5% (percentage margins give no field)"}},
        {"a cell's em padding and baseline alignment", "s { display: table-cell; vertical-align: baseline; "
                                                       "border-top: 1pt dotted; padding-left: 1em }",
         {"s.css:1:5: kept: display: table-cell",
          "s.css:1:26: dropped: vertical-align: baseline (the host has no vertical-align: baseline)",
          "s.css:1:52: spread: border-top: 1pt dotted -> border-top-width: 1pt; border-top-style: dotted",
          "s.css:1:76: dropped: padding-left: 1em (em paddings give no field)"}},
        {"auto", "p { color: red; height: auto }",
         {"s.css:1:5: kept: color: red", "s.css:1:17: dropped: height: auto (auto gives the record what it has without it)"}},
        {"widows and orphans stand in for each other, both count", "p { widows: 3; orphans: 3 }",
         {"s.css:1:5: kept: widows: 3", "s.css:1:16: kept: orphans: 3"}},
        {"a display that borders imply still counts", "td { display: table-cell; border: 1pt solid }",
         {"s.css:1:6: kept: display: table-cell",
          "s.css:1:27: spread: border: 1pt solid -> border-{top,bottom,right,left}-width: 1pt; "
          "border-{top,bottom,right,left}-style: solid"}},
        {"rem sizes reach the record", "p { font-size: 1.5rem }", {"s.css:1:5: kept: font-size: 1.5rem -> font-size: 18pt"}},
        {"a shorthand with one useful part is spread", "p { margin: 1pt 2em }",
         {"s.css:1:5: spread: margin: 1pt 2em -> margin-{top,bottom}: 1pt; margin-{right,left}: 2em",
          "s.css:1:5: dropped: margin-right: 2em (em margins give no field)",
          "s.css:1:5: dropped: margin-left: 2em (em margins give no field)"}},
    });
}

// A var() that gets a value has a var line just before the line of its declaration, both at the
// declaration's place. A var() that fails has no var line: the dropped line alone carries the
// reason, which differs for an undefined name, a failed fallback and a cycle. A definition is
// reported as defined even when it is part of a cycle.
TEST(ExplainJudgement, DefinitionsAndVarUses) {
    // Definitions under :root use up a record of their own, so the p that follows them is record
    // 2. When a later p repeats the selector it is merged into record 1, and the earlier red is
    // overridden although the later value came from the background shorthand.
    expectDeclarationLines({
        {"a definition is no loss", "p { --gap: 4px ; margin-top: var(--gap) }",
         {"s.css:1:5: defined: --gap: 4px", "s.css:1:18: var: var(--gap) -> 4px from p",
          "s.css:1:18: kept: margin-top: var(--gap) -> margin-top: 4px"}},
        {"from the root", ":root { --c: #212529 } p { color: var(--c) }",
         {"s.css:1:9: defined: --c: #212529", "s.css:1:24: rule: p", "s.css:1:24: style p: record 2, a paragraph style",
          "s.css:1:28: var: var(--c) -> #212529 from :root", "s.css:1:28: kept: color: var(--c) -> color: #212529"}},
        {"a fallback", "p { color: var(--x, red) }",
         {"s.css:1:5: var: var(--x) -> red, its fallback (--x is undefined)",
          "s.css:1:5: kept: color: var(--x, red) -> color: red"}},
        {"the fallback of a cycle", "p { --a: var(--a); color: var(--a, red) }",
         {"s.css:1:5: defined: --a: var(--a)", "s.css:1:20: var: var(--a) -> red, its fallback (--a is in a cycle of custom properties)",
          "s.css:1:20: kept: color: var(--a, red) -> color: red"}},
        {"transparent after a colour", "p { background-color: red } p { background: transparent }",
         {"s.css:1:5: overridden: background-color: red (the declaration at line 1, column 33 wins for p)",
          "s.css:1:29: rule: p", "s.css:1:29: style p: merged into record 1",
          "s.css:1:33: spread: background: transparent -> background-color: transparent"}},
        {"undefined", "p { color: var(--x) }",
         {"s.css:1:5: dropped: color: var(--x) (var(--x) is undefined and has no fallback)"}},
        // The fallback was there and failed in turn: not "has no fallback".
        {"a fallback that fails too", ":root { --b: var(--c) } p { color: var(--a, var(--b)) }",
         {"s.css:1:9: defined: --b: var(--c)", "s.css:1:25: rule: p", "s.css:1:25: style p: record 2, empty: no declaration for p was kept",
          "s.css:1:29: dropped: color: var(--a, var(--b)) (neither var(--a) nor its fallback gives a value)"}},
        {"a cycle", "p { --a: var(--a); color: var(--a) }",
         {"s.css:1:5: defined: --a: var(--a)",
          "s.css:1:20: dropped: color: var(--a) (var(--a) refers to itself through a cycle of custom properties)"}},
    });
}

// The limit applies to the value after substitution. The definition of --a has 40000 characters
// and fits in 64 KiB, which is 65536, but two uses with a space between them make 80001.
TEST(ExplainJudgement, TooLargeSaysSo) {
    // Dropped-only output hides both definitions and the heading lines, so the one lost
    // declaration is the only line left.
    const std::vector<std::string> dropped =
        explainLines(":root { --a: " + std::string(40000, 'x') + "; --b: var(--a) var(--a) } p { quotes: var(--b) }", true);
    ASSERT_EQ(dropped.size(), 1u);
    // Searching for the message leaves the line and column free, since the column depends on the
    // length of the filler.
    EXPECT_NE(dropped[0].find("dropped: quotes: var(--b) (the substituted value would be larger than 64 KiB)"),
              std::string::npos)
        << dropped[0];
}

}  // namespace
}  // namespace cssfilter::cli

namespace cssfilter::cli {
namespace {

// The JSON rendering must give the same verdicts as the text. One sheet yields four results: a
// repeated property gives overridden and then kept, a value without a field gives dropped, and a
// custom property gives defined.
TEST(ExplainJudgement, JsonResultsFollowTheSameJudgement) {
    const std::string css = "em { font-style: italic; font-style: normal } p { font-style: oblique; --gap: 1pt }";
    std::vector<uint8_t> bytes(css.begin(), css.end());
    bytes.push_back(0);
    const std::string json = renderExplainJson(explainSheet(bytes), "s.css");
    // Finds a declaration by its value and reads the result that follows it. This relies on each
    // value occurring once in the sheet, on the renderer writing value before result, and on the
    // single space after each colon.
    const auto resultAfter = [&](const std::string& value) {
        const size_t at = json.find("\"value\": \"" + value + "\"");
        // A marker is returned instead of a failure, so the comparison below prints that the value
        // was not found.
        if (at == std::string::npos) return std::string("<no declaration>");
        const size_t result = json.find("\"result\": \"", at);
        // The searched text, from its first quote to the quote that opens the value, is 11
        // characters long, so start is the first character of the result.
        const size_t start = result + 11;
        return json.substr(start, json.find('"', start) - start);
    };
    EXPECT_EQ(resultAfter("italic"), "overridden");
    EXPECT_EQ(resultAfter("normal"), "kept");
    EXPECT_EQ(resultAfter("oblique"), "dropped");
    EXPECT_EQ(resultAfter("1pt"), "defined");
}

}  // namespace
}  // namespace cssfilter::cli
