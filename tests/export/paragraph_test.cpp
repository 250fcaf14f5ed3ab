/*
 * Checks which CSS declarations a style record turns into, and in what order. Each case starts
 * from a default record, lets a small function change some fields, and compares the full list of
 * declarations, so an extra, missing or moved declaration fails as surely as a wrong value.
 * Paragraph records, the body style and character records are covered separately, since the kind
 * and the name of a style decide which groups are written.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "export/export_internal.h"
#include "export_harness.h"

namespace cssfilter::test {
namespace {

namespace rec = hostformat::rec;
using Lines = std::vector<std::string>;

// One row of a table: a label for the failure message, the change made to a fresh record, and the
// complete list expected from it.
struct RecordCase {
    const char* what;
    std::function<void(RecordBuilder&)> set;
    Lines expected;
};

// Builds a new record for each case, so no setting carries over from one row to the next. The
// defaults give a paragraph style named P; other kinds pass their own name and kind.
void expectDeclarations(const std::vector<RecordCase>& cases, const char* name = "P",
                        uint16_t kind = rec::kStyleParagraph) {
    for (const RecordCase& c : cases) {
        RecordBuilder record(name, kind);
        c.set(record);
        EXPECT_EQ(declarationsOf(record), c.expected) << c.what;
    }
}

// The expected order is alignment, page breaks, widows and orphans, margin, then text-indent or
// the list properties, line height, and font style last. With every flag set, each widows and
// orphans pair is written in turn, from 2 up to 4, rather than one pair being chosen.
TEST(ExportParagraph, AttributesInTheirOrder) {
    // A record with nothing changed already gives this declaration, so it closes every list below.
    const std::string normal = "font-style: normal";
    // The top two flag bits pick the alignment: 0 left, 0x4000 right, 0x8000 center, 0xC000
    // justify. 0xC0F9 holds all the bits that have an effect and 0x3F06 the remaining ones, which
    // must change nothing. For line spacing, bit 0x8000 means an exact height in twips held in the
    // low 15 bits, so 0x80F0 is 240 twips or 12pt; without that bit the value is a percentage, so
    // 115 gives 115%.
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

// The name is matched whole and without regard to case. A trailing space, a missing letter or a
// non-ASCII letter makes it an ordinary style.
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
        // The 20 twips set above would be 1pt in both margin and text-indent. The body style drops
        // those two but keeps its alignment and line height.
        const Lines expected = c.body ? Lines{"text-align: left", "line-height: 120%", "font-style: normal"}
                                      : Lines{"text-align: left", "margin: 1pt 0pt 0pt 0pt", "text-indent: 1pt",
                                              "line-height: 120%", "font-style: normal"};
        // A char16_t string cannot be streamed into the message, so its length is shown instead.
        EXPECT_EQ(lines, expected) << static_cast<int>(c.name.size());
    }
    // nameSize decides: "body" with a padded name field is not the body style.
    const Lines padded = declarationsOf(RecordBuilder("x").rawName(test::Bytes{'b', 0, 'o', 0, 'd', 0, 'y', 0, 0, 0, 0, 0}));
    EXPECT_EQ(padded, plainParagraph({"font-style: normal"}));
}

// Everything paragraph-like is set on a character record, yet only the font style may come out: no
// alignment, margin, list, line height or border.
TEST(ExportParagraph, CharacterStylesGetNoParagraphGroups) {
    expectDeclarations(
        {
            {"everything paragraph-like set",
             [](RecordBuilder& r) {
                 // 0xC0FF asks for justified text, page breaks and widows, so a paragraph group
                 // written by mistake would show up in the list.
                 r.paraFlags(0xC0FF).spaceBefore(20).lineSpacing(120).borderFlags(15).borderWidth(15).listType(3)
                     .charFlags(rec::kCharItalic);
             },
             {"font-style: normal"}},
        },
        "C", rec::kStyleCharacter);
}

}  // namespace
}  // namespace cssfilter::test
