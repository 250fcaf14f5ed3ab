#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "export/export_internal.h"
#include "export_harness.h"

namespace cssfilter::exporttest {
namespace {

namespace rec = hostformat::rec;
using Lines = std::vector<std::string>;

struct RecordCase {
    const char* what;
    std::function<void(RecordBuilder&)> set;
    Lines expected;
};

void expectDeclarations(const std::vector<RecordCase>& cases, const char* name = "P",
                        uint16_t kind = rec::kStyleParagraph) {
    for (const RecordCase& c : cases) {
        RecordBuilder record(name, kind);
        c.set(record);
        EXPECT_EQ(declarationsOf(record), c.expected) << c.what;
    }
}

TEST(ExportParagraph, AttributesInTheirOrder) {
    const std::string normal = "font-style: normal";
    expectDeclarations({
        {"flags 0", [](RecordBuilder&) {}, {"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", normal}},
        {"right", [](RecordBuilder& r) { r.paraFlags(0x4000); },
         {"text-align: right", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", normal}},
        {"center", [](RecordBuilder& r) { r.paraFlags(0x8000); },
         {"text-align: center", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", normal}},
        {"justify", [](RecordBuilder& r) { r.paraFlags(0xC000); },
         {"text-align: justify", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", normal}},
        {"keep together", [](RecordBuilder& r) { r.paraFlags(0x0001); },
         {"text-align: left", "page-break-inside: avoid", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", normal}},
        {"keep with next", [](RecordBuilder& r) { r.paraFlags(0x0008); },
         {"text-align: left", "page-break-after: avoid", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", normal}},
        {"break before", [](RecordBuilder& r) { r.paraFlags(0x0010); },
         {"text-align: left", "page-break-before: always", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", normal}},
        {"widows 2", [](RecordBuilder& r) { r.paraFlags(0x0020); },
         {"text-align: left", "widows: 2", "orphans: 2", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", normal}},
        {"widows 3", [](RecordBuilder& r) { r.paraFlags(0x0040); },
         {"text-align: left", "widows: 3", "orphans: 3", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", normal}},
        {"widows 4", [](RecordBuilder& r) { r.paraFlags(0x0080); },
         {"text-align: left", "widows: 4", "orphans: 4", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", normal}},
        {"every flag", [](RecordBuilder& r) { r.paraFlags(0xC0F9); },
         {"text-align: justify", "page-break-inside: avoid", "page-break-after: avoid", "page-break-before: always",
          "widows: 2", "orphans: 2", "widows: 3", "orphans: 3", "widows: 4", "orphans: 4", "margin: 0pt 0pt 0pt 0pt",
          "text-indent: 0pt", normal}},
        {"unused flag bits", [](RecordBuilder& r) { r.paraFlags(0x3F06); },
         {"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", normal}},
        {"margin top right bottom left",
         [](RecordBuilder& r) { r.spaceBefore(240).rightIndent(15).spaceAfter(-360).leftIndent(283); },
         {"text-align: left", "margin: 12pt 0.75pt -18pt 14.15pt", "text-indent: 0pt", normal}},
        {"first-line indent", [](RecordBuilder& r) { r.firstLineIndent(-1); },
         {"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: -0.05pt", normal}},
        {"extreme lengths", [](RecordBuilder& r) { r.spaceBefore(32767).leftIndent(-32768).firstLineIndent(32767); },
         {"text-align: left", "margin: 1638.35pt 0pt 0pt -1638.4pt", "text-indent: 1638.35pt", normal}},
        {"list gives no text indent", [](RecordBuilder& r) { r.listType(3).firstLineIndent(100); },
         {"text-align: left", "margin: 0pt 0pt 0pt 0pt", "list-style-type: decimal", "list-style-position: inside",
          normal}},
        {"exact line spacing", [](RecordBuilder& r) { r.lineSpacing(0x80F0); },
         {"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", "line-height: 12pt", normal}},
        {"exact line spacing, largest", [](RecordBuilder& r) { r.lineSpacing(0xFFFF); },
         {"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", "line-height: 1638.35pt", normal}},
        {"exact line spacing of 0 twips", [](RecordBuilder& r) { r.lineSpacing(0x8000); },
         {"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", "line-height: 0pt", normal}},
        {"proportional line spacing", [](RecordBuilder& r) { r.lineSpacing(115); },
         {"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", "line-height: 115%", normal}},
        {"proportional line spacing, largest", [](RecordBuilder& r) { r.lineSpacing(0x7FFF); },
         {"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", "line-height: 32767%", normal}},
        {"presence bits are not read", [](RecordBuilder& r) { r.paraPresence(0xFFFFFFFF).paraFlags(0); },
         {"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", normal}},
    });
}

TEST(ExportParagraph, TheBodyStyleGetsNoMarginAndNoTextIndent) {
    const struct {
        std::u16string name;
        bool body;
    } cases[] = {
        {u"body", true}, {u"BODY", true}, {u"bOdY", true}, {u"Body1", false}, {u"bod", false},
        {u"body ", false}, {u"b\u00f6dy", false},
    };
    for (const auto& c : cases) {
        const Lines lines = declarationsOf(RecordBuilder(c.name).spaceBefore(20).firstLineIndent(20).lineSpacing(120));
        const Lines expected = c.body ? Lines{"text-align: left", "line-height: 120%", "font-style: normal"}
                                      : Lines{"text-align: left", "margin: 1pt 0pt 0pt 0pt", "text-indent: 1pt",
                                              "line-height: 120%", "font-style: normal"};
        EXPECT_EQ(lines, expected) << static_cast<int>(c.name.size());
    }
    // nameSize decides: "body" with a padded name field is not the body style.
    const Lines padded = declarationsOf(RecordBuilder("x").rawName(testsupport::Bytes{'b', 0, 'o', 0, 'd', 0, 'y', 0, 0, 0, 0, 0}));
    EXPECT_EQ(padded, plainParagraph({"font-style: normal"}));
}

TEST(ExportParagraph, CharacterStylesGetNoParagraphGroups) {
    expectDeclarations(
        {
            {"everything paragraph-like set",
             [](RecordBuilder& r) {
                 r.paraFlags(0xC0FF).spaceBefore(20).lineSpacing(120).borderFlags(15).borderWidth(15).listType(3)
                     .charFlags(rec::kCharItalic);
             },
             {"font-style: normal"}},
        },
        "C", rec::kStyleCharacter);
}

// Border declarations of a record with these flags, width 30 and distance 40, at 96 dpi.
Lines bordersOf(uint16_t flags, uint16_t width = 30, uint16_t distance = 40, int dpi = 96) {
    testsupport::Bytes record = RecordBuilder("B").borderFlags(flags).borderWidth(width).borderDistance(distance).build();
    const ByteView view(record.data(), record.size());
    exporting::RuleText rules;
    rules.beginRule("B");
    exporting::appendBorder({view.sub(0, rec::kFixedSize), view.sub(rec::kName, 4)}, dpi, rules);
    rules.endRule();
    // "B {" then "\r\n\tname: value;" per declaration, then "\r\n}\r\n"
    Lines out;
    const std::string_view text = rules.text();
    size_t at = text.find("\r\n\t");
    while (at != std::string_view::npos) {
        const size_t end = text.find(';', at);
        out.push_back(std::string(text.substr(at + 3, end - at - 3)));
        at = text.find("\r\n\t", end);
    }
    return out;
}

TEST(ExportBorders, EveryRowOfTheSideTable) {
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
    EXPECT_EQ(bordersOf(5, 0, 0),
              (Lines{"border-color: black", "border-style: solid", "border-width: 0px 0px 0px 0px",
                     "padding: 0pt 0pt 0pt 0pt"}));
    EXPECT_EQ(bordersOf(15, 7, 283)[2], "border-width: 0px");
    EXPECT_EQ(bordersOf(15, 7, 283)[3], "padding: 14.15pt");
    EXPECT_EQ(bordersOf(15, 30, 40, 120)[2], "border-width: 3px");  // 2.5 rounds away from zero
    EXPECT_EQ(bordersOf(15, 65535, 65535)[2], "border-width: 4369px");
    EXPECT_EQ(bordersOf(15, 65535, 65535)[3], "padding: 3276.75pt");  // both fields are unsigned
}

TEST(ExportBorders, ComeAfterLineHeightAndBeforeTheListAtTheScreenResolution) {
    int dpi = 96;
    if (HDC screen = GetDC(nullptr)) {
        if (const int reported = GetDeviceCaps(screen, LOGPIXELSX); reported > 0) dpi = reported;
        ReleaseDC(nullptr, screen);
    }
    const Lines lines = declarationsOf(
        RecordBuilder("P").lineSpacing(120).borderFlags(0x4F).borderWidth(1440).borderDistance(20).listType(7));
    EXPECT_EQ(lines, (Lines{"text-align: left", "margin: 0pt 0pt 0pt 0pt", "line-height: 120%", "border-color: black",
                            "border-style: double", "border-width: " + std::to_string(dpi) + "px", "padding: 1pt",
                            "list-style-type: lower-roman", "list-style-position: inside", "font-style: normal"}));
}

TEST(ExportLists, TypeBulletAndPosition) {
    const struct {
        uint16_t listType;
        uint8_t bullet;
        int16_t firstLine;
        Lines expected;
    } cases[] = {
        {1, 0x6F, -360, {}},
        {3, 0, -360, {"list-style-type: decimal", "list-style-position: outside"}},
        {3, 0, 0, {"list-style-type: decimal", "list-style-position: inside"}},
        {4, 0x6F, 1, {"list-style-type: lower-alpha", "list-style-position: inside"}},
        {5, 0, 0, {"list-style-type: upper-alpha", "list-style-position: inside"}},
        {6, 0, 0, {"list-style-type: upper-roman", "list-style-position: inside"}},
        {7, 0x7F, -1, {"list-style-type: lower-roman", "list-style-position: outside"}},
        {2, 0xB7, 0, {"list-style-type: disc", "list-style-position: inside"}},
        {2, 0x6F, 0, {"list-style-type: circle", "list-style-position: inside"}},
        {2, 0x7F, -20, {"list-style-type: square", "list-style-position: outside"}},
        {0, 0, 0, {"list-style-type: disc", "list-style-position: inside"}},
        {0, 0x6F, 0, {"list-style-type: circle", "list-style-position: inside"}},
        {8, 0, 0, {"list-style-type: disc", "list-style-position: inside"}},
        {8, 0x6F, 0, {"list-style-type: circle", "list-style-position: inside"}},
        {0xFFFF, 0x7F, 0, {"list-style-type: square", "list-style-position: inside"}},
        {2, 'O', 0, {"list-style-type: disc", "list-style-position: inside"}},
    };
    for (const auto& c : cases) {
        Lines expected = c.listType == 1 ? Lines{"text-align: left", "margin: 0pt 0pt 0pt 0pt",
                                                 "text-indent: " + std::string(exporting::formatPoints(c.firstLine).view()) + "pt"}
                                         : Lines{"text-align: left", "margin: 0pt 0pt 0pt 0pt"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        expected.push_back("font-style: normal");
        EXPECT_EQ(declarationsOf(RecordBuilder("L").listType(c.listType).bulletChar(c.bullet).firstLineIndent(c.firstLine)),
                  expected)
            << c.listType << " / " << int{c.bullet};
    }
}

}  // namespace
}  // namespace cssfilter::exporttest
