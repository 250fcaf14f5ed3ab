// cssfilter roundtrip and explain run as a person runs them, and every command's answer to
// files it cannot use.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli_runner.h"

namespace cssfilter::testing {
namespace {

std::string withoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

class ToolsTest : public ::testing::Test {
protected:
    std::string put(const std::string& name, const std::string& bytes) {
        writeFile(dir.file(name), bytes);
        return dir.file(name);
    }
    TempDir dir;
};

TEST_F(ToolsTest, RoundtripPrintsTheCssTheHostWritesBack) {
    const std::string css = put("s.css", "h1 { font-size: 18pt; text-decoration: underline }\n"
                                         "em { display: inline; font-style: italic }\n");
    const RunResult r = runCli({"roundtrip", css});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\r\n"), std::string::npos) << "the host's line ends are CR LF";
    // A paragraph style without a list comes back without one, with its first-line indent, and
    // underline with a space after it.
    EXPECT_EQ(withoutCarriageReturns(r.out),
              "h1 {\n\ttext-align: left;\n\twidows: 2;\n\torphans: 2;\n\tmargin: 0pt 0pt 0pt 0pt;\n"
              "\ttext-indent: 0pt;\n\tfont-size: 18pt;\n"
              "\tfont-style: normal;\n\ttext-decoration: underline ;\n}\n"
              "em {\n\tfont-style: italic;\n}\n");

    const std::string out = dir.file("back.css");
    const RunResult toFile = runCli({"roundtrip", css, "-o", out});
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(readFile(out), r.out);
    RunOptions piped;
    piped.stdinPath = css;
    EXPECT_EQ(runCli({"roundtrip", "-"}, piped).out, r.out);
}

TEST_F(ToolsTest, RoundtripNamesEachRefusedStyleAndItsCharacter) {
    const std::string css = put("s.css", "p#intro { color: red }\nh1 { font-size: 20pt }\na\\b { color: blue }\n");
    const RunResult refused = runCli({"roundtrip", css});
    EXPECT_EQ(refused.status, 11);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "cssfilter: roundtrip: the export refuses style \"p#intro\" (record 1): it holds '#', which cannot "
              "stand in a CSS selector\n"
              "cssfilter: roundtrip: the export refuses style \"a\\b\" (record 3): it holds '\\', which cannot "
              "stand in a CSS selector\n"
              "cssfilter: roundtrip: export failed: 11 (a style name holds a character that cannot stand in a CSS "
              "selector); --skip-refused leaves those styles out\n");

    const RunResult skipped = runCli({"roundtrip", css, "--skip-refused"});
    EXPECT_EQ(skipped.status, 0) << skipped.err;
    EXPECT_NE(skipped.err.find("leaving out style \"p#intro\" (record 1): it holds '#'"), std::string::npos)
        << skipped.err;
    EXPECT_TRUE(withoutCarriageReturns(skipped.out).starts_with("h1 {\n")) << skipped.out;
    EXPECT_EQ(skipped.out.find("color"), std::string::npos) << "the refused styles are left out";
}

TEST_F(ToolsTest, ExplainNamesStandardInputAndKeepsDroppedLinesOnly) {
    const std::string css = put("s.css", "p {\n  margin-top: auto;\n  color: red;\n}\n");
    RunOptions piped;
    piped.stdinPath = css;
    const RunResult fromStdin = runCli({"explain", "--dropped"}, piped);
    ASSERT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, "<stdin>:2:3: dropped: margin-top: auto (margin-top takes a length)\n");
    const RunResult all = runCli({"explain", css});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out, css + ":1:1: rule: p\n" + css + ":1:1: style p: record 1, a paragraph style\n" + css +
                           ":2:3: dropped: margin-top: auto (margin-top takes a length)\n" + css +
                           ":3:3: kept: color: red\n");
}

// Every command answers a file it cannot use with its status and one line that names it.
TEST_F(ToolsTest, BadFilesGiveTheirStatusAndOneLine) {
    const std::string missing = dir.file("missing.css");
    ::mkdir(dir.file("folder").c_str(), 0755);
    const std::string folder = dir.file("folder");
    const std::string html = put("page.html", "<html><body>text</body></html>\n");
    const std::string empty = put("empty.css", "");
    const std::string css = put("s.css", "h1 { color: red }\nh2 { color: blue }\n");
    const std::string list = dir.file("s.lst");
    ASSERT_EQ(runCli({"import", css, "-o", list}).status, 0);
    const std::string block = dir.file("s.blk");
    ASSERT_EQ(runCli({"wrap", list, "-o", block}).status, 0);
    const std::string listBytes = readFile(list);
    const std::string blockBytes = readFile(block);
    const std::string shortList = put("short.lst", listBytes.substr(0, listBytes.size() - 20));
    const std::string shortBlock = put("short.blk", blockBytes.substr(0, blockBytes.size() - 20));
    const std::string out = dir.file("out");

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // a part of the one line on standard error
    };
    const Case cases[] = {
        {{"roundtrip", missing}, 1, "cssfilter: cannot read '" + missing + "': No such file or directory"},
        {{"explain", missing}, 1, "cssfilter: cannot read '" + missing + "': No such file or directory"},
        {{"roundtrip", folder}, 1, "cssfilter: cannot read '" + folder + "': it is a directory"},
        {{"explain", folder}, 1, "cssfilter: cannot read '" + folder + "': it is a directory"},
        {{"dump", folder}, 1, "cssfilter: cannot read '" + folder + "': it is a directory"},
        {{"roundtrip", html}, 9, "cssfilter: roundtrip: import failed: 9 (the text is not a style sheet"},
        {{"explain", html, "--dropped"}, 9, "cssfilter: explain: the import failed: 9 (the text is not a style"},
        {{"roundtrip", empty}, 1, "cssfilter: roundtrip: import failed: 1 ("},
        {{"explain", empty}, 1, "cssfilter: explain: the import failed: 1 ("},
        {{"wrap", css, "-o", out}, 1, "is not a StyleList: its header does not give its own size and 12"},
        {{"wrap", shortList, "-o", out}, 1, "is a truncated StyleList: its header gives"},
        {{"dump", shortList}, 1, "a truncated StyleList: its header gives"},
        {{"dump", shortBlock}, 1, "a malformed StyleBlock"},
        {{"export", shortBlock, "-o", out}, 1, "cssfilter: export failed: 1 ("},
        {{"export", list, "-o", out}, 1, "cssfilter: export failed: 1 ("},
        {{"dump", css}, 1, "neither a StyleList (its first word is not the file size) nor a StyleBlock"},
        {{"explain", css, "--json", "--dropped"}, 2, "cssfilter: explain: --json and --dropped do not go together"},
        {{"roundtrip", css, "--json"}, 2, "cssfilter: roundtrip: unknown option '--json'"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) shown += " " + arg;
        SCOPED_TRACE("cssfilter" + shown);
        const RunResult r = runCli(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string first = r.err.substr(0, r.err.find('\n'));
        EXPECT_NE(first.find(c.err), std::string::npos) << r.err;
        EXPECT_TRUE(first.starts_with("cssfilter: ")) << r.err;
        if (c.status != 2) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        if (c.args[0] != "explain") {
            EXPECT_EQ(r.out, "");
        }
        EXPECT_EQ(readFile(out), "") << "a failed command wrote OUT";
    }
}

}  // namespace
}  // namespace cssfilter::testing
