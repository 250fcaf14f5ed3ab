// Margins with their fixed-part fields, box sizes and offsets, position, float,
// white-space, page breaks, stacking order and opacity: the items and their order.
#include <gtest/gtest.h>

#include "hostformat/style_records.h"
#include "record_expectations.h"

namespace cssfilter::test {
namespace {

namespace rec = hostformat::rec;

// Checks the paragraph side of a record: the fixed fields and presence bits that margins set, and
// the items that follow the name, both their contents and their order. The cases are built by
// para, which wraps declarations in one p rule, and are passed to runRecordCase. These two bits
// come with any margin that is present, and cases add the bits of their sides: 0x2 left, 0x10 top,
// 0x4 right, 0x20 bottom. Items follow an order of their own, whatever the order of the
// declarations.
constexpr int64_t kBase = 0x100000 | 0x1000;

Field presence(int64_t v) { return u32At(rec::kParaPresence, v); }

RecordCase para(std::string what, std::string declarations, std::vector<Field> fields,
                std::vector<ExpectedItem> items = {}) {
    return {std::move(what), "p { " + declarations + " }", "p", Frame::Mapped, std::move(fields), std::move(items)};
}

// Unit 4 marks a length in twips, a twentieth of a point; other cases use unit 1 for hundredths of
// an em and unit 5 for percent.
ExpectedItem twipsItem(uint32_t type, int32_t twips) { return i32Item(type, 4, twips); }

TEST(ImportLayout, MarginsGiveItemsLeftTopRightBottomAndTheirFields) {
    // Three words mean top, both sides, bottom: 1pt 2pt 3pt gives 20, 40, 60 and 40 for the left.
    // Zero margins still raise their bits and give items, so present and zero differs from absent.
    // A later em value withdraws field, bit and item of that side, and if no side remains the base
    // bits go too. With 2000pt the 16-bit field stops at 32767 while the item keeps 40000.
    const RecordCase cases[] = {
        para("a bare zero on all four sides", "margin: 0", {presence(kBase | 0x2 | 0x10 | 0x4 | 0x20)},
             {twipsItem(4, 0), twipsItem(5, 0), twipsItem(6, 0), twipsItem(7, 0)}),
        para("a later unusable left margin removes the earlier one", "margin: 1in; margin-left: 2em",
             {u16At(rec::kSpaceBefore, 1440), u16At(rec::kRightIndent, 1440), u16At(rec::kSpaceAfter, 1440),
              presence(kBase | 0x10 | 0x4 | 0x20)},
             {twipsItem(5, 1440), twipsItem(6, 1440), twipsItem(7, 1440)}),
        para("a negative top margin", "margin-top: -6pt", {u16At(rec::kSpaceBefore, -120), presence(kBase | 0x10)},
             {twipsItem(5, -120)}),
        para("three words", "margin: 1pt 2pt 3pt",
             {u16At(rec::kLeftIndent, 40), u16At(rec::kSpaceBefore, 20), u16At(rec::kRightIndent, 40),
              u16At(rec::kSpaceAfter, 60), presence(kBase | 0x2 | 0x10 | 0x4 | 0x20)},
             {twipsItem(4, 40), twipsItem(5, 20), twipsItem(6, 40), twipsItem(7, 60)}),
        para("two words on two lines", "margin: 1pt\r\n  2pt",
             {u16At(rec::kLeftIndent, 40), u16At(rec::kSpaceBefore, 20), u16At(rec::kRightIndent, 40),
              u16At(rec::kSpaceAfter, 20), presence(kBase | 0x2 | 0x10 | 0x4 | 0x20)},
             {twipsItem(4, 40), twipsItem(5, 20), twipsItem(6, 40), twipsItem(7, 20)}),
        para("an important margin", "margin-left: 1cm !important",
             {u16At(rec::kLeftIndent, 566), presence(kBase | 0x2)}, {twipsItem(4, 566)}),
        para("pixels truncated", "margin-right: 7px", {u16At(rec::kRightIndent, 105), presence(kBase | 0x4)},
             {twipsItem(6, 105)}),
        para("beyond 16 bits the field stops at its limit, the item keeps the value", "margin-left: 2000pt",
             {u16At(rec::kLeftIndent, 32767), presence(kBase | 0x2)}, {twipsItem(4, 40000)}),
        para("a later em value removes the bottom margin", "margin-bottom: 12pt; margin-bottom: 1em", {}),
    };
    for (const RecordCase& c : cases) runRecordCase(c);
}

TEST(ImportLayout, BoxSizesOffsetsAndPosition) {
    // Widths and heights of zero count, negative ones do not: 2.5em becomes 250 and 1in becomes
    // 1440. In the last case the items come as width, height, position, top, right, bottom, left,
    // so their type numbers 9, 18, 13, 14, 16, 17, 15 do not ascend and must not be sorted.
    const RecordCase cases[] = {
        para("width in percent", "width: 50%", {}, {i32Item(9, 5, 50)}),
        para("width in em", "width: 2.5em", {}, {i32Item(9, 1, 250)}),
        para("width in inches", "width: 1in", {}, {i32Item(9, 4, 1440)}),
        para("width of a bare zero", "width: 0", {}, {i32Item(9, 4, 0)}),
        para("a negative width gives nothing", "width: -5pt", {}),
        para("height auto gives nothing", "height: auto", {}),
        para("height AUTO is read as a length and gives nothing", "height: AUTO", {}),
        para("height in points", "height: 3pt", {}, {i32Item(18, 4, 60)}),
        para("a negative offset gives nothing", "left: -10pt", {}),
        para("a zero offset", "top: 0pt", {}, {i32Item(14, 4, 0)}),
        para("an offset of auto gives nothing", "top: auto", {}),
        para("absolute", "position: absolute", {}, {plainItem(13, 30)}),
        para("static", "position: static", {}, {plainItem(13, 28)}),
        para("relative", "position: relative", {}, {plainItem(13, 29)}),
        para("fixed", "position: fixed", {}, {plainItem(13, 31)}),
        para("the items in their fixed order",
             "left: 1pt; bottom: 2pt; right: 3pt; top: 4pt; position: relative; height: 5pt; width: 6pt", {},
             {i32Item(9, 4, 120), i32Item(18, 4, 100), plainItem(13, 29), i32Item(14, 4, 80), i32Item(16, 4, 60),
              i32Item(17, 4, 40), i32Item(15, 4, 20)}),
    };
    for (const RecordCase& c : cases) runRecordCase(c);
}

TEST(ImportLayout, FloatWhiteSpacePageBreaksStackingAndOpacity) {
    // Keyword values are shared between properties: 33 is right for both float and
    // page-break-after. In the paragraph flags 0x10 goes with a break before and 0x8 with avoid
    // after, while 0x20 is there without either. Opacity is limited to 0 to 1, then scaled to 255
    // and rounded: .25 gives 63.75 and so 64. A z-index of auto still gives an item, with the
    // value 0.
    const RecordCase cases[] = {
        para("float left", "float: left", {}, {plainItem(19, 34)}),
        para("float right", "float: right", {}, {plainItem(19, 33)}),
        para("float none gives nothing", "float: none", {}),
        para("pre", "white-space: pre", {}, {plainItem(8, 26)}),
        para("nowrap", "white-space: nowrap", {}, {plainItem(8, 27)}),
        para("normal", "white-space: normal", {}, {plainItem(8, 25)}),
        para("before, then after", "page-break-after: avoid; page-break-before: always",
             {u16At(rec::kParaFlags, 0x20 | 0x10 | 0x8)}, {plainItem(21, 35), plainItem(20, 36)}),
        para("after right", "page-break-after: right", {}, {plainItem(20, 33)}),
        para("after auto", "page-break-after: auto", {}, {plainItem(20, 37)}),
        para("before auto", "page-break-before: auto", {}, {plainItem(21, 37)}),
        para("z-index", "z-index: 5", {}, {i32Item(22, 0, 5)}),
        para("z-index auto", "z-index: auto", {}, {i32Item(22, 0, 0)}),
        para("negative z-index", "z-index: -3", {}, {i32Item(22, 0, -3)}),
        para("z-index beyond 32 bits stops at the limit", "z-index: 99999999999", {}, {i32Item(22, 0, 2147483647)}),
        para("half opaque", "opacity: 0.5", {}, {u8Item(23, 128)}),
        para("opacity above 1", "opacity: 1.7", {}, {u8Item(23, 255)}),
        para("negative opacity", "opacity: -1", {}, {u8Item(23, 0)}),
        para("opacity without a leading digit", "opacity: .25", {}, {u8Item(23, 64)}),
    };
    for (const RecordCase& c : cases) runRecordCase(c);
}

// The declarations are written nearly in reverse, so the items can match only if the import orders
// them itself: text-indent, margin, width, float, white-space, font size, alpha, page break,
// z-index, opacity. The indent and the font size are in em and thus appear as items of 100 and 200
// with no presence bit or size flag. The alpha of 0.2 is 51, and 0x28 is 0x20 with the 0x8 of
// avoid.
TEST(ImportLayout, ItemsOfAllGroupsComeInTheirOrder) {
    runRecordCase(para("every group",
                       "opacity: 1; z-index: 2; page-break-after: avoid; font-size: 2em; white-space: nowrap; "
                       "float: left; width: 10%; margin-top: 1pt; text-indent: 1em; color: rgba(1, 2, 3, 0.2)",
                       {u16At(rec::kParaFlags, 0x28), u16At(rec::kSpaceBefore, 20), u32At(rec::kTextColor, 0x030201),
                        u32At(rec::kCharFlags, 0x80), presence(kBase | 0x10)},
                       {i32Item(12, 1, 100), twipsItem(5, 20), i32Item(9, 5, 10), plainItem(19, 34), plainItem(8, 27),
                        i32Item(2, 1, 200), u8Item(24, 51), plainItem(20, 36), i32Item(22, 0, 2), u8Item(23, 255)}));
}

}  // namespace
}  // namespace cssfilter::test
