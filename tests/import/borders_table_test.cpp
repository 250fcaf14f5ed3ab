// Borders of paragraphs and of table parts, the TableFormat with its defaults, paddings,
// background and vertical alignment, display kinds and implicit table cells.
#include <gtest/gtest.h>

#include "hostformat/style_records.h"
#include "record_expectations.h"

namespace cssfilter::test {
namespace {

namespace rec = hostformat::rec;
namespace table = hostformat::table;

// Bits expected in each paragraph presence value checked here; the cases OR the bits of the
// attributes they declare onto them.
constexpr int64_t kBase = 0x100000 | 0x1000;

Field presence(int64_t v) { return u32At(rec::kParaPresence, v); }
Field tableFlags(int64_t v) { return u32At(table::kTableFlags, v); }

// A block-level paragraph, so that border declarations do not make it a table cell.
RecordCase block(std::string what, std::string declarations, std::vector<Field> fields) {
    // The display comes first in the rule and accounts for the item (1, 7), which is expected in
    // each case, even where the border declarations leave no field behind.
    return {std::move(what), "p { display: block; " + declarations + " }", "p", Frame::Mapped, std::move(fields),
            {plainItem(1, 7)}};
}

// Widths are in twentieths of a point, so 1pt is 20 and 1px is 15. In the flags, left is 0x1,
// right 0x2, top 0x4 and bottom 0x8, with 0x20 for a single line and 0x40 for a double one: double
// top and bottom borders give 0x40 | 0x4 | 0x8 = 0x4C.
std::vector<Field> border(int64_t width, int64_t flags) {
    return {u16At(rec::kBorderWidth, width), u16At(rec::kBorderFlags, flags), presence(kBase | 0x100 | 0x80)};
}
// A border declared but not visible sets 0x100 without the 0x80 that goes with a visible one, and
// no width or flags are listed.
std::vector<Field> zeroBorder() { return {presence(kBase | 0x100)}; }

// A paragraph has room for one width and one line kind, so differing sides are merged: the
// narrowest visible width wins, and a single line wins over a double one. A left border of 2px
// solid (30) with a top border of 1pt double (20) gives width 20 and flags 0x25.
TEST(ImportBorders, ParagraphBordersGiveOneWidthAndTheSideAndLineBits) {
    // Three outcomes are told apart: a visible border, a zero border, and no border data at all,
    // which is what a colour alone or a negative width gives. Width keywords match in any letter
    // case, as THICK shows, and stand for 2, 4 and 6 pixels, hence 30, 60 and 90.
    const RecordCase cases[] = {
        block("one side", "border-left-width: 2px; border-left-style: solid", border(30, 0x21)),
        block("the narrower width and a single line for mixed styles",
              "border-left: 2px solid; border-top: 1pt double", border(20, 0x25)),
        block("four double sides", "border: 3pt double", border(60, 0x4F)),
        block("two double sides", "border-top: 2pt double; border-bottom: 3pt double", border(40, 0x4C)),
        block("widths spread over the sides", "border-width: 1pt 2pt; border-style: solid", border(20, 0x2F)),
        block("left and right", "border-left: 2px solid; border-right: 4px dashed", border(30, 0x23)),
        block("a style of none alone gives a zero width and no side bits", "border-top-style: none", zeroBorder()),
        block("a later style of none removes the side", "border-left: 2pt solid; border-left-style: none",
              zeroBorder()),
        block("a bare zero border", "border: 0", zeroBorder()),
        block("a width without a style gives a zero width", "border-top-width: 3pt", zeroBorder()),
        block("a colour alone gives nothing", "border-bottom-color: red", {}),
        block("a negative width is neither visible nor zero", "border-left-width: -2pt; border-left-style: solid",
              {}),
        block("the keyword medium is a width of 4 pixels", "border-left-width: medium; border-left-style: solid",
              border(60, 0x21)),
        block("the keyword thin is a width of 2 pixels", "border-left-width: thin; border-left-style: solid",
              border(30, 0x21)),
        block("the keyword thick is a width of 6 pixels", "border-left-width: THICK; border-left-style: solid",
              border(90, 0x21)),
        block("thin through the side shorthand", "border-left: thin solid", border(30, 0x21)),
    };
    for (const RecordCase& c : cases) runRecordCase(c);
}

RecordCase cell(std::string what, std::string css, std::string name, uint32_t kind, std::vector<Field> format,
                std::vector<Field> fields = {}, std::vector<ExpectedItem> more = {}) {
    // The table part's item goes in front, and the items from other properties follow it.
    std::vector<ExpectedItem> items = {tablePartItem(kind, std::move(format))};
    items.insert(items.end(), more.begin(), more.end());
    return {std::move(what), std::move(css), std::move(name), Frame::Mapped, std::move(fields), std::move(items)};
}

// Without a usable display, a padding, a border width or a vertical alignment is enough to make
// the element a table cell, kind 19. That is why "display: BLOCK" with a padding ends up as a
// cell: display keywords are matched in lower case only.
TEST(ImportTableParts, TheTableFormatFollowsTheElementKindOfEveryTablePart) {
    // Table flags number the sides differently from paragraph borders: top is 0x2 here, not 0x4.
    // Widths use the lowest four bits, paddings 0xF0 and border colours 0xF00. A width bit marks a
    // declared width, not a visible line, and a colour is kept only on a side with a declared
    // width: after "border-top: 1px solid", a border-color for all sides gives just 0x202. Colours
    // hold red in the low byte, so #102030 becomes 0x302010. An unusable later padding clears its
    // bit again, turning 0xF0 into 0xE0.
    const RecordCase cases[] = {
        cell("a table cell with nothing else", "td { display: table-cell }", "td", 19, {}),
        cell("a table", "table { display: table }", "table", 11, {}),
        cell("an inline table", "t { display: inline-table }", "t", 12, {}),
        cell("a table row", "tr { display: table-row }", "tr", 16, {}),
        cell("an implicit cell from its vertical alignment", "td { vertical-align: middle }", "td", 19,
             {u8At(table::kVerticalAlign, 1), tableFlags(0x2000)}),
        cell("an implicit cell from a padding", "td { padding-left: 4pt }", "td", 19,
             {u16At(table::kPaddingLeft, 80), tableFlags(0x10)}),
        cell("a display in capitals is no display: an implicit cell", "td { display: BLOCK; padding-top: 1pt }",
             "td", 19, {u16At(table::kPaddingTop, 20), tableFlags(0x20)}),
        cell("vertical alignment bottom", "td { display: table-cell; vertical-align: bottom }", "td", 19,
             {u8At(table::kVerticalAlign, 2), tableFlags(0x2000)}),
        cell("vertical alignment top", "td { display: table-cell; vertical-align: top }", "td", 19,
             {tableFlags(0x2000)}),
        cell("vertical alignment baseline gives nothing", "td { display: table-cell; vertical-align: baseline }",
             "td", 19, {}),
        cell("a left border with its colour", "td { display: table-cell; border-left: 2px solid red }", "td", 19,
             {u16At(table::kBorderLeftWidth, 30), u32At(table::kBorderLeftColor, 0xFF), tableFlags(0x101)}),
        cell("four borders with their colours", "table { display: table; border: 1pt solid #00ff00 }", "table", 11,
             {u16At(table::kBorderLeftWidth, 20), u16At(table::kBorderTopWidth, 20),
              u16At(table::kBorderRightWidth, 20), u16At(table::kBorderBottomWidth, 20),
              u32At(table::kBorderLeftColor, 0x00FF00), u32At(table::kBorderTopColor, 0x00FF00),
              u32At(table::kBorderRightColor, 0x00FF00), u32At(table::kBorderBottomColor, 0x00FF00),
              tableFlags(0xF0F)}),
        cell("a declared side without a visible line still gets its width", "td { border-top-width: 3pt }", "td",
             19, {tableFlags(0x2)}),
        cell("a colour alone is not written", "td { display: table-cell; border-bottom-color: red }", "td", 19, {}),
        cell("a side given only a style keeps its default width",
             "td { display: table-cell; border-top: 1px solid; border-bottom-style: solid }", "td", 19,
             {u16At(table::kBorderTopWidth, 15), tableFlags(0x2)}),
        cell("a colour function with spaces stays one colour in a shorthand",
             "td { display: table-cell; border-top: 1px solid; border-color: rgb(1, 2, 3) }", "td", 19,
             {u16At(table::kBorderTopWidth, 15), u32At(table::kBorderTopColor, 0x030201), tableFlags(0x202)}),
        cell("paddings of a bare zero", "td { padding: 0 }", "td", 19,
             {u16At(table::kPaddingLeft, 0), u16At(table::kPaddingRight, 0), tableFlags(0xF0)}),
        cell("a later unusable padding restores the default",
             "td { display: table-cell; padding: 4pt; padding-left: 1em }", "td", 19,
             {u16At(table::kPaddingTop, 80), u16At(table::kPaddingRight, 80), u16At(table::kPaddingBottom, 80),
              tableFlags(0xE0)}),
        cell("a negative padding keeps the default", "td { display: table-cell; padding-left: -4pt; padding-top: 2px }",
             "td", 19, {u16At(table::kPaddingTop, 30), tableFlags(0x20)}),
        cell("a background in the TableFormat and in the fixed part",
             "td { display: table-cell; background-color: #102030 }", "td", 19,
             {u32At(table::kBackColor, 0x302010), tableFlags(0x1000)},
             {u32At(rec::kBackColor, 0x302010), u32At(rec::kCharFlags, 0x100)}),
        cell("margins, box items and the float twice follow the TableFormat",
             "tr { display: table-row; float: right; width: 10pt; margin-left: 1pt; text-indent: 1em }", "tr", 16, {},
             {u16At(rec::kLeftIndent, 20), presence(kBase | 0x2)},
             {i32Item(4, 4, 20), i32Item(9, 4, 200), plainItem(19, 33), plainItem(19, 33)}),
        cell("no paragraph border for a table part", "td { display: table-cell; border-left: 2px solid }", "td", 19,
             {u16At(table::kBorderLeftWidth, 30), tableFlags(0x1)}),
    };
    for (const RecordCase& c : cases) runRecordCase(c);
}

// Inline, block and list-item record a style kind and let later declarations through; the other
// kinds tested here end the record at once. The table, row and cell displays, which carry a
// TableFormat, are covered by the test above.
TEST(ImportDisplay, EachDisplayKindGivesItsItemStyleKindAndWhetherTheRecordGoesOn) {
    // A colour is declared with every display, so a record that goes on carries it.
    const std::vector<Field> coloured = {u32At(rec::kTextColor, 0xFF), u32At(rec::kCharFlags, 0x80)};
    const auto goesOn = [&](std::string keyword, uint32_t kind, int64_t styleKind) {
        std::vector<Field> fields = coloured;
        fields.push_back(u16At(rec::kStyleKind, styleKind));
        return RecordCase{keyword, "e { display: " + keyword + "; color: red }", "e", Frame::Mapped, fields,
                          {plainItem(1, kind)}};
    };
    // Declares a colour and a margin after the display and expects no field from either, so
    // anything that gets past the stop makes the case fail.
    const auto stops = [](std::string keyword, uint32_t kind) {
        return RecordCase{keyword, "e { display: " + keyword + "; color: red; margin-left: 1pt }", "e", Frame::Bare,
                          {}, {plainItem(1, kind)}};
    };
    // An unrecognised keyword is ignored rather than treated as a stop: the colour arrives, but
    // neither an item nor a style kind does. In the last case the padding alone would make an
    // implicit cell of kind 19, yet "display: none" wins and only its own item, 21, remains.
    const RecordCase cases[] = {
        goesOn("inline", 6, 2),
        goesOn("block", 7, 1),
        goesOn("list-item", 23, 1),
        stops("run-in", 8),
        stops("table-row-group", 13),
        stops("table-header-group", 14),
        stops("table-footer-group", 15),
        stops("table-column-group", 17),
        stops("table-column", 18),
        stops("table-caption", 20),
        stops("none", 21),
        {"an unknown display keyword is no display", "e { display: inline-block; color: red }", "e", Frame::Mapped,
         coloured, {}},
        {"a display in capitals is no display", "e { display: BLOCK; color: red }", "e", Frame::Mapped, coloured, {}},
        {"a stopping display ends the record before any attribute, an implicit cell's too",
         "e { display: none; padding: 1pt }", "e", Frame::Bare, {}, {plainItem(1, 21)}},
    };
    for (const RecordCase& c : cases) runRecordCase(c);
}

}  // namespace
}  // namespace cssfilter::test
