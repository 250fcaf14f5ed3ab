// explain's summaries, several files and filters, and dump --style, run as a user runs them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <string>
#include <vector>

#include "cli_runner.h"

namespace cssfilter::test {
namespace {

// A sanitizer's shadow memory and quarantine make the program's peak memory say nothing of
// what it holds, so the memory bound is checked in plain builds only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPeakMemoryMeans = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The feature check sits in a nested #if because a preprocessor without __has_feature could not
// parse the call on the same line as the defined test.
constexpr bool kPeakMemoryMeans = false;
#else
constexpr bool kPeakMemoryMeans = true;
#endif
#else
constexpr bool kPeakMemoryMeans = true;
#endif

// Two records; two declarations kept, one spread, three dropped for two reasons.
constexpr const char* kSheet =
    "p { color: red; margin: 1pt 2pt; colour: blue; zoom: 2 }\n"
    "h1 { font-size: 22pt; cursor: pointer }\n";
// From kSheet, color and font-size are kept and margin is spread. The drops are colour and zoom,
// both unknown, and cursor, which gives 2 + 1 = 3. The more frequent reason comes first.
constexpr const char* kSummary =
    "2 records; declarations: 2 kept, 1 spread, 0 overridden, 3 dropped; most common reasons: unknown property (2), "
    "the host cannot carry cursor (1)";

// GoogleTest builds a new fixture object for each test, so each has its own dir member and the
// tests can reuse names such as s.css.
class ExplainCliTest : public ::testing::Test {
protected:
    // Returns the full path because the program repeats it in its output, and the expected texts
    // are built from it.
    std::string put(const std::string& name, const std::string& text) {
        writeFile(dir.file(name), text);
        return dir.file(name);
    }
    TempDir dir;
};

TEST_F(ExplainCliTest, EachRunEndsWithASummaryOnStandardError) {
    const std::string sheet = put("s.css", kSheet);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"explain", sheet},
                                                 std::vector<std::string>{"explain", "--dropped", sheet}}) {
        // The argument count, 2 or 3, tells the plain run from the --dropped run when a check
        // fails.
        SCOPED_TRACE(args.size());
        const RunResult r = runCli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // The whole of standard error is compared, so any extra line there fails the test.
        EXPECT_EQ(r.err, "cssfilter: explain " + sheet + ": " + kSummary + "\n");
        EXPECT_NE(r.out.find(":1:34: "), std::string::npos) << r.out;  // the listing is there too
    }
}

TEST_F(ExplainCliTest, SummaryOnlyGivesALinePerFileAndATotal) {
    const std::string first = put("a.css", kSheet);
    const std::string second = put("b.css", "em { font-style: italic; colour: red }\n");
    // With --summary the summary is the result itself, so it moves to standard output without the
    // program's prefix and standard error stays empty. One file gets no total line.
    const RunResult one = runCli({"explain", "--summary", first});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, first + ": " + kSummary + "\n");
    EXPECT_EQ(one.err, "");

    // The total adds the counts and merges equal reasons: 2 + 1 records make 3, 3 + 1 drops make
    // 4, and unknown property goes from 2 and 1 to 3.
    const RunResult two = runCli({"explain", "--summary", first, second});
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(two.out, first + ": " + kSummary + "\n" + second +
                           ": 1 record; declarations: 1 kept, 0 spread, 0 overridden, 1 dropped; most common reasons: "
                           "unknown property (1)\n"
                           "total of 2 files: 3 records; declarations: 3 kept, 1 spread, 0 overridden, 4 dropped; "
                           "most common reasons: unknown property (3), the host cannot carry cursor (1)\n");
}

// A file that cannot be read or imported is named; the others are still explained.
TEST_F(ExplainCliTest, SeveralFilesGoOnPastOneThatFails) {
    const std::string good = put("a.css", kSheet);
    const std::string html = put("page.html", "<html><body>no styles</body></html>\n");
    const std::string missing = dir.file("missing.css");
    // The two failing files come first, so the good one is reached only if the run carries on
    // after each failure.
    const RunResult r = runCli({"explain", "--dropped", missing, html, good});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find(good + ":1:34: warning: dropped: colour: blue (unknown property)\n"), std::string::npos)
        << r.out;
    // Messages follow the order of the arguments. The total counts only the file that was
    // explained, yet it is still printed because several were given, and the exit status stays 1.
    EXPECT_EQ(r.err, "cssfilter: cannot read '" + missing + "': No such file or directory\n"
                     "cssfilter: explain " + html + ": the import failed with 9 (the text is not a style sheet or "
                     "yields no rule)\n"
                     "cssfilter: explain " + good + ": " + kSummary + "\n"
                     "cssfilter: explain: total of 1 file: " + kSummary + "\n");
}

