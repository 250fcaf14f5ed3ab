/*
 * Checks how length texts are read and turned into twips, the twentieths of a point of which an
 * inch has 1440. parseLength splits a text into a number and unit or a size keyword; toTwips then
 * converts a number with its unit. A keyword takes one more step, since fontSizeStep must first
 * turn it into the number that toTwips expects for kUnitKeyword. Border widths and generic font
 * families are plain lookups of their own. Unusable input gives zero, an empty text or the input
 * itself, depending on the function.
 */
#include "css/model/lengths.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace cssfilter {
namespace {

// keyword is the text the result must carry. It is empty unless the unit is kUnitKeyword, and
// value is 0 in the keyword rows.
struct LengthCase {
    const char* text;
    double value;
    LengthUnit unit;
    const char* keyword;
};

// Compares the value with the few last digits of tolerance that a decimal text such as 2.54 needs.
// The text is quoted in the message so that blanks at its ends can be seen.
void expectLength(const LengthCase& c) {
    const LengthValue length = parseLength(c.text);
    EXPECT_EQ(length.unit, c.unit) << '"' << c.text << '"';
    EXPECT_DOUBLE_EQ(length.value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(length.keyword, c.keyword) << '"' << c.text << '"';
}

TEST(ParseLength, NumbersUnitsAndKeywords) {
    // Characters before the number are skipped, so "x-5px" is -5 pixels, and a second point ends
    // the number, so "1.2.3pt" is 1.2 points. The unit must be the whole rest of the text: "12pts"
    // keeps its 12 but has no unit. A number with nothing behind it loses its value too, so "12"
    // gives 0. Keywords are matched in any case but kept as written.
    const LengthCase cases[] = {
        {"12pt", 12.0, kUnitPt, ""},
        {"12PT", 12.0, kUnitPt, ""},
        {"16px", 16.0, kUnitPx, ""},
        {"1.5Em", 1.5, kUnitEm, ""},
        {"2.54cm", 2.54, kUnitCm, ""},
        {"10mm", 10.0, kUnitMm, ""},
        {"1pc", 1.0, kUnitPc, ""},
        {"1In", 1.0, kUnitIn, ""},
        {"50%", 50.0, kUnitPercent, ""},
        {"-1.5em", -1.5, kUnitEm, ""},
        {".5cm", 0.5, kUnitCm, ""},
        {"-.5cm", -0.5, kUnitCm, ""},
        {"+5px", 5.0, kUnitPx, ""},
        {"x-5px", -5.0, kUnitPx, ""},
        {"ab12pt", 12.0, kUnitPt, ""},
        {"1.2.3pt", 1.2, kUnitPt, ""},
        {".pt", 0.0, kUnitPt, ""},
        {"007px", 7.0, kUnitPx, ""},
        // no unit or an unknown one
        {"12 pt", 12.0, kUnitNone, ""},
        {"12pts", 12.0, kUnitNone, ""},
        {"12p", 12.0, kUnitNone, ""},
        {"12ex", 12.0, kUnitNone, ""},
        {"12pt ", 12.0, kUnitNone, ""},
        {"12", 0.0, kUnitNone, ""},
        {"-5", 0.0, kUnitNone, ""},
        {"1.5", 0.0, kUnitNone, ""},
        // keywords
        {"large", 0.0, kUnitKeyword, "large"},
        {"Large", 0.0, kUnitKeyword, "Large"},
        {"XX-SMALL", 0.0, kUnitKeyword, "XX-SMALL"},
        {"medium", 0.0, kUnitKeyword, "medium"},
        {"auto", 0.0, kUnitNone, ""},
        {"", 0.0, kUnitNone, ""},
        {"larger", 0.0, kUnitNone, ""},
        {" large", 0.0, kUnitNone, ""},
    };
    for (const LengthCase& c : cases) expectLength(c);
}

// A number of zeros only is a length of 0 points; every other bare number is none.
TEST(ParseLength, BareZeroIsZeroPoints) {
    // The rule for a bare zero looks at the whole text: at most one sign, at most one point, at
    // least one zero and nothing else. That is why "x0" fails here although "x-5px" is read as a
    // length. A zero with a unit keeps its own unit.
    const LengthCase cases[] = {
        {"0", 0.0, kUnitPt, ""},        {"00", 0.0, kUnitPt, ""},       {"0.0", 0.0, kUnitPt, ""},
        {"-0", 0.0, kUnitPt, ""},       {"+0", 0.0, kUnitPt, ""},       {".0", 0.0, kUnitPt, ""},
        {"0.", 0.0, kUnitPt, ""},       {"000.000", 0.0, kUnitPt, ""},  {"-0.0", 0.0, kUnitPt, ""},
        {".", 0.0, kUnitNone, ""},      {"-", 0.0, kUnitNone, ""},      {"+", 0.0, kUnitNone, ""},
        {"-.", 0.0, kUnitNone, ""},     {"1", 0.0, kUnitNone, ""},      {"10", 0.0, kUnitNone, ""},
        {"01", 0.0, kUnitNone, ""},     {"0.1", 0.0, kUnitNone, ""},    {"0.0.0", 0.0, kUnitNone, ""},
        {"--0", 0.0, kUnitNone, ""},    {"+-0", 0.0, kUnitNone, ""},    {"x0", 0.0, kUnitNone, ""},
        {" 0", 0.0, kUnitNone, ""},     {"0 ", 0.0, kUnitNone, ""},     {"0x", 0.0, kUnitNone, ""},
        {"0pt", 0.0, kUnitPt, ""},      {"0px", 0.0, kUnitPx, ""},      {"0%", 0.0, kUnitPercent, ""},
    };
    for (const LengthCase& c : cases) expectLength(c);
    EXPECT_EQ(toTwips(parseLength("0").value, parseLength("0").unit), 0);
}

TEST(ParseLength, DecimalPointWhateverTheLocale) {
    // The string setlocale returns may be overwritten by the next call, so it is copied before the
    // locale is changed.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // The same locale has different names on different systems, so the first one that can be set
    // is used. A failed attempt leaves the locale as it was.
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "German_Germany.1252", "de-DE"};
    bool switched = false;
    for (const char* name : commaLocales) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            switched = true;
            break;
        }
    }
    const LengthValue length = parseLength("1.5pt");
    const LengthValue comma = parseLength("1,5pt");
    // The locale belongs to the whole process, so it is put back before the skip and before the
    // checks, either of which may leave the test early.
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!switched) GTEST_SKIP() << "no locale with a decimal comma";
    EXPECT_DOUBLE_EQ(length.value, 1.5);
    EXPECT_EQ(length.unit, kUnitPt);
    // A comma is no decimal point even where the locale says so. The number ends at 1, and ",5pt"
    // is no unit.
    EXPECT_EQ(comma.unit, kUnitNone);
}

