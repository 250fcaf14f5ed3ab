/*
 * Pins down how a colour text becomes a packed colour, including how lenient the reader is with
 * malformed input. The tests cover parseColor as a whole and then the pieces beneath it: a single
 * channel, the table from names to "#rrggbb" text, and the text made for a system colour. System
 * colours are compared with what GetSysColor reports during the run, so those checks hold under
 * any colour scheme; fixed values are used only off Windows, where the platform layer supplies the
 * scheme.
 */
#include "css/model/colors.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace cssfilter {
namespace {

// Packs red into the lowest byte, so "#123456" is expected as 0x00563412.
constexpr HostColor rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

// Runs each text through both overloads of parseColor, which must agree on the colour whether or
// not the caller asks for the alpha.
TEST(ParseColor, EveryFormAndFailure) {
    struct Case {
        const char* text;
        HostColor color;
    };
    // Six hex characters are read as one number, which may carry a sign or a 0x prefix. "#12zz56"
    // stops at z with 0x12, which is the lowest part of the number and so the blue channel.
    // "#-00001" is -1, whose low 24 bits are all set, hence white. Three characters are doubled
    // first: "#1z3" becomes "11zz33", reads as 0x11 and again gives only blue. In rgb() empty
    // pieces between commas are skipped, and text after the closing bracket is ignored.
    const Case cases[] = {
        // #rrggbb, either case
        {"#ff0000", 0x000000FF},
        {"#FF0000", 0x000000FF},
        {"#123456", rgb(0x12, 0x34, 0x56)},
        {"#aBcDeF", rgb(0xAB, 0xCD, 0xEF)},
        {"#000000", 0},
        // reading stops at the first non-hex byte; the digits read land from the right
        {"#12zz56", rgb(0, 0, 0x12)},
        {"#zzzzzz", 0},
        {"#0x1234", rgb(0x00, 0x12, 0x34)},
        {"#  1234", rgb(0x00, 0x12, 0x34)},
        {"#+00012", rgb(0, 0, 0x12)},
        {"#-00001", 0x00FFFFFF},
        {"#--1122", 0},
        // #rgb doubled without checking the characters
        {"#abc", rgb(0xAA, 0xBB, 0xCC)},
        {"#f00", 0x000000FF},
        {"#F0a", rgb(0xFF, 0x00, 0xAA)},
        {"#1z3", rgb(0, 0, 0x11)},
        // wrong lengths
        {"#12345", kNoColor},
        {"#1234567", kNoColor},
        {"#", kNoColor},
        {"#12", kNoColor},
        // trailing white space only is trimmed
        {"#abc  ", rgb(0xAA, 0xBB, 0xCC)},
        {"#ff0000\t\r\n", 0x000000FF},
        {" #ff0000", kNoColor},
        // names in any case, system colours
        {"red", 0x000000FF},
        {"Red", 0x000000FF},
        {"RED", 0x000000FF},
        {"red  ", 0x000000FF},
        {"  red", kNoColor},
        {"mediumpurple", rgb(0x93, 0x70, 0xD8)},
        {"palevioletred", rgb(0xD8, 0x70, 0x93)},
        {"lightgoldenrodyellow", rgb(0xFA, 0xFA, 0xD2)},
        {"grey", rgb(0x80, 0x80, 0x80)},
        {"gray", rgb(0x80, 0x80, 0x80)},
        {"aliceblue", rgb(0xF0, 0xF8, 0xFF)},
        {"yellowgreen", rgb(0x9A, 0xCD, 0x32)},
        {"transparent", kNoColor},
        {"redd", kNoColor},
        {"", kNoColor},
        {"   ", kNoColor},
        // functional forms
        {"rgb(255, 0, 0)", 0x000000FF},
        {"RGB(255,0,0)", 0x000000FF},
        {"rgb(255 128 0)", rgb(255, 128, 0)},
        {"rgb(100%,50%,0%)", rgb(255, 127, 0)},
        {"rgb(25%,100%,%)", rgb(64, 255, 0)},
        {"rgb(300,0,0)", rgb(255, 0, 0)},
        {"rgb(99999999999999999999,0,0)", rgb(255, 0, 0)},
        {"rgb(150%,0,0)", rgb(255, 0, 0)},
        {"rgb(1,2,3", rgb(1, 2, 3)},
        {"rgb( 1 ,, 2 , 3 )", rgb(1, 2, 3)},
        {"rgb(1,2,3)x", rgb(1, 2, 3)},
        {"rgb(,1,2,3)", rgb(1, 2, 3)},
        {"rgb(1,2)", kNoColor},
        {"rgb(1,2,3,4)", kNoColor},
        {"rgb()", kNoColor},
        {"rgb(", kNoColor},
        {"rgba(1,2,3)", kNoColor},
        {"rgba(1,2,3,0.5)", rgb(1, 2, 3)},
        {"rgba(1,2,3,4,5)", kNoColor},
        {"rgb(1.5,0,0)", kNoColor},
        {"rgb(-1,0,0)", kNoColor},
        {"rgb(+1,0,0)", kNoColor},
        {"rgb(1px,0,0)", kNoColor},
        {"rgb(0,0,50%%)", kNoColor},
        {"rgb (1,2,3)", kNoColor},
        {"hsl(0,0%)", kNoColor},
        {"rgb", kNoColor},
    };
    for (const Case& c : cases) {
        // The earlier content must be gone after the call, so a caller can reuse one string for
        // many colours.
        std::string alpha = "stale";
        EXPECT_EQ(parseColor(c.text, alpha), c.color) << '"' << c.text << '"';
        EXPECT_EQ(parseColor(c.text), c.color) << c.text;
        // rfind with position 0 is a starts-with test. It keeps out the rows that may rightly
        // leave an alpha. It looks for lower case only, so a new row spelled "RGBA(" with an alpha
        // belongs in the next test, not in this table.
        if (std::string_view(c.text).rfind("rgba", 0) != 0) {
            EXPECT_EQ(alpha, "") << c.text;
        }
    }
}

// In the comma form the alpha is passed on as text, lowered but not checked as a number: "HALF"
// gives "half" and "-7%" stays as it is. It is handed out only when the three channels are good,
// so the x in "rgba(1,2,x,0.5)" leaves it empty.
TEST(ParseColor, AlphaTextComesOnlyFromAValidRgba) {
    struct Case {
        const char* text;
        HostColor color;
        const char* alpha;
    };
    const Case cases[] = {
        {"rgba(1,2,3,0.5)", rgb(1, 2, 3), "0.5"},
        {"RGBA(1, 2, 3, HALF)", rgb(1, 2, 3), "half"},
        {"rgba(1,2,3,-7%)", rgb(1, 2, 3), "-7%"},
        {"rgba(1,2,x,0.5)", kNoColor, ""},
        {"rgba(1,2,3)", kNoColor, ""},
        {"rgb(1,2,3)", rgb(1, 2, 3), ""},
        {"red", 0x000000FF, ""},
    };
    for (const Case& c : cases) {
        std::string alpha = "stale";
        EXPECT_EQ(parseColor(c.text, alpha), c.color) << c.text;
        EXPECT_EQ(alpha, c.alpha) << c.text;
    }
}

// Percentages scale to 255 and go to the nearest whole channel, with the exact half going down:
// 25% is 63.75 and gives 64, 1% is 2.55 and gives 3, 50% is 127.5 and gives 127. Values past the
// top are held at 255. A piece without digits, "" or "%", counts as 0. A leading blank is refused,
// so whoever splits the text has to strip blanks first.
TEST(ParseColorComponent, DigitsPercentAndClamping) {
    struct Case {
        const char* piece;
        bool ok;
        int channel;
    };
    const Case cases[] = {
        {"0", true, 0},       {"255", true, 255},  {"256", true, 255}, {"007", true, 7},    {"", true, 0},
        {"%", true, 0},       {"50%", true, 127},  {"25%", true, 64},  {"100%", true, 255}, {"150%", true, 255},
        {"1%", true, 3},      {"0%", true, 0},     {"1.5", false, 0},  {"-1", false, 0},    {"+1", false, 0},
        {"1px", false, 0},    {"5%%", false, 0},   {" 1", false, 0},   {"%5", false, 0},
    };
    for (const Case& c : cases) {
        // -99 can't be a channel, so a piece that is accepted without its channel being written
        // fails the check below.
        int channel = -99;
        EXPECT_EQ(parseColorComponent(c.piece, channel), c.ok) << c.piece;
        // Nothing is promised about channel after a refusal, so callers must test the result
        // first.
        if (c.ok) {
            EXPECT_EQ(channel, c.channel) << c.piece;
        }
    }
}

TEST(NamedColors, SystemColoursComeFromTheSystem) {
    struct Case {
        const char* name;
        int index;
    };
    // The number beside each name is the index handed to GetSysColor. Two names may share one, as
    // buttonface and threedface do with 15.
    const Case cases[] = {
        {"activeborder", 10},    {"activecaption", 2},      {"appworkspace", 12},     {"background", 1},
        {"buttonface", 15},      {"buttonhighlight", 20},   {"buttontext", 18},       {"captiontext", 9},
        {"greytext", 17},        {"highlight", 13},         {"highlighttext", 14},    {"inactiveborder", 11},
        {"inactivecaption", 3},  {"infobackground", 24},    {"infotext", 23},         {"menu", 4},
        {"menutext", 7},         {"scrollbar", 0},          {"threeddarkshadow", 21}, {"threedface", 15},
        {"threedhighlight", 20}, {"threedlightshadow", 22}, {"threedshadow", 16},     {"window", 5},
        {"windowframe", 6},      {"windowtext", 8},
    };
    for (const Case& c : cases) {
        const auto text = NamedColors::lookup(c.name);
        ASSERT_TRUE(text.has_value()) << c.name;
        EXPECT_EQ(*text, systemColorText(c.index)) << c.name;
        // GetSysColor keeps red in the lowest byte just as HostColor does, so after masking off
        // the top byte the two compare directly, with no swapping.
        const COLORREF system = GetSysColor(c.index);
        EXPECT_EQ(parseColor(c.name), static_cast<HostColor>(system & 0xFFFFFF)) << c.name;
        // The added blank takes the trimming path, which must end at the same table entry.
        EXPECT_EQ(parseColor(std::string(c.name) + " "), static_cast<HostColor>(system & 0xFFFFFF)) << c.name;
    }
    EXPECT_FALSE(NamedColors::lookup("graytext").has_value());
    // The table holds lower-case names and compares them exactly. parseColor does accept "Red", so
    // the lowering has to happen before the lookup.
    EXPECT_FALSE(NamedColors::lookup("Red").has_value());
    EXPECT_FALSE(NamedColors::lookup("").has_value());
    // The table yields text in "#rrggbb" form, not a packed number, so its result still has to be
    // parsed.
    EXPECT_EQ(NamedColors::lookup("red").value_or(""), "#ff0000");
}

TEST(SystemColorText, SevenLowerCaseCharacters) {
    // 0 to 24 takes in every index used by the system names above.
    for (int index = 0; index <= 24; ++index) {
        const std::string text = systemColorText(index);
        ASSERT_EQ(text.size(), 7u) << index;
        EXPECT_EQ(text[0], '#');
        const COLORREF c = GetSysColor(index);
        char expected[8];
        // Split from the lowest byte up, which puts the parts in the order red, green, blue that
        // the text needs.
        const unsigned parts[3] = {c & 0xFFu, (c >> 8) & 0xFFu, (c >> 16) & 0xFFu};
        for (int i = 0; i < 3; ++i) {
            // Part i fills places 1 + 2i and 2 + 2i, high digit first. For the colour 0x00800000
            // the parts are 0, 0 and 0x80, so '8' and '0' land at places 5 and 6 and the text is
            // "#000080".
            expected[1 + 2 * i] = "0123456789abcdef"[parts[i] >> 4];
            expected[2 + 2 * i] = "0123456789abcdef"[parts[i] & 0xF];
        }
        expected[0] = '#';
        // The comparison with a std::string reads expected as a C string, so it needs this end
        // mark.
        expected[7] = '\0';
        EXPECT_EQ(text, expected) << index;
    }
#ifndef _WIN32
    // Our platform layer gives the classic scheme.
    EXPECT_EQ(systemColorText(15), "#c0c0c0");
    // Its red and blue differ, so swapped bytes would show here, which the grey above can't
    // reveal.
    EXPECT_EQ(systemColorText(24), "#ffffe1");
    EXPECT_EQ(systemColorText(2), "#000080");
#endif
}

}  // namespace
}  // namespace cssfilter