TEST_F(ExplainCliTest, PropertyAndSelectorChooseTheLines) {
    const std::string sheet = put("s.css", kSheet);
    struct Case {
        std::vector<std::string> options;
        std::string out;  // with F for the sheet's path
    };
    // A property filter keeps the rule and style lines around the match. The last two cases match
    // nothing, and that is an empty output with status 0, not an error.
    const Case cases[] = {
        {{"--property", "font-size"},
         "F:2:1: rule: h1\nF:2:1: style h1: record 2, a paragraph style\nF:2:6: kept: font-size: 22pt\n"},
        // A shorthand shows for a single property it sets; the letter case of the name does not matter.
        {{"--property", "MARGIN-LEFT"},
         "F:1:1: rule: p\nF:1:1: style p: record 1, a paragraph style\n"
         "F:1:17: spread: margin: 1pt 2pt -> margin-{top,bottom}: 1pt; margin-{right,left}: 2pt\n"},
        {{"--selector", "h1", "--dropped"}, "F:2:23: warning: dropped: cursor: pointer (the host cannot carry cursor)\n"},
        {{"--selector", "h1", "--property", "color"}, ""},
        {{"--selector", "h2"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"explain", sheet};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // Reads two options without a check, so every case must have at least two.
        SCOPED_TRACE(c.options[0] + " " + c.options[1]);
        const RunResult r = runCli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string expected = c.out;
        // Only the letter F is replaced, and the search resumes after the inserted path. With a
        // 10-character path put at 0 it goes on from 10, the colon, so an "F:" inside the path
        // itself is never expanded.
        for (size_t at = expected.find("F:"); at != std::string::npos; at = expected.find("F:", at + sheet.size())) {
            expected.replace(at, 1, sheet);
        }
        EXPECT_EQ(r.out, expected);
    }
}

TEST_F(ExplainCliTest, OptionsThatDoNotGoTogetherAreUsageErrors) {
    const std::string sheet = put("s.css", kSheet);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The sheet exists and can be read, so the combination of arguments is what must be refused.
    // In the last case the second mention of the sheet is the unexpected one.
    const Case cases[] = {
        {{"explain", "--json", sheet, sheet}, "cssfilter: explain: --json takes one file\n"},
        {{"explain", "--json", "--summary", sheet}, "cssfilter: explain: --json and --summary do not go together\n"},
        {{"explain", "--json", "--property", "color", sheet},
         "cssfilter: explain: --property and --selector go with the text form, not --json\n"},
        {{"roundtrip", sheet, sheet}, "cssfilter: roundtrip: unexpected argument '" + sheet + "' (only one input file)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const RunResult r = runCli(c.args);
        // Status 2 marks a wrong command line, while a file that fails gives 1.
        EXPECT_EQ(r.status, 2);
        // Only the start is compared, which leaves room for more text after the message.
        EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// `script` gives the program a terminal; a large input shows a progress line there, wiped
// before the summary, and none when standard error is a file.
TEST_F(ExplainCliTest, ALargeInputShowsProgressOnATerminal) {
    if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script is not available";
    // Whole copies of kSheet are appended until the text reaches 5 MiB, so it never ends in the
    // middle of a rule.
    std::string big;
    while (big.size() < (size_t{5} << 20)) big += kSheet;
    const std::string sheet = put("big.css", big);
    // script hands this string to a shell, so the unquoted paths must hold no spaces or shell
    // characters.
    const std::string command = std::string(CSSFILTER_CLI) + " explain --summary " + sheet;
    // The -e flag makes script return the command's own exit status, without which the status
    // check would say nothing about the program. The typescript goes to /dev/null, and the
    // terminal's text arrives on script's standard output.
    const RunResult onTerminal = runProgram("/usr/bin/script", {"-qec", command, "/dev/null"});
    EXPECT_EQ(onTerminal.status, 0) << onTerminal.out;
    EXPECT_NE(onTerminal.out.find("cssfilter: explain " + sheet + ": reading and importing..."), std::string::npos)
        << onTerminal.out.substr(0, 400);
    // A carriage return followed by the escape sequence that erases to the end of the line.
    EXPECT_NE(onTerminal.out.find("\r\033[K"), std::string::npos) << "the progress line is wiped";

    const RunResult toFile = runCli({"explain", "--summary", sheet});
    EXPECT_EQ(toFile.status, 0);
    EXPECT_EQ(toFile.err, "");
    // The same terminal with a small sheet shows no progress line, so the size of the input
    // matters as well as the terminal.
    const RunResult small = runProgram("/usr/bin/script", {"-qec", std::string(CSSFILTER_CLI) + " explain --summary " +
                                                                        put("small.css", kSheet), "/dev/null"});
    EXPECT_EQ(small.out.find("reading and importing"), std::string::npos) << small.out;
}

// Every line starts with the file's name, so a sheet under a long path gives far more text than
// the import holds: written as it is rendered, the text never has to be in memory at once.
TEST_F(ExplainCliTest, ALargeListingIsWrittenWithoutHoldingItAll) {
    std::string path = dir.path();
    // Twelve names of 240 characters, each with a slash, add 2892 characters to the path. Each
    // name stays below the usual limit of 255 and the whole below Linux's 4096. mkdir does not
    // create parents, so the levels are made one by one.
    for (int i = 0; i < 12; ++i) {
        path += "/" + std::string(240, static_cast<char>('a' + i));
        ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    }
    std::string sheet;
    const int kRules = 20000;
    for (int i = 0; i < kRules; ++i) sheet += "p { color: red }\n";
    const std::string file = path + "/big.css";
    writeFile(file, sheet);

    // The empty string stands for a run without an option. It must not be passed on, as it would
    // become an empty argument.
    for (const char* form : {"", "--dropped"}) {
        SCOPED_TRACE(form);
        std::vector<std::string> args = {"explain", file};
        if (*form != 0) args.insert(args.begin() + 1, form);
        RunOptions toPipe;
        toPipe.stdoutKind = StdoutKind::Pipe;
        const RunResult r = runCli(args, toPipe);
        ASSERT_EQ(r.status, 0) << r.err;
        // All 20000 rules set the same property of the same style, so they end as 1 record with 1
        // declaration kept and 19999 overridden.
        EXPECT_EQ(r.err, "cssfilter: explain " + file + ": 1 record; declarations: 1 kept, 0 spread, " +
                             std::to_string(kRules - 1) + " overridden, 0 dropped\n");
        if (*form != 0) {
            // Nothing was dropped, so this form prints no lines and there is no text to measure
            // memory against.
            EXPECT_EQ(r.out, "");
            continue;
        }
        // A rule line, a style line and a declaration's line for each rule.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3 * kRules);
        EXPECT_TRUE(r.out.starts_with(file + ":1:1: rule: p\n" + file + ":1:1: style p: record 1")) << r.out.substr(0, 900);
        const long outKilobytes = static_cast<long>(r.out.size() / 1024);
        // 60000 lines of at least 2900 characters come to about 170000 KB. The check makes sure
        // the listing is large enough for the memory bound below to mean something.
        EXPECT_GT(outKilobytes, 150000);
        if (kPeakMemoryMeans) {
            // For 170000 KB of text the peak must stay under about 56600 KB, which a program
            // holding the whole listing would exceed.
            EXPECT_LT(r.peakKilobytes, outKilobytes / 3)
                << "peak " << r.peakKilobytes << " KB for " << outKilobytes << " KB of text";
        }
    }
}

TEST_F(ExplainCliTest, DumpShowsOnlyTheStyleAsked) {
    const std::string sheet = put("s.css", kSheet);
    const std::string list = dir.file("s.lst");
    ASSERT_EQ(runCli({"import", sheet, "-o", list}).status, 0);
    const RunResult r = runCli({"dump", list, "--style", "h1"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The filter does not renumber: h1 is still record 2, its place in the list.
    EXPECT_NE(r.out.find("record 2 at offset "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("record 1 at offset "), std::string::npos) << r.out;
    // The quotes are part of the search, since a bare p would match other words in the dump.
    EXPECT_EQ(r.out.find("\"p\""), std::string::npos) << r.out;
    const RunResult json = runCli({"dump", list, "--style", "h1", "--json"});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out.find("\"p\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"h1\""), std::string::npos) << json.out;

    // A style that is not in the list is a failure with status 1, not a usage error, and the
    // message names both the file and the style.
    const RunResult none = runCli({"dump", list, "--style", "h9"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "cssfilter: '" + list + "': no style is named \"h9\"\n");
}

}  // namespace
}  // namespace cssfilter::test