TEST(ParseLength, HugeNumbersDoNotWrap) {
    // A one with 400 zeros is beyond the largest double, about 1.8e308, and so reads as infinity.
    // The conversion must then stop at the ends of int32_t, as casting such a value directly is
    // undefined.
    const std::string huge = "1" + std::string(400, '0') + "pt";
    const LengthValue big = parseLength(huge);
    EXPECT_EQ(big.unit, kUnitPt);
    EXPECT_TRUE(std::isinf(big.value) && big.value > 0);
    EXPECT_EQ(toTwips(big.value, big.unit), std::numeric_limits<int32_t>::max());
    const LengthValue negative = parseLength("-" + huge);
    EXPECT_EQ(toTwips(negative.value, negative.unit), std::numeric_limits<int32_t>::min());
    // 1e-401 is below the smallest double and becomes 0, but the unit is still recognised.
    const LengthValue tiny = parseLength("0." + std::string(400, '0') + "1pt");
    EXPECT_EQ(tiny.unit, kUnitPt);
    EXPECT_EQ(tiny.value, 0.0);
}

TEST(ToTwips, EveryUnit) {
    struct Case {
        double value;
        LengthUnit unit;
        int32_t twips;
    };
    // Fractions are cut towards zero: 1 cm is 566.9 twips and gives 566, and -1.1 px is -16.5 and
    // gives -16. Em and percent give 0, having no base size to refer to here, and so do unknown
    // units and NaN.
    const Case cases[] = {
        {12, kUnitPt, 240},
        {0.5, kUnitPt, 10},
        {-0.5, kUnitPt, -10},
        {0.04, kUnitPt, 0},
        {16, kUnitPx, 240},
        {1, kUnitPx, 15},
        {-1.1, kUnitPx, -16},
        {1, kUnitIn, 1440},
        {11.45, kUnitIn, 16487},
        {2.54, kUnitCm, 1440},
        {1, kUnitCm, 566},
        {10, kUnitMm, 566},
        {-10, kUnitMm, -566},
        {1, kUnitPc, 240},
        {-1.5, kUnitEm, 0},
        {50, kUnitPercent, 0},
        {12, kUnitNone, 0},
        {12, static_cast<LengthUnit>(10), 0},
        {12, static_cast<LengthUnit>(-1), 0},
        {1e300, kUnitPt, std::numeric_limits<int32_t>::max()},
        {-1e300, kUnitIn, std::numeric_limits<int32_t>::min()},
        {400, kUnitKeyword, std::numeric_limits<int32_t>::min()},
        {std::nan(""), kUnitPt, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(toTwips(c.value, c.unit), c.twips) << c.value << " unit " << c.unit;
    // The inch goes through 365760 / 254, which lands one twip below the plain product here.
    EXPECT_EQ(toTwips(11.45, kUnitIn), static_cast<int32_t>(11.45 * 1440) - 1);
    EXPECT_EQ(toTwips(parseLength("10mm").value, kUnitMm), 566);
}

// Each step multiplies medium's 220 twips (11 points) by 1.2, and the fraction is dropped: step 2
// is 316.8 and gives 316, step -1 is 183.3 and gives 183. The results are negative, unlike those
// of positive point sizes, so code that uses them has to expect both signs.
TEST(FontSizeKeywords, StepsAndTheirSizes) {
    struct Case {
        const char* keyword;
        int16_t step;
        int32_t twips;
    };
    const Case cases[] = {
        {"xx-small", -3, -127}, {"x-small", -2, -152}, {"small", -1, -183}, {"medium", 0, -220},
        {"large", 1, -264},     {"x-large", 2, -316},  {"xx-large", 3, -380}, {"Large", 1, -264},
        {"XX-LARGE", 3, -380},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fontSizeStep(c.keyword), c.step) << c.keyword;
        EXPECT_EQ(toTwips(fontSizeStep(c.keyword), kUnitKeyword), c.twips) << c.keyword;
        const LengthValue length = parseLength(c.keyword);
        // Follows the route of a real text: the keyword that parseLength kept gives the step, and
        // its unit tells toTwips how to read that step.
        EXPECT_EQ(toTwips(fontSizeStep(length.keyword), length.unit), c.twips) << c.keyword;
    }
    const char* others[] = {"", "larger", "smaller", "xxx-large", "large ", "normal", "12pt"};
    // 0 is also the step of medium, so the step alone can't tell an unknown word from "medium".
    // The unit from parseLength does.
    for (const char* other : others) EXPECT_EQ(fontSizeStep(other), 0) << other;
}

TEST(BorderWidthKeywords, Pixels) {
    struct Case {
        const char* keyword;
        int pixels;
    };
    // The whole word must match, in any case; a trailing blank is enough to miss. 0 means the text
    // is no width keyword, which includes real lengths such as "2px".
    const Case cases[] = {
        {"thin", 2}, {"medium", 4}, {"thick", 6}, {"THIN", 2}, {"Medium", 4}, {"thin ", 0},
        {"", 0},     {"thicker", 0}, {"2px", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(borderWidthPixels(c.keyword), c.pixels) << c.keyword;
}

TEST(GenericFontFamilies, SubstituteExactNamesOnly) {
    struct Case {
        const char* family;
        const char* font;
    };
    // Only the five generic names in lower case are replaced. Anything else comes back unchanged,
    // such as "Monospace" with a capital or "serif " with a blank, so the result can be used
    // without asking whether a replacement took place.
    const Case cases[] = {
        {"serif", "Times New Roman"},
        {"sans-serif", "Arial"},
        {"cursive", "Comic Sans MS"},
        {"fantasy", "Impact"},
        {"monospace", "Courier New"},
        {"Monospace", "Monospace"},
        {"Verdana", "Verdana"},
        {"serif ", "serif "},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(substituteGenericFamily(c.family), c.font) << c.family;
}

}  // namespace
}  // namespace cssfilter
