/*
 * Checks the border part of a paragraph rule: which sides get a border, its style, and the
 * conversion of width and padding. Most cases call appendBorder directly through a helper that
 * takes the resolution as an argument, so their results do not depend on the machine. The last
 * test goes through the whole export, where the screen's resolution counts, and also fixes the
 * position of the border among the other declarations.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/export_internal.h"
#include "export_harness.h"

namespace cssfilter::test {
namespace {

namespace rec = hostformat::rec;
using Lines = std::vector<std::string>;

// Border declarations of a record with these flags, width 30 and distance 40, at 96 dpi.
Lines bordersOf(uint16_t flags, uint16_t width = 30, uint16_t distance = 40, int dpi = 96) {
    // Width and distance are in twentieths of a point. The defaults give 30 * 96 / 1440 = 2px and
    // 40 / 20 = 2pt.
    test::Bytes record = RecordBuilder("B").borderFlags(flags).borderWidth(width).borderDistance(distance).build();
    const ByteView view(record.data(), record.size());
    exporting::RuleText rules;
    rules.beginRule("B");
    exporting::appendBorder({view.sub(0, rec::kFixedSize), view.sub(rec::kName, 4)}, dpi, rules);
    rules.endRule();
    // "B {" then "\r\n\tname: value;" per declaration, then "\r\n}\r\n"
    Lines out;
    // The view points into the rule text, so that object has to stay alive and unchanged while the
    // loop cuts it up.
    const std::string_view text = rules.text();
    size_t at = text.find("\r\n\t");
    while (at != std::string_view::npos) {
        const size_t end = text.find(';', at);
        // Skips the three characters CR, LF and tab and stops before the semicolon. The closing
        // brace has no tab before it, so it is never taken for a declaration.
        out.push_back(std::string(text.substr(at + 3, end - at - 3)));
        at = text.find("\r\n\t", end);
    }
    return out;
}

TEST(ExportBorders, EveryRowOfTheSideTable) {
    // Bit 1 is left, 2 right, 4 top and 8 bottom, and the values follow the CSS order top, right,
    // bottom, left. Shorter forms rely on the CSS shorthand: 7 is top, left and right, written as
    // "2px 2px 0px" for top, both sides, bottom. The rows cover all fifteen nonempty combinations.
    const struct {
        uint16_t sides;
        const char* width;
        const char* padding;
    } cases[] = {
        {15, "2px", "2pt"},
        {12, "2px 0px", "2pt 0pt"},
        {3, "0px 2px", "0pt 2pt"},
        {1, "0px 0px 0px 2px", "0pt 0pt 0pt 2pt"},
        {2, "0px 2px 0px 0px", "0pt 2pt 0pt 0pt"},
        {5, "2px 0px 0px 2px", "2pt 0pt 0pt 2pt"},
        {6, "2px 2px 0px 0px", "2pt 2pt 0pt 0pt"},
        {9, "0px 0px 2px 2px", "0pt 0pt 2pt 2pt"},
        {10, "0px 2px 2px 0px", "0pt 2pt 2pt 0pt"},
        {13, "2px 0px 2px 2px", "2pt 0pt 2pt 2pt"},
        {14, "2px 2px 2px 0px", "2pt 2pt 2pt 0pt"},
        {4, "2px 0px 0px", "2pt 0pt 0pt"},
        {7, "2px 2px 0px", "2pt 2pt 0pt"},
        {8, "0px 0px 2px", "0pt 0pt 2pt"},
        {11, "0px 2px 2px", "0pt 2pt 2pt"},
    };
    for (const auto& c : cases) {
        // The extra bits leave the four side bits alone. Only 0x40 matters among them: 0xFFB0 sets
        // every higher bit except that one and stays solid, 0xFFF0 includes it and is double.
        for (const uint16_t extra : {uint16_t{0}, uint16_t{0x20}, uint16_t{0x40}, uint16_t{0xFFB0}, uint16_t{0xFFF0}}) {
            const bool doubled = (extra & 0x40) != 0;
            EXPECT_EQ(bordersOf(static_cast<uint16_t>(c.sides | extra)),
                      (Lines{"border-color: black", doubled ? "border-style: double" : "border-style: solid",
                             std::string("border-width: ") + c.width, std::string("padding: ") + c.padding}))
                << c.sides << " with " << extra;
        }
    }
}

TEST(ExportBorders, NoSideNoBorderAndWidthsConvertAtTheGivenResolution) {
    EXPECT_EQ(bordersOf(0x40), Lines{});
    EXPECT_EQ(bordersOf(0xFFF0), Lines{});
    EXPECT_EQ(bordersOf(15, 0, 0), (Lines{"border-color: black", "border-style: solid", "border-width: 0px", "padding: 0pt"}));
    // The number of values follows from the sides, not from the widths, so four zeros are written
    // out and not shortened to one.
    EXPECT_EQ(bordersOf(5, 0, 0),
              (Lines{"border-color: black", "border-style: solid", "border-width: 0px 0px 0px 0px",
                     "padding: 0pt 0pt 0pt 0pt"}));
    // 7 * 96 / 1440 is about 0.47 and rounds to 0px, while padding keeps its fraction: 283 / 20 =
    // 14.15.
    EXPECT_EQ(bordersOf(15, 7, 283)[2], "border-width: 0px");
    EXPECT_EQ(bordersOf(15, 7, 283)[3], "padding: 14.15pt");
    EXPECT_EQ(bordersOf(15, 30, 40, 120)[2], "border-width: 3px");  // 2.5 rounds away from zero
    EXPECT_EQ(bordersOf(15, 65535, 65535)[2], "border-width: 4369px");
    EXPECT_EQ(bordersOf(15, 65535, 65535)[3], "padding: 3276.75pt");  // both fields are unsigned
}

TEST(ExportBorders, ComeAfterLineHeightAndBeforeTheListAtTheScreenResolution) {
    int dpi = 96;
    // Takes the horizontal resolution of the screen, as the expected width depends on it, and
    // keeps 96 if no device context or no positive value is available.
    if (HDC screen = GetDC(nullptr)) {
        if (const int reported = GetDeviceCaps(screen, LOGPIXELSX); reported > 0) dpi = reported;
        ReleaseDC(nullptr, screen);
    }
    // A width of 1440 is one inch, so the expected pixel count is the resolution itself.
    const Lines lines = declarationsOf(
        RecordBuilder("P").lineSpacing(120).borderFlags(0x4F).borderWidth(1440).borderDistance(20).listType(7));
    EXPECT_EQ(lines, (Lines{"text-align: left", "margin: 0pt 0pt 0pt 0pt", "line-height: 120%", "border-color: black",
                            "border-style: double", "border-width: " + std::to_string(dpi) + "px", "padding: 1pt",
                            "list-style-type: lower-roman", "list-style-position: inside", "font-style: normal"}));
}

}  // namespace
}  // namespace cssfilter::test
