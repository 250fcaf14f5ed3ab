// cssfilter roundtrip and explain run as a person runs them, and every command's answer to
// files it cannot use.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli_runner.h"

namespace cssfilter::test {
namespace {

// Drops every CR, not only those before a line feed. The text is taken by value, so the caller's
// output keeps its CRs and can still be compared byte for byte with a file.
std::string withoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

class ToolsTest : public ::testing::Test {
protected:
    // Returns the full path rather than the bare name, because the command gets it as an argument
    // and quotes it in its messages. The expected texts are therefore built from this return
    // value.
    std::string put(const std::string& name, const std::string& bytes) {
        writeFile(dir.file(name), bytes);
        return dir.file(name);
    }
    // GoogleTest builds a new fixture object for each test, so this member is constructed anew
    // each time and one test's paths are not handed to the next.
    TempDir dir;
};

TEST_F(ToolsTest, RoundtripPrintsTheCssTheHostWritesBack) {
    const std::string css = put("s.css", "h1 { font-size: 18pt; text-decoration: underline }\n"
                                         "em { display: inline; font-style: italic }\n");
    const RunResult r = runCli({"roundtrip", css});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // This has to look at the raw output. The comparison below strips the CRs first and would pass
    // just as well with bare line feeds.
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
    // The file and standard input routes are held to the same bytes as r.out, CRs included, so
    // neither side is stripped here. In the last run "-" names standard input, which RunOptions
    // feeds from the same sheet.
    EXPECT_EQ(readFile(out), r.out);
    RunOptions piped;
    piped.stdinPath = css;
    EXPECT_EQ(runCli({"roundtrip", "-"}, piped).out, r.out);
}

TEST_F(ToolsTest, RoundtripNamesEachRefusedStyleAndItsCharacter) {
    // Records count from 1 in sheet order and an accepted style uses up a number too: p#intro is
    // 1, h1 is 2 and a\b is 3. The doubled backslash is C++ escaping, so the sheet holds a single
    // one.
    const std::string css = put("s.css", "p#intro { color: red }\nh1 { font-size: 20pt }\na\\b { color: blue }\n");
    const RunResult refused = runCli({"roundtrip", css});
    EXPECT_EQ(refused.status, 11);
    // One refused name fails the whole run: h1 could be exported, yet nothing of it reaches
    // standard output. Both refusals are listed before the closing line, so the run does not stop
    // at the first.
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "cssfilter: roundtrip " + css + ": the export refuses style \"p#intro\" (record 1): it holds '#', which "
              "cannot stand in a CSS selector\n"
              "cssfilter: roundtrip " + css + ": the export refuses style \"a\\b\" (record 3): it holds '\\', which "
              "cannot stand in a CSS selector\n"
              "cssfilter: roundtrip " + css + ": the export failed with 11 (a style name holds a character that cannot "
              "stand in a CSS selector); --skip-refused leaves those styles out\n");

