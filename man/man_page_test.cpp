// The roff the help texts become: the shapes a help text may take, and the characters roff
// would otherwise read as requests or escapes.
#include "man_page.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace cssfilter::man {
namespace {

// The import summary wraps onto a line indented to the summary column, so reading one line per
// command would lose "to go on". The entry under Options must not be counted as a third command.
constexpr const char* kToolHelp =
    "Usage: cssfilter COMMAND [OPTIONS] [FILE|-]\n"
    "\n"
    "Drives the filter: CSS in, records out.\n"
    "\n"
    "Commands:\n"
    "  info                 show what the filter reports\n"
    "  import               convert CSS text to a StyleList, a summary long enough\n"
    "                       to go on\n"
    "\n"
    "Options:\n"
    "  -h, --help         show this help\n"
    "\n"
    "Exit status: 0 on success.\n";

// listedCommands leaves each help empty, so the loop fills it in before rendering. The info
// command gets a bare usage line, which leaves importHelp as the only input that differs from page
// to page.
std::string pageWith(const std::string& importHelp) {
    HelpTexts texts{"9.8.7", kToolHelp, listedCommands(kToolHelp)};
    for (CommandHelp& command : texts.commands) command.help = command.name == "import" ? importHelp : "Usage: cssfilter info\n";
    return renderManPage(texts, "2001-02-03");
}

TEST(ManPage, ListedCommandsComeWithTheirWholeSummaries) {
    const auto commands = listedCommands(kToolHelp);
    // Ends the test when the count is wrong, since the indexing below could run past the vector.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].name, "info");
    EXPECT_EQ(commands[0].summary, "show what the filter reports");
    EXPECT_EQ(commands[1].name, "import");
    EXPECT_EQ(commands[1].summary, "convert CSS text to a StyleList, a summary long enough to go on");
}

TEST(ManPage, SectionsComeFromTheToolHelp) {
    const std::string page = pageWith("Usage: cssfilter import [FILE|-] [-o OUT]\n");
    EXPECT_NE(page.find(".TH CSSFILTER 1 \"2001-02-03\" \"cssfilter 9.8.7\" \"User Commands\"\n"), std::string::npos);
    // The description is cut at its colon and its first letter lowered: "Drives the filter: CSS
    // in, records out." gives "drives the filter".
    EXPECT_NE(page.find(".SH NAME\ncssfilter \\- drives the filter\n"), std::string::npos);
    // The tool's usage line comes first, then the commands' in listed order; .nf keeps each on a
    // line of its own.
    EXPECT_NE(page.find(".SH SYNOPSIS\n.nf\n\\fBcssfilter\\fR COMMAND [OPTIONS] [FILE|\\-]\n\\fBcssfilter info\\fR\n"
                        "\\fBcssfilter import\\fR [FILE|\\-] [\\-o OUT]\n.fi\n"),
              std::string::npos);
    EXPECT_NE(page.find(".SH OPTIONS\n.TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nshow this help\n"), std::string::npos);
    EXPECT_NE(page.find(".SS import\nconvert CSS text to a StyleList, a summary long enough to go on\n"), std::string::npos);
    // The label before the colon becomes the heading, upper-cased, and quoted because it holds a
    // space.
    EXPECT_NE(page.find(".SH \"EXIT STATUS\"\n.PP\n0 on success.\n"), std::string::npos);
    EXPECT_EQ(page.find("Commands:"), std::string::npos);
}

struct BodyCase {
    const char* name;
    const char* body;      // the import help after its usage line
    const char* expected;  // roff that must appear in the page
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would show the struct's
// raw bytes.
void PrintTo(const BodyCase& shape, std::ostream* out) { *out << shape.name; }

class ManPageBody : public testing::TestWithParam<BodyCase> {};

TEST_P(ManPageBody, BecomesTheExpectedRoff) {
    const std::string page = pageWith(std::string("Usage: cssfilter import\n\n") + GetParam().body);
    EXPECT_NE(page.find(GetParam().expected), std::string::npos) << page;
}

// In LiteralExample the indent of two is dropped from both lines, so four spaces leave two. In
// NonAsciiByCodePoint the bytes C3 A9 decode to U+00E9 and E2 80 94 to U+2014, while FF cannot
// occur in UTF-8 and gives U+FFFD. The last argument builds test names from the cases' names,
// which must therefore be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ManPageBody,
    testing::Values(
        BodyCase{"ProseJoinsLines", "First line\nsecond line.\n", ".PP\nFirst line\nsecond line.\n"},
        BodyCase{"OptionWithMetavariable", "Options:\n  -o, --output OUT   write to OUT\n",
                 ".PP\nOptions:\n.TP\n\\fB\\-o\\fR, \\fB\\-\\-output\\fR \\fIOUT\\fR\nwrite to OUT\n"},
        BodyCase{"OptionTooLongForItsColumn", "Options:\n      --skip-refused leave them out\n",
                 ".TP\n\\fB\\-\\-skip\\-refused\\fR\nleave them out\n"},
        BodyCase{"ContinuedDescription", "Options:\n  -x                 one\n                     two\n",
                 ".TP\n\\fB\\-x\\fR\none\ntwo\n"},
        BodyCase{"WordEntries", "  kept:        as written\n  dropped:     lost\n",
                 ".TP\n\\fBkept:\\fR\nas written\n.TP\n\\fBdropped:\\fR\nlost\n"},
        BodyCase{"LiteralExample", "  cssfilter wrap a.lst -o a.blk\n    indented more\n",
                 ".RS 4\n.nf\ncssfilter wrap a.lst \\-o a.blk\n  indented more\n.fi\n.RE\n"},
        BodyCase{"LeadingDotAndQuote", ".hidden file\n'quoted\n", "\\&.hidden file\n\\&'quoted\n"},
        BodyCase{"Backslash", "A path C:\\dir\n", "A path C:\\edir\n"},
        BodyCase{"HyphenInAWordStaysAHyphen", "a style-sheet and - alone\n", "a style-sheet and \\- alone\n"},
        BodyCase{"NonAsciiByCodePoint", "caf\xc3\xa9 \xe2\x80\x94 \xff\n", "caf\\[u00E9] \\[u2014] \\[uFFFD]\n"}),
    [](const testing::TestParamInfo<BodyCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace cssfilter::man
