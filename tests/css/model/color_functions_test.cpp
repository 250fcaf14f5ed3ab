/*
 * Checks how colour texts with alpha digits, a slash before the alpha, or hue, saturation and
 * lightness become a packed colour and an alpha text. The first test goes through parseColor, the
 * entry that also reads the older forms, and looks at both results. The second calls the two
 * specialised readers directly, because their optional result separates a text that is not theirs
 * from one that is theirs but malformed, a difference parseColor's plain colour can't show.
 */
#include "css/model/color_functions.h"

#include <gtest/gtest.h>

#include <string>

namespace cssfilter {
namespace {

// Red sits in the lowest byte, so rgb(255, 0, 0) is 0x000000FF, the reverse of the order in
// "#rrggbb".
constexpr HostColor rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

// Hex alpha is written with four decimals: the 8 of "#f008" doubles to 0x88 = 136, and 136 / 255
// gives "0.5333". An alpha after a slash is normalised and capped, so 50% becomes "0.5" and 150%
// becomes "1".
TEST(ColorFunctions, TodaysFormsGiveTheirColourAndAlpha) {
    struct Case {
        const char* text;
        HostColor color;
        const char* alpha;  // what parseColor leaves in its alpha text
    };
    // Hues wrap round the circle: 480 is 120 (green) and -120 is 240 (blue). Channels computed
    // from hsl drop their fraction: for "hsl(210 11% 15%)" they are about 34.04, 38.25 and 42.46,
    // giving 34, 38, 42.
    const Case cases[] = {
        // #rgba and #rrggbbaa: the alpha as a fraction of 255
        {"#f008", rgb(255, 0, 0), "0.5333"},
        {"#0000", rgb(0, 0, 0), "0.0000"},
        {"#112233ff", rgb(0x11, 0x22, 0x33), "1.0000"},
        {"#11223380", rgb(0x11, 0x22, 0x33), "0.5020"},
        {"#AbCdEf00", rgb(0xAB, 0xCD, 0xEF), "0.0000"},
        {"#12g4", kNoColor, ""},
        {"#1122334z", kNoColor, ""},
        // rgb() and rgba() with a slash before the alpha, which may be a percentage
        {"rgb(0 0 0 / 50%)", rgb(0, 0, 0), "0.5"},
        {"rgb(255 128 0 / 0.25)", rgb(255, 128, 0), "0.25"},
        {"rgba(1 2 3 / .5)", rgb(1, 2, 3), "0.5"},
        {"rgb(100% 50% 0% / 1)", rgb(255, 127, 0), "1"},
        {"rgb(0 0 0 / 150%)", rgb(0, 0, 0), "1"},
        {"RGB(0 0 0 / 50%)", rgb(0, 0, 0), "0.5"},
        {"rgb(0, 0, 0 / 50%)", kNoColor, ""},
        {"rgb(0 0 / 50%)", kNoColor, ""},
        {"rgb(0 0 0 / a)", kNoColor, ""},
        {"rgb(0 0 0 / 1 2)", kNoColor, ""},
        // the comma forms read as they always were
        {"rgba(0, 0, 0, 0.125)", rgb(0, 0, 0), "0.125"},
        {"rgb(255 128 0)", rgb(255, 128, 0), ""},
        // hsl() and hsla(), commas or spaces, hue units
        {"hsl(0, 100%, 50%)", rgb(255, 0, 0), ""},
        {"hsl(120 100% 50%)", rgb(0, 255, 0), ""},
        {"hsl(240deg 100% 50%)", rgb(0, 0, 255), ""},
        {"hsl(0.5turn 100% 50%)", rgb(0, 255, 255), ""},
        {"hsl(-120 100% 50%)", rgb(0, 0, 255), ""},
        {"hsl(480, 100%, 50%)", rgb(0, 255, 0), ""},
        {"hsl(0,0%,0%)", rgb(0, 0, 0), ""},
        {"hsl(0 0% 100%)", rgb(255, 255, 255), ""},
        {"hsl(210 11% 15%)", rgb(34, 38, 42), ""},
        {"hsla(0, 100%, 50%, 0.3)", rgb(255, 0, 0), "0.3"},
        {"hsl(0 100% 50% / 40%)", rgb(255, 0, 0), "0.4"},
        {"hsl(0,0%)", kNoColor, ""},
        {"hsl(0 100% 50% 1)", kNoColor, ""},
        {"hsl(1px 100% 50%)", kNoColor, ""},
        {"hsl(0 100% 50%", kNoColor, ""},
        {"hsl(0 100% 50%)x", kNoColor, ""},
    };
    for (const Case& c : cases) {
        // Starting from a non-empty text proves that parseColor overwrites alpha on every row,
        // including the failing ones.
        std::string alpha = "stale";
        EXPECT_EQ(parseColor(c.text, alpha), c.color) << c.text;
        EXPECT_EQ(alpha, c.alpha) << c.text;
    }
}

// An empty optional means the form belongs to another reader, so plain hex, the comma form of
// rgb() and names must come back empty here.
TEST(ColorFunctions, OnlyTheirOwnFormsAreTaken) {
    std::string alpha;
    EXPECT_FALSE(parseHashAlphaColor("#abc", alpha).has_value());
    EXPECT_FALSE(parseHashAlphaColor("#aabbcc", alpha).has_value());
    EXPECT_FALSE(parseColorFunction("rgb(1, 2, 3)", alpha).has_value());
    EXPECT_FALSE(parseColorFunction("red", alpha).has_value());
    // The text opens as hsl, so it is claimed, and the result holds kNoColor instead of being
    // empty. A caller can then stop without trying other readers.
    EXPECT_EQ(parseColorFunction("hsl(", alpha), std::optional<HostColor>(kNoColor));
}

}  // namespace
}  // namespace cssfilter