    const RunResult skipped = runCli({"roundtrip", css, "--skip-refused"});
    EXPECT_EQ(skipped.status, 0) << skipped.err;
    EXPECT_NE(skipped.err.find("leaving out style \"p#intro\" (record 1): it holds '#'"), std::string::npos)
        << skipped.err;
    EXPECT_TRUE(withoutCarriageReturns(skipped.out).starts_with("h1 {\n")) << skipped.out;
    // Only the two refused rules set a color and h1 sets just a font size, so the absence of this
    // one word shows that both were left out.
    EXPECT_EQ(skipped.out.find("color"), std::string::npos) << "the refused styles are left out";
}

// export names the refused styles as roundtrip does, on both of its routes, and leaves them
// out with --skip-refused.
TEST_F(ToolsTest, ExportNamesEachRefusedStyleAndSkipsThemOnRequest) {
    const std::string css = put("s.css", "p#intro { color: red }\nh1 { font-size: 20pt }\n");
    const std::string list = dir.file("s.lst");
    const std::string block = dir.file("s.blk");
    // The order is fixed: import writes the list, wrap turns that list into the block, and export
    // reads the block. ASSERT stops the test at the step that failed instead of letting export
    // report a missing input.
    ASSERT_EQ(runCli({"import", css, "-o", list}).status, 0);
    ASSERT_EQ(runCli({"wrap", list, "-o", block}).status, 0);
    // Built once outside the loop, so both routes are compared with the same words. The refusal
    // names the block, the file given to export, and not the style sheet it came from.
    const std::string refusal = "cssfilter: export " + block +
                                ": the export refuses style \"p#intro\" (record 1): it holds '#', which cannot stand "
                                "in a CSS selector\n";
    for (const bool memory : {false, true}) {
        SCOPED_TRACE(memory ? "memory" : "file handle");
        std::vector<std::string> args = {"export", block};
        if (memory) args.push_back("--memory");
        const RunResult refused = runCli(args);
        EXPECT_EQ(refused.status, 11);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, refusal + "cssfilter: export " + block +
                                   ": failed with 11 (a style name holds a character that cannot stand in a CSS "
                                   "selector); --skip-refused leaves those styles out\n");
        // Added to the arguments already run, so the second pass of the loop ends with export, the
        // block, --memory and --skip-refused. The skipping is thus tried on the same route as the
        // refusal just before it.
        args.push_back("--skip-refused");
        const RunResult skipped = runCli(args);
        EXPECT_EQ(skipped.status, 0) << skipped.err;
        EXPECT_EQ(skipped.err, "cssfilter: export " + block +
                                   ": leaving out style \"p#intro\" (record 1): it holds '#', which cannot stand in a "
                                   "CSS selector\n");
        EXPECT_TRUE(withoutCarriageReturns(skipped.out).starts_with("h1 {\n")) << skipped.out;
        EXPECT_EQ(skipped.out.find("color"), std::string::npos);
    }
}

// Text in UTF-16 without its mark reads as 8-bit text that ends at its first zero byte: the
// run stops with the likely encoding named instead of the filter's bare error.
TEST_F(ToolsTest, Utf16WithoutAByteOrderMarkGetsAHint) {
    const std::string sheet = "p { color: red }\n";
    std::string little;
    std::string big;
    for (char c : sheet) {
        // Each ASCII character becomes two bytes: 'p' is 70 00 in little and 00 70 in big. The
        // braces build a string of exactly two characters, whereas a plain literal would be cut at
        // its zero byte.
        little += std::string{c, '\0'};
        big += std::string{'\0', c};
    }
    struct Case {
        std::string bytes;
        const char* encoding;
        const char* mark;
    };
    for (const Case& c : {Case{little, "UTF-16LE", "FF FE"}, Case{big, "UTF-16BE", "FE FF"}}) {
        SCOPED_TRACE(c.encoding);
        const std::string file = put("u16.css", c.bytes);
        // Both commands must give the same hint word for word, with only the command name
        // changing. Explain is checked further down for the shared phrase alone.
        for (const char* command : {"import", "roundtrip"}) {
            const RunResult r = runCli({command, file, "-o", dir.file("out")});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, std::string("cssfilter: ") + command + " " + file + ": the text looks like " + c.encoding +
                                 " without a byte-order mark, which the import reads as 8-bit text: save it with the "
                                 "mark (" + c.mark + ") or as UTF-8 with one\n");
        }
        const RunResult explained = runCli({"explain", file});
        EXPECT_EQ(explained.status, 1);
        EXPECT_NE(explained.err.find(std::string("the text looks like ") + c.encoding), std::string::npos);
        // With its mark the same text imports.
        const std::string marked = put("marked.css", std::string(c.mark[0] == 'F' && c.mark[1] == 'F' ? "\xFF\xFE"
                                                                                                        : "\xFE\xFF") +
                                                          c.bytes);
        // The bytes put in front follow the first two letters of c.mark, so "FF FE" gives FF FE
        // and the other case FE FF. The sheet differs from the refused one by those two bytes
        // only, which ties the failure to the missing mark.
        EXPECT_EQ(runCli({"roundtrip", marked}).status, 0);
    }
    // 8-bit text and UTF-8 are not taken for UTF-16.
    EXPECT_EQ(runCli({"roundtrip", put("plain.css", sheet)}).status, 0);
}

