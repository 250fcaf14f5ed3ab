// Paragraph fields and lists: alignment, break and widow bits, line spacing, first-line
// indent, the list fields, each with its presence bit.
#include <gtest/gtest.h>

#include "hostformat/style_records.h"
#include "record_expectations.h"

namespace cssfilter::test {
namespace {

namespace rec = hostformat::rec;

constexpr int64_t kBase = 0x100000 | 0x1000;  // widow bits and listParam1, as every mapped record has them

// The value is the whole 16-bit field, so a row must also list bits it does not set itself: center
// is 0x8020, its own 0x8000 with the widow bit 0x20 that stands by default.
Field paraFlags(int64_t v) { return u16At(rec::kParaFlags, v); }
Field presence(int64_t v) { return u32At(rec::kParaPresence, v); }

// Wraps the declarations in a rule for p, so these cases start from CSS text and pass through the
// reader, unlike those built in the model. Leaving out the items means that none are expected.
RecordCase para(std::string what, std::string declarations, std::vector<Field> fields,
                std::vector<ExpectedItem> items = {}) {
    return {std::move(what), "p { " + declarations + " }", "p", Frame::Mapped, std::move(fields), std::move(items)};
}

// The larger of widows and orphans picks the bit: 2 gives 0x20, 3 gives 0x40, and 4, 5 or 7 give
// 0x80. A property that is not declared counts as 2, so "widows: x", read as 0, still ends at
// 0x20. Only when both are declared below 2 does the bit go, and 0x100000 leaves the presence with
// it, down to 0x1000.
TEST(ImportParagraph, AlignmentBreakAndWidowBits) {
    // Breaks are checked in two places, the flag bits and the items. "page-break-before: always"
    // adds 0x10 to the default 0x20 and gives item 21 with 35, while left gives only the item,
    // with 34.
    const RecordCase cases[] = {
        para("justify and keep with next", "text-align: justify; page-break-after: avoid",
             {paraFlags(0xC000 | 0x8 | 0x20), presence(kBase | 0x1)}, {plainItem(20, 36)}),
        para("center", "text-align: center", {paraFlags(0x8020), presence(kBase | 0x1)}),
        para("right", "text-align: right", {paraFlags(0x4020), presence(kBase | 0x1)}),
        para("left writes no bit but its presence", "text-align: left", {paraFlags(0x0020), presence(kBase | 0x1)}),
        para("a keyword in capitals is no keyword here", "text-align: Center", {}),
        para("three widows", "widows: 3", {paraFlags(0x40)}),
        para("one widow and one orphan set nothing", "widows: 1; orphans: 1", {paraFlags(0), presence(0x1000)}),
        para("seven orphans", "orphans: 7", {paraFlags(0x80)}),
        para("the larger count decides", "widows: 3; orphans: 5", {paraFlags(0x80)}),
        para("negative and zero counts set nothing", "widows: -4; orphans: 0", {paraFlags(0), presence(0x1000)}),
        para("a count without digits is 0, the other stays 2", "widows: x", {paraFlags(0x20)}),
        para("a count read up to its first non-digit", "orphans: 3lines", {paraFlags(0x40)}),
        para("keep together", "page-break-inside: avoid", {paraFlags(0x21)}),
        para("page break before, with its item", "page-break-before: always", {paraFlags(0x30)},
             {plainItem(21, 35)}),
        para("a left page break sets no bit", "page-break-before: left", {}, {plainItem(21, 34)}),
        para("alignment stays when the widow bits are written", "text-align: justify; widows: 4",
             {paraFlags(0xC080), presence(kBase | 0x1)}),
    };
    for (const RecordCase& c : cases) runRecordCase(c);
}

TEST(ImportParagraph, LineSpacing) {
    // The one field holds two kinds of spacing. Without 0x8000 it is a percentage, so 1.5em is
    // 150. With it, it is an exact height in twentieths of a point: 14pt is 280 and 16px is 240.
    // Either way the number has 15 bits: 2000pt would be 40000, is cut to 0x7FFF and becomes
    // 0xFFFF with the bit, while 400em stops at 0x7FFF without it.
    const auto spacing = [](int64_t v) { return std::vector<Field>{u16At(rec::kLineSpacing, v), presence(kBase | 0x40)}; };
    // The keyword normal is taken in capitals too, unlike the alignment and list keywords in this
    // file. Refused values expect no spacing field and no presence bit 0x40.
    const RecordCase cases[] = {
        para("normal", "line-height: normal", spacing(100)),
        para("normal in capitals", "line-height: NORMAL", spacing(100)),
        para("em as percent", "line-height: 1.5em", spacing(150)),
        para("em truncated", "line-height: 1.239em", spacing(123)),
        para("percent", "line-height: 120%", spacing(120)),
        para("points, exact", "line-height: 14pt", spacing(0x8000 | 280)),
        para("pixels, exact", "line-height: 16px", spacing(0x8000 | 240)),
        para("a bare zero is exact zero", "line-height: 0", spacing(0x8000)),
        para("a unit that is no unit gives nothing", "line-height: 12pxyz", {}),
        para("a negative spacing gives nothing", "line-height: -2em", {}),
        para("exact spacing beyond 15 bits stops at their limit", "line-height: 2000pt", spacing(0xFFFF)),
        para("proportional spacing never takes the exact bit", "line-height: 400em", spacing(0x7FFF)),
    };
    for (const RecordCase& c : cases) runRecordCase(c);
}

TEST(ImportParagraph, FirstLineIndent) {
    // For absolute lengths only: a signed count of twentieths of a point with presence bit 0x8. So
    // -18pt is -360, 10mm is 566.9 cut to 566, and -3000pt would be -60000 but stops at -32768.
    const auto indent = [](int64_t v) {
        return std::vector<Field>{u16At(rec::kFirstLineIndent, v), presence(kBase | 0x8)};
    };
    // Relative indents leave the field alone and become item 12 instead: em in hundredths with
    // unit 1, so -1.5em is -150, and percent in whole numbers with unit 5, so -2.9% is -2. The
    // table cell row needs its own selector and is written out without para; its indent must give
    // neither field nor item, while its line height still arrives as 0x8000 | 280, which is
    // 0x8118.
    const RecordCase cases[] = {
        para("hanging, in points", "text-indent: -18pt", indent(-360)),
        para("bare zero", "text-indent: 0", indent(0)),
        para("millimetres truncated", "text-indent: 10mm", indent(566)),
        para("em as an item", "text-indent: 2em", {}, {i32Item(12, 1, 200)}),
        para("negative em", "text-indent: -1.5em", {}, {i32Item(12, 1, -150)}),
        para("percent as an item", "text-indent: 10%", {}, {i32Item(12, 5, 10)}),
        para("percent truncated toward zero", "text-indent: -2.9%", {}, {i32Item(12, 5, -2)}),
        para("beyond 16 bits the field stops at its limit", "text-indent: -3000pt", indent(-32768)),
        para("a unit that is no unit gives nothing", "text-indent: 3pxyz", {}),
        {"a table part takes no first-line indent",
         "td { display: table-cell; text-indent: 10pt; line-height: 14pt }", "td", Frame::Mapped,
         {u16At(rec::kLineSpacing, 0x8118), presence(kBase | 0x40)}, {tablePartItem(19)}},
    };
    for (const RecordCase& c : cases) runRecordCase(c);
}

TEST(ImportParagraph, Lists) {
    // Both sets share 0x800, which the none row also has, and 0x8000 and 0x40000. Numbered lists
    // add 0x80000, making 0x1C9800; bullets add 0x10000 and 0x20000 instead, making 0x179800.
    constexpr int64_t kNumbered = kBase | 0x800 | 0x8000 | 0x80000 | 0x40000;
    constexpr int64_t kBullets = kBase | 0x800 | 0x10000 | 0x8000 | 0x20000 | 0x40000;
    // Only the type differs between numbered lists; the other three values are the same for types
    // 3 to 7.
    const auto numbered = [&](int64_t type) {
        return std::vector<Field>{u16At(rec::kListType, type), u16At(rec::kListParam6, 32),
                                  u16At(rec::kListParam4, 1), u8At(rec::kListParam2, 32), presence(kNumbered)};
    };
    // The bullet types share list type 2 and differ only in the character stored.
    const auto bullets = [&](int64_t bullet) {
        return std::vector<Field>{u16At(rec::kListType, 2), u8At(rec::kBulletChar, bullet),
                                  u16At(rec::kListParam7, 0xFFFF), u8At(rec::kListParam2, 32), presence(kBullets)};
    };
    // Georgian has no type of its own and is expected as 3, like decimal. The latin and alpha
    // names give equal types, 4 in lower case and 5 in upper. In the shorthand row, "inside" must
    // change nothing compared with square alone. "Square" leaves no list fields at all, not even a
    // numbered fallback.
    const RecordCase cases[] = {
        para("square", "list-style-type: square", bullets(0x7F)),
        para("disc", "list-style-type: disc", bullets(0xB7)),
        para("circle", "list-style-type: circle", bullets(0x6F)),
        para("none", "list-style-type: none", {u16At(rec::kListType, 1), presence(kBase | 0x800)}),
        para("decimal", "list-style-type: decimal", numbered(3)),
        para("decimal with a leading zero", "list-style-type: decimal-leading-zero", numbered(3)),
        para("georgian", "list-style-type: georgian", numbered(3)),
        para("lower roman", "list-style-type: lower-roman", numbered(7)),
        para("upper roman", "list-style-type: upper-roman", numbered(6)),
        para("lower alpha", "list-style-type: lower-alpha", numbered(4)),
        para("lower latin", "list-style-type: lower-latin", numbered(4)),
        para("upper alpha", "list-style-type: upper-alpha", numbered(5)),
        para("upper latin", "list-style-type: upper-latin", numbered(5)),
        para("through the shorthand", "list-style: inside square", bullets(0x7F)),
        para("a type in capitals is no keyword here", "list-style-type: Square", {}),
    };
    for (const RecordCase& c : cases) runRecordCase(c);
}

}  // namespace
}  // namespace cssfilter::test
