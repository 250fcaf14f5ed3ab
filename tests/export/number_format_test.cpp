/*
 * Pins the exact text the export gives to numbers, lengths, pixels and colours. Each test walks a
 * table of inputs and expected strings, converts each input and compares the result. Length,
 * number, integer and colour results are read through view(), and the last test covers the
 * fixed-capacity text type itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "export/export_internal.h"

namespace cssfilter::test {
namespace {

using namespace exporting;

// Six significant digits are kept, so 1234567 becomes 1.23457e+06 and 3.14159265 becomes 3.14159.
TEST(ExportFormatting, NumbersAsADefaultStreamWritesThem) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {12, "12"},          {0.75, "0.75"},  {0.05, "0.05"},   {14.15, "14.15"},     {-18, "-18"},
        {0, "0"},            {10.5, "10.5"},  {-0.05, "-0.05"}, {1638.35, "1638.35"}, {-1638.4, "-1638.4"},
        {123456, "123456"},  {1234567, "1.23457e+06"},         {0.0001, "0.0001"},   {0.00001, "1e-05"},
        {3.14159265, "3.14159"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value).view(), c.text) << c.value;
}

// A point is 20 twips: 283 / 20 gives 14.15.
TEST(ExportFormatting, PointsFromTwips) {
    const struct {
        int32_t twips;
        const char* text;
    } cases[] = {
        {240, "12"}, {15, "0.75"}, {1, "0.05"}, {283, "14.15"}, {-360, "-18"}, {0, "0"},
        {32767, "1638.35"}, {-32768, "-1638.4"}, {65535, "3276.75"}, {-1, "-0.05"}, {30, "1.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatPoints(c.twips).view(), c.text) << c.twips;
}

TEST(ExportFormatting, Integers) {
    const struct {
        long value;
        // The lowest 32-bit value is built by subtraction because 2147483648 does not fit a 32-bit
        // long.
        const char* text;
    } cases[] = {{0, "0"}, {7, "7"}, {-3, "-3"}, {115, "115"}, {65535, "65535"}, {-2147483647L - 1, "-2147483648"}};
    for (const auto& c : cases) EXPECT_EQ(formatInteger(c.value).view(), c.text) << c.value;
}

// Pixels are twips * dpi / 1440. At 120 dpi, 6 twips are exactly 0.5 and give 1, while 5 twips are
// about 0.42 and give 0.
TEST(ExportFormatting, PixelsRoundHalfAwayFromZero) {
    const struct {
        int32_t twips;
        int dpi;
        long pixels;
    } cases[] = {
        {15, 96, 1}, {10, 96, 1}, {7, 96, 0}, {30, 96, 2}, {0, 96, 0}, {1440, 96, 96},
        {15, 120, 1}, {6, 120, 1}, {5, 120, 0}, {1440, 144, 144}, {22, 96, 1}, {23, 96, 2},
        {-15, 96, -1}, {-7, 96, 0}, {65535, 96, 4369},
    };
    for (const auto& c : cases) EXPECT_EQ(twipsToPixels(c.twips, c.dpi), c.pixels) << c.twips << " at " << c.dpi;
}

// The top byte does not reach the text: 0x40000001 gives #010000.
TEST(ExportFormatting, ColoursAreRedGreenBlueFromTheLowByteUp) {
    const struct {
        uint32_t color;
        const char* text;
    } cases[] = {
        {0x000000FF, "#ff0000"}, {0x00FF8000, "#0080ff"}, {0, "#000000"},           {0x00FFFFFF, "#ffffff"},
        {0x40000001, "#010000"}, {0xFF0A0B0C, "#0c0b0a"}, {0x00123456, "#563412"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatColor(c.color).view(), c.text) << std::hex << c.color;
}

TEST(ExportFormatting, ValueTextAppendsAndRefusesToOverflow) {
    ValueText text("12");
    text.append("pt").append(ValueText(" 0pt"));
    EXPECT_EQ(text.view(), "12pt 0pt");
    // The nine characters already held leave no room for kCapacity more, and the failed append
    // must leave them unchanged.
    EXPECT_THROW(text.append(std::string(ValueText::kCapacity, 'x')), std::length_error);
    EXPECT_EQ(text.view(), "12pt 0pt");
}

}  // namespace
}  // namespace cssfilter::test
