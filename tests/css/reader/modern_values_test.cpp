// The values of today's sheets that the reader turns into forms the import reads: colour
// functions inside shorthands, rem, unitless line heights, transparent and font stacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "css/reader/modern_values.h"
#include "reader_test_support.h"

namespace cssfilter {
namespace {

using test::readDeclarations;
using test::readSheet;

struct BlockCase {
    const char* block;
    const char* declarations;
};

void expectBlocks(std::initializer_list<BlockCase> cases) {
    for (const BlockCase& c : cases) EXPECT_EQ(readDeclarations(c.block), c.declarations) << c.block;
}

std::string fourSides(const std::string& part, const std::string& value) {
    std::string out;
    for (const char* side : {"top", "bottom", "right", "left"}) {
        if (!out.empty()) out += ';';
        out += "border-" + std::string(side) + "-" + part + ":" + value;
    }
    return out;
}

TEST(ModernColours, EveryColourFormStaysOneWordInEveryShorthand) {
    const char* forms[] = {"rgb(0, 0, 0)", "rgba(0, 0, 0, 0.125)", "rgb(0 0 0 / 50%)", "hsl(210, 11%, 15%)",
                           "hsla(210 11% 15% / .5)", "#0008", "#00000080", "#000", "red"};
    for (const std::string form : forms) {
        SCOPED_TRACE(form);
        EXPECT_EQ(readDeclarations("border: 1px solid " + form),
                  fourSides("width", "1px") + ";" + fourSides("style", "solid") + ";" + fourSides("color", form));
        EXPECT_EQ(readDeclarations("border-top: " + form + " 2px dashed"),
                  "border-top-color:" + form + ";border-top-width:2px;border-top-style:dashed");
        EXPECT_EQ(readDeclarations("border-left: thin " + form),
                  "border-left-width:2px;border-left-color:" + form);
        EXPECT_EQ(readDeclarations("border-color: " + form), fourSides("color", form));
        EXPECT_EQ(readDeclarations("border-color: " + form + " blue"),
                  "border-top-color:" + form + ";border-bottom-color:" + form +
                      ";border-right-color:blue;border-left-color:blue");
        EXPECT_EQ(readDeclarations("background: url(a.png) " + form + " no-repeat"), "background-color:" + form);
        EXPECT_EQ(readDeclarations("color: " + form), "color:" + form);
        EXPECT_EQ(readDeclarations("background-color: " + form), "background-color:" + form);
    }
}

TEST(ModernColours, GroupsAndTransparent) {
    expectBlocks({
        // a group in list-style and font is one word too
        {"list-style: url(a b.png) square", "list-style-type:square"},
        {"font: bold 12pt var(--x, Arial)", "font-weight:bold;font-size:12pt;font-family:Arial"},
        // transparent is no background, and is taken as one
        {"background: transparent", "background-color:transparent"},
        {"background-color: TRANSPARENT", "background-color:TRANSPARENT"},
        {"color: transparent", ""},
        {"border-color: transparent", ""},
        // an unclosed group runs to the end, and is taken for a colour as any rgb word always was
        {"border: 1px rgb(1, 2", "border-top-width:1px;border-bottom-width:1px;border-right-width:1px;border-left-width:1px;"
                                 "border-top-color:rgb(1, 2;border-bottom-color:rgb(1, 2;border-right-color:rgb(1, 2;"
                                 "border-left-color:rgb(1, 2"},
    });
}

TEST(PlusAndUnderscore, StayInValues) {
    expectBlocks({
        {"font-family: \"M+ 1p\"", "font-family:M+ 1p"},
        {"font-family: Noto_Sans, serif", "font-family:Noto_Sans"},
        {"margin-top: +5px", "margin-top:+5px"},
        {"margin: +1pt +.5cm", "margin-top:+1pt;margin-bottom:+1pt;margin-right:+.5cm;margin-left:+.5cm"},
        {"z-index: +3", "z-index:+3"},
        {"opacity: +.5", "opacity:+.5"},
    });
}

TEST(UnitlessLineHeight, IsTheSamePercentage) {
    expectBlocks({
        {"line-height: 1.5", "line-height:150%"},
        {"line-height: 1.15", "line-height:115%"},
        {"line-height: 2", "line-height:200%"},
        {"line-height: .5", "line-height:50%"},
        {"line-height: 0.75", "line-height:75%"},
        {"line-height: 1.428571", "line-height:142.8571%"},
        {"line-height: 10", "line-height:1000%"},
        // a zero stays the zero length; a sign is no line height
        {"line-height: 0", "line-height:0"},
        {"line-height: 0.0", "line-height:0.0"},
        {"line-height: -1.5", ""},
        {"line-height: 1.5.2", ""},
        {"font: 12pt/1.5 Arial", "font-size:12pt;line-height:150%;font-family:Arial"},
        {"line-height: 150%", "line-height:150%"},
        {"line-height: 1.5em", "line-height:1.5em"},
    });
}

TEST(RemLengths, AreTakenOfTheRootFontSize) {
    struct Case {
        const char* sheet;
        const char* rules;
    };
    const Case cases[] = {
        // without a root size, 12 pt
        {"p{margin-top:1rem}", "S:p{margin-top:12pt}"},
        {"p{margin:1.5rem -.5rem 0 2REM}",
         "S:p{margin-top:18pt;margin-right:-6pt;margin-bottom:0;margin-left:24pt}"},
        {"p{font:bold .875rem/1.5 Arial}", "S:p{font-weight:bold;font-size:10.5pt;line-height:150%;font-family:Arial}"},
        {"p{border:.0625rem solid}", "S:p{border-top-width:0.75pt;border-bottom-width:0.75pt;border-right-width:0.75pt;"
                                     "border-left-width:0.75pt;border-top-style:solid;border-bottom-style:solid;"
                                     "border-right-style:solid;border-left-style:solid}"},
        // an absolute root size, in any absolute unit; :root or html, the last one wins
        {":root{font-size:20px} p{text-indent:2rem}", "S::root{font-size:20px} | S:p{text-indent:30pt}"},
        {"html{font-size:10pt} p{width:3rem}", "S:html{font-size:10pt} | S:p{width:30pt}"},
        {"html{font-size:10pt} :root{font-size:8pt} p{width:1rem}",
         "S:html{font-size:10pt} | S::root{font-size:8pt} | S:p{width:8pt}"},
        // a percentage or em of the root is taken of 12 pt
        {"html{font-size:62.5%} p{margin-top:2rem}", "S:html{font-size:62.5%} | S:p{margin-top:15pt}"},
        {"html{font-size:1.25em} p{margin-top:1rem}", "S:html{font-size:1.25em} | S:p{margin-top:15pt}"},
        // a keyword, or a size inside an at-rule, or of another selector, is no root size
        {"html{font-size:large} p{margin-top:1rem}", "S:html{font-size:large} | S:p{margin-top:12pt}"},
        {"@media print{html{font-size:20pt}} p{margin-top:1rem}", "S:p{margin-top:12pt}"},
        {"body{font-size:20pt} p{margin-top:1rem}", "S:body{font-size:20pt} | S:p{margin-top:12pt}"},
        // only whole rem words
        {"p{margin-top:1remx}", "S:p{}"},
        {"p{font-family:remington}", "S:p{font-family:remington}"},
        {"p{margin-top:rem}", "S:p{}"},
    };
    for (const Case& c : cases) EXPECT_EQ(readSheet(c.sheet).rules, c.rules) << c.sheet;
}

// mayHoldRem looks for the "m" first and tests case with one bit: it must answer as a search
// of the lower-case text for "rem" does, bytes from 0x80 up (whose low bits spell it) included.
TEST(RemLengths, MayHoldRemAnswersAsASearchOfTheLowerCaseText) {
    const std::string cases[] = {"",      "r",        "re",        "rem",          "REM",         "rEm",
                                 "1rem",  "1re m",    "mer",       "remington",    "x\xD2\xC5\xCDx", "\xF2\xE5\xED",
                                 "r\xE5m", "rrem",     "rerem",     "1px 2em 3REm", "em",          "rem(",
                                 "m",     "me",       "rm",        "remrem"};
    for (const std::string& text : cases) {
        std::string lowered = text;
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        EXPECT_EQ(reader::mayHoldRem(text), lowered.find("rem") != std::string::npos) << text;
    }
}

TEST(RemLengths, RewritingLeavesOtherTextAlone) {
    std::string scratch;
    EXPECT_EQ(reader::remToPoints("1px 2em", 12, scratch), "1px 2em");
    EXPECT_EQ(reader::remToPoints("calc(1rem,2rem)", 12, scratch), "calc(12pt,24pt)");
    EXPECT_EQ(reader::remToPoints("a1rem", 12, scratch), "a1rem");
    EXPECT_EQ(reader::remToPoints("1rem/2rem", 10, scratch), "10pt/20pt");
    EXPECT_EQ(reader::remToPoints("1.325rem", 12, scratch), "15.9pt");
    EXPECT_EQ(reader::remToPoints("-0rem 0.00001rem", 12, scratch), "0pt 0.0001pt");
    EXPECT_EQ(reader::remToPoints("1" + std::string(400, '0') + "rem", 12, scratch), "1000000000000pt");
    // The scratch is reused from value to value: a value that lies in it is read whole first.
    scratch = "x 3rem 1rem/2rem";
    EXPECT_EQ(reader::remToPoints(scratch, 12, scratch), "x 36pt 12pt/24pt");
    EXPECT_EQ(reader::remToPoints(std::string_view(scratch).substr(2, 4), 10, scratch), "36pt");
    scratch = "x 2rem y";
    EXPECT_EQ(reader::remToPoints(std::string_view(scratch).substr(2, 4), 10, scratch), "20pt");
    EXPECT_EQ(reader::remToPoints("a1rem", 12, scratch), "a1rem");
}

// The text to_chars gives to four places, trailing zeros, point and a lone sign dropped.
std::string fourPlaces(double value) {
    value = std::isfinite(value) ? std::clamp(value, -1e12, 1e12) : 0.0;
    char text[48];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
    std::string number(text, static_cast<size_t>(written.ptr - text));
    while (number.back() == '0') number.pop_back();
    if (number.back() == '.') number.pop_back();
    return number == "-0" ? "0" : number;
}

// The number of points is written from the value's binary digits where they are few, and by
// to_chars elsewhere: both give what to_chars gives, ties to four places (odd multiples of
// 1/32 among them), tiny and huge values, signs and values that are no number included.
TEST(RemLengths, PointNumbersAreWhatToCharsWritesToFourPlaces) {
    std::vector<double> values = {0.0, -0.0, 0.03125, 0.09375, -0.03125, 1.00005, 0.00005, 0.00015, 1e12, -1e12,
                                  1e13, 4.9e-324, 2.2250738585072014e-308, 1e-5, 5e-5, 6e-5, 0.5e-4, 1.5e-4,
                                  std::ldexp(1.0, -64), std::ldexp(1.0, -13), std::ldexp(3.0, -15), std::ldexp(1.0, 40),
                                  std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                  15.9, 0.1 * 12, 1.325 * 12, 1e12 - 0.5, 999999999999.99995};
    for (int n = -70000; n <= 70000; ++n) values.push_back(n / 64.0);
    for (int n = -3000; n <= 3000; ++n) values.push_back(n * 0.0625 * 12.0), values.push_back(n * 0.001 * 12.0);
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        const int exponent = static_cast<int>(random() % 80) - 60;
        const double mantissa = static_cast<double>(random() % (uint64_t{1} << (random() % 53 + 1)));
        values.push_back(std::ldexp(random() % 2 != 0 ? -mantissa : mantissa, exponent));
    }
    for (const double value : values) {
        std::string out = "x";
        reader::appendPointNumber(out, value);
        EXPECT_EQ(out, "x" + fourPlaces(value)) << std::hexfloat << value;
    }
}

TEST(FontStacks, TheFirstFamilyThatCanNameAFace) {
    expectBlocks({
        {"font-family: system-ui, -apple-system, \"Segoe UI\", Roboto, sans-serif", "font-family:Segoe UI"},
        {"font-family: -apple-system, BlinkMacSystemFont, Arial", "font-family:Arial"},
        {"font-family: ui-monospace, SFMono-Regular, Menlo, monospace", "font-family:SFMono-Regular"},
        {"font-family: ui-sans-serif, ui-serif, ui-rounded, emoji, math, fangsong, Georgia", "font-family:Georgia"},
        {"font-family: SYSTEM-UI, 'Helvetica Neue'", "font-family:Helvetica Neue"},
        {"font-family: \"system-ui\", Verdana", "font-family:Verdana"},
        // the generic families keep their stand-ins, given by the import
        {"font-family: system-ui, sans-serif", "font-family:sans-serif"},
        {"font-family: monospace, Courier", "font-family:monospace"},
        // a stack of faceless names only gives no face, nor does a function
        {"font-family: system-ui, -apple-system", ""},
        {"font-family: local(a), Arial", "font-family:Arial"},
        {"font-family: var(--f, system-ui), Arial", "font-family:Arial"},
        {"font-family: var(--f), Arial", ""},
        // the first family of old, unchanged
        {"font-family: Arial, Helvetica", "font-family:Arial"},
        {"font-family: 'Times New Roman', serif", "font-family:Times New Roman"},
        {"font: 14px system-ui, -apple-system, \"Segoe UI\", Arial", "font-size:14px;font-family:Segoe UI"},
        {"font: italic 1em -apple-system, Tahoma", "font-style:italic;font-size:1em;font-family:Tahoma"},
        {"font: 12pt Arial, system-ui", "font-size:12pt;font-family:Arial"},
    });
}

}  // namespace
}  // namespace cssfilter
