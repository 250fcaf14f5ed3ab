// cssfilter preview as a program: the page it writes, its options and its failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_runner.h"

namespace cssfilter::test {
namespace {

// Hits may overlap, since each search resumes one character after the last hit: "aa" occurs twice
// in "aaa".
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

const std::string kExamples = std::string(CSSFILTER_SOURCE_DIR) + "/examples/";

TEST(PreviewCli, WritesOneCardPerRecordToOut) {
    TempDir dir;
    const RunResult run = runCli({"preview", kExamples + "document.css", "-o", dir.file("doc.html")});
    ASSERT_EQ(run.status, 0) << run.err;
    // With -o the page goes to the file, so standard output has to stay empty.
    EXPECT_EQ(run.out, "");
    const std::string page = readFile(dir.file("doc.html"));
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
    EXPECT_EQ(count(page, "<article class=\"card\""), 15u) << "document.css makes 15 records";
    EXPECT_EQ(count(page, "data-pane=\"browser\""), 15u);
    EXPECT_EQ(count(page, "data-pane=\"host\""), 15u);
    EXPECT_TRUE(page.find("id=\"style-h1\"") < page.find("id=\"style-p\"")) << "cards follow the records";
    EXPECT_TRUE(page.find("document.css:28:6</a> <code>list-style-position: outside") != std::string::npos);
    // The exact listing also fails if a run leaves a second file beside the page.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"doc.html"});
}

TEST(PreviewCli, StylesAndSampleText) {
    // Both spellings of an option value are used on purpose, "--style h1" and "--style=td"; the
    // two add up, so two cards are expected.
    const RunResult run = runCli({"preview", kExamples + "document.css", "--style", "h1", "--style=td", "--text",
                                  "Sample <here>"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(count(run.out, "<article class=\"card\""), 2u);
    EXPECT_NE(run.out.find("id=\"style-td\""), std::string::npos);
    EXPECT_NE(run.out.find("Sample &lt;here&gt;"), std::string::npos);

    // A style name that matches no record is an error with its own message, not an empty page.
    const RunResult missing = runCli({"preview", kExamples + "document.css", "--style", "h7"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no record named 'h7'"), std::string::npos) << missing.err;
}

TEST(PreviewCli, FailuresLeaveOutAlone) {
    TempDir dir;
    // The target exists beforehand with known content, so a run that opened or truncated it before
    // failing would show.
    writeFile(dir.file("page.html"), std::string("old"));
    writeFile(dir.file("page.css"), std::string("<html><body>no sheet</body></html>"));
    // The input is HTML under a .css name, so the refusal has to come from the content; it ends
    // with status 9.
    const RunResult notASheet = runCli({"preview", dir.file("page.css"), "-o", dir.file("page.html")});
    EXPECT_EQ(notASheet.status, 9) << notASheet.err;
    EXPECT_EQ(readFile(dir.file("page.html")), "old");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"page.css", "page.html"}));
    // A missing option value and an unknown option both end with 2, which keeps usage errors apart
    // from the 1 of an unknown style and the 9 of a refused input.
    EXPECT_EQ(runCli({"preview", "--style"}).status, 2);
    EXPECT_EQ(runCli({"preview", "--bogus"}).status, 2);
    // Help that was asked for is a success and goes to standard output.
    const RunResult help = runCli({"preview", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: cssfilter preview")) << help.out;
}

}  // namespace
}  // namespace cssfilter::test