TEST_F(ToolsTest, ExplainNamesStandardInputAndKeepsDroppedLinesOnly) {
    const std::string css = put("s.css", "p {\n  margin-top: auto;\n  color: red;\n}\n");
    RunOptions piped;
    piped.stdinPath = css;
    // Without a path the command reads standard input and reports it as <stdin>. With --dropped
    // the line also carries "warning: " after its position, which the full listing below does not
    // have.
    const RunResult fromStdin = runCli({"explain", "--dropped"}, piped);
    ASSERT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, "<stdin>:2:3: warning: dropped: margin-top: auto (margin-top takes a length)\n");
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
    // Cutting the tail leaves the header as it was, so it still gives the full size and the
    // mismatch is what gets reported. The list must hold at least 20 bytes: with fewer the
    // subtraction wraps and substr returns it whole.
    const std::string shortList = put("short.lst", listBytes.substr(0, listBytes.size() - 20));
    const std::string shortBlock = put("short.blk", blockBytes.substr(0, blockBytes.size() - 20));
    // Shared by the cases that pass -o. None of them may write it, and the loop checks it after
    // every run, so the first case to leave output there is the one whose trace is shown.
    const std::string out = dir.file("out");

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // a part of the one line on standard error
    };
    // The expected status depends on what is wrong: 2 for options the command does not accept, 9
    // for a page that is not a style sheet, and 1 for the other unusable inputs. The option cases
    // use a good sheet, so only the options can fail them.
    const Case cases[] = {
        {{"roundtrip", missing}, 1, "cssfilter: cannot read '" + missing + "': No such file or directory"},
        {{"explain", missing}, 1, "cssfilter: cannot read '" + missing + "': No such file or directory"},
        {{"roundtrip", folder}, 1, "cssfilter: cannot read '" + folder + "': it is a directory"},
        {{"explain", folder}, 1, "cssfilter: cannot read '" + folder + "': it is a directory"},
        {{"dump", folder}, 1, "cssfilter: cannot read '" + folder + "': it is a directory"},
        {{"roundtrip", html}, 9, "cssfilter: roundtrip " + html + ": the import failed with 9 (the text is not a style"},
        {{"explain", html, "--dropped"}, 9, "cssfilter: explain " + html + ": the import failed with 9 (the text is not"},
        {{"roundtrip", empty}, 1, "cssfilter: roundtrip " + empty + ": the import failed with 1 ("},
        {{"explain", empty}, 1, "cssfilter: explain " + empty + ": the import failed with 1 ("},
        {{"wrap", css, "-o", out}, 1, "is not a StyleList: its header does not give its own size and 12"},
        {{"wrap", shortList, "-o", out}, 1, "is a truncated StyleList: its header gives"},
        {{"dump", shortList}, 1, "a truncated StyleList: its header gives"},
        {{"dump", shortBlock}, 1, "a malformed StyleBlock"},
        {{"export", shortBlock, "-o", out}, 1, "cssfilter: export " + shortBlock + ": failed with 1 ("},
        {{"export", list, "-o", out}, 1,
         ": the input is a StyleList, the import's output, not a StyleBlock: wrap it first (cssfilter wrap " + list +
             " -o BLOCK)"},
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
        // If standard error has no line feed, find gives npos and substr takes the whole text, so
        // a message without a line end is still compared.
        const std::string first = r.err.substr(0, r.err.find('\n'));
        EXPECT_NE(first.find(c.err), std::string::npos) << r.err;
        EXPECT_TRUE(first.starts_with("cssfilter: ")) << r.err;
        // Option errors are held to their first line only. The other failures must print exactly
        // one line, counted by its line feed.
        if (c.status != 2) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        // Explain is exempt because this test makes no claim about its standard output on failure.
        // The other commands must print nothing there.
        if (c.args[0] != "explain") {
            EXPECT_EQ(r.out, "");
        }
        // Relies on readFile giving an empty string for a path that was not written.
        EXPECT_EQ(readFile(out), "") << "a failed command wrote OUT";
    }
}

}  // namespace
}  // namespace cssfilter::test
