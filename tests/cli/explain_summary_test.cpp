// explain's summary and its --dropped lines, taken from the full text: the same lines as the
// dropped-only rendering, on every sheet at hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cli/explain.h"
#include "cli/explain_summary.h"
#include "cli/style_wrap.h"

namespace cssfilter::cli {
namespace {

// Reads the sheet in binary mode so that line ends and UTF-16 bytes reach explain unchanged, then
// lets hostText add the terminator that suits the encoding.
std::vector<uint8_t> hostBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Terminated as the host terminates it: one zero byte, or a zero unit for UTF-16.
    return hostText(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// Collects the regular files directly inside three folders of the source tree; subfolders are not
// entered. The order is the one the file system gives, so no test may depend on it.
std::vector<std::filesystem::path> sheets() {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    for (const char* folder : {"examples", "fuzz/corpus/import", "bench/corpus/sheets"}) {
        const fs::path dir = fs::path(CSSFILTER_SOURCE_DIR) / folder;
        // directory_iterator throws on a missing folder, so a tree without one of them is skipped
        // here.
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.is_regular_file()) paths.push_back(entry.path());
        }
    }
    return paths;
}

// Filtering the full listing must give exactly the text of the dropped-only rendering. Both come
// from one Explanation, so a difference can only come from the rendering or the filter.
TEST(ExplainSummary, DroppedLinesOfTheFullTextAreTheDroppedOnlyText) {
    size_t withDrops = 0;
    for (const auto& path : sheets()) {
        SCOPED_TRACE(path.string());
        const Explanation explanation = explainSheet(hostBytes(path));
        const std::string shown = renderExplainText(explanation, "f.css", false);
        const std::string dropped = renderExplainText(explanation, "f.css", true);
        EXPECT_EQ(droppedLines(shown), dropped);
        withDrops += dropped.empty() ? 0 : 1;
    }
    // Guards against passing on nothing: with no sheets found the loop never runs, and at least
    // four sheets must have losses for the comparison to mean something.
    EXPECT_GT(withDrops, 3u);
}

// The listing is written by hand to hold awkward lines: a file name with a colon, a value with
// nested parentheses before its reason, and a dropped line with no reason. Rule and style lines
// are not counted as declarations.
TEST(ExplainSummary, LinesAreCountedByWhatTheySay) {
    const std::string shown =
        "a:b.css:1:1: rule: p\n"
        "a:b.css:1:1: style p: record 1, a paragraph style\n"
        "a:b.css:1:5: kept: color: red\n"
        "a:b.css:1:17: spread: margin: 1pt -> margin-{top,bottom,right,left}: 1pt\n"
        "a:b.css:2:5: overridden: color: red (the declaration at line 3, column 5 wins for p)\n"
        "a:b.css:3:5: dropped: background: url(a(b).png) red (the host takes only a colour from background)\n"
        "a:b.css:4:5: dropped: colour: red (unknown property)\n"
        "a:b.css:5:5: dropped: zoom: 2 (unknown property)\n"
        "a:b.css:6:5: dropped: color\n";
    Explanation explanation;
    // The record count is taken from the explanation and not from the listing, so it is set by
    // hand.
    explanation.recordCount = 1;
    const ExplainSummary summary = summarize(explanation, shown);
    EXPECT_EQ(summary.kept, 1u);
    EXPECT_EQ(summary.spread, 1u);
    EXPECT_EQ(summary.overridden, 1u);
    EXPECT_EQ(summary.dropped, 4u);
    // The four losses are two unknown properties, one background and one without a reason. The
    // largest count comes first, and the two reasons that tie at 1 stand in alphabetical order.
    EXPECT_EQ(summaryText(summary),
              "1 record; declarations: 1 kept, 1 spread, 1 overridden, 4 dropped; most common reasons: unknown "
              "property (2), no reason given (1), the host takes only a colour from background (1)");
    EXPECT_EQ(lineKind("a:b.css:12:30: dropped: x: y (z)"), "dropped");
    // A line without a leading place has no kind, which is shown by an empty string.
    EXPECT_EQ(lineKind("no place here"), "");
}

// The reasons of failed var() count by their kind, whatever the names of the var(); a var()
// cut off before its ")" is one reason too, not a piece of its declaration.
TEST(ExplainSummary, VarFailuresCountByTheirKind) {
    // The sheet gives nine losses. --ink and --paper are undefined, --a is used twice in a cycle,
    // one var() is cut off, and h3 has two whose fallbacks fail too; the other two are oblique.
    // The color of h2 falls back to red and so adds no reason.
    const std::string css =
        ":root { --a: var(--b); --b: var(--a) }\n"
        "p { color: var(--ink); background-color: var(--paper); border-color: var(--a); }\n"
        "h1 { color: var(--a); font-style: oblique; margin-top: var(--x }\n"
        "h2 { color: var(--nowhere, red); font-style: oblique }\n"
        "h3 { color: var(--nowhere, var(--ink)); background-color: var(--b, var(--paper)) }\n";
    std::vector<uint8_t> text(css.begin(), css.end());
    text.push_back(0);
    const Explanation explanation = explainSheet(text);
    const ExplainSummary summary = summarize(explanation, renderExplainText(explanation, "f.css", false));
    const std::map<std::string, size_t> expected = {
        {"a var() with no definition and no fallback", 2},
        {"a var() in a cycle of custom properties", 2},
        {"a var() without its closing parenthesis or its --name", 1},
        {"a var() whose fallback gives no value either", 2},
        {"the host has no oblique", 2},
    };
    // The whole map is compared, so a reason that still carried a var() name would show up as an
    // extra key.
    EXPECT_EQ(summary.reasons, expected);
    // Reasons that do not concern var() pass through unchanged, the property name included.
    EXPECT_EQ(reasonKind("the host cannot carry letter-spacing"), "the host cannot carry letter-spacing");
}

}  // namespace
}  // namespace cssfilter::cli
