// Character fields: face names in both forms, sizes, weight, slant, decoration, colours
// and the alpha item.
#include <gtest/gtest.h>

#include "hostformat/style_records.h"
#include "record_expectations.h"

namespace cssfilter::test {
namespace {

namespace rec = hostformat::rec;

// Holds tables of declarations against the character fields and items expected in the record named
// p. A case goes through chars, which wraps the declarations in one p rule and moves the expected
// fields and items into a RecordCase; a loop at the end of the test then hands the cases to
// runRecordCase one by one. Declarations that are dropped have empty lists, not even a flag. The
// flag bits seen here are 0x1 face, 0x2 size, 0x4 weight, 0x8 slant, 0x10 and 0x20 decoration,
// 0x80 text colour and 0x100 background.
Field charFlags(int64_t v) { return u32At(rec::kCharFlags, v); }

RecordCase chars(std::string what, std::string declarations, std::vector<Field> fields,
                 std::vector<ExpectedItem> items = {}) {
    return {std::move(what), "p { " + declarations + " }", "p", Frame::Mapped, std::move(fields), std::move(items)};
}

// Both face-name fields for `name` (8-bit bytes, each also one UTF-16 unit) and the flag.
std::vector<Field> faceName(std::string_view name) {
    std::vector<Field> fields;
    // Stops at the 32 units that both fields hold: of the forty letters only A to Z and a to f are
    // expected, with no room left for a NUL.
    for (size_t i = 0; i < name.size() && i < 32; ++i) {
        // Without the cast a signed char would turn 0xE9 into -23, and the 16-bit field would be
        // expected as 0xFFE9 instead of 0x00E9.
        const auto byte = static_cast<unsigned char>(name[i]);
        fields.push_back(u8At(rec::kFontName + i, byte));
        fields.push_back(u16At(rec::kFontNameW + 2 * i, byte));
    }
    // Must stay the last entry: callers that expect more than a face overwrite f.back() with their
    // own flags before they append further fields.
    fields.push_back(charFlags(0x1));
    return fields;
}

TEST(ImportCharacter, FaceNames) {
    const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    const RecordCase cases[] = {
        chars("the first family", "font-family: Arial, Helvetica", faceName("Arial")),
        chars("a generic family stands for its font", "font-family: serif", faceName("Times New Roman")),
        chars("monospace", "font-family: monospace", faceName("Courier New")),
        chars("a generic family in capitals stays as written", "font-family: Serif", faceName("Serif")),
        chars("a quoted family with spaces", "font-family: \"Times New Roman\", serif", faceName("Times New Roman")),
        chars("a letter from the upper half of the code page", "font-family: Caf\xE9 Cr\xE8me",
              faceName("Caf\xE9 Cr\xE8me")),
        chars("forty letters fill both fields without a NUL", "font-family: " + forty, faceName(forty)),
        chars("through the font shorthand", "font: 12pt Georgia, serif",
              [] {
                  std::vector<Field> f = faceName("Georgia");
                  // Replaces the face-only flag, since the shorthand sets the size as well: 0x1 |
                  // 0x2.
                  f.back() = charFlags(0x3);
                  f.push_back(u16At(rec::kFontSize, -240));
                  return f;
              }()),
    };
    for (const RecordCase& c : cases) runRecordCase(c);
}

TEST(ImportCharacter, SizesWeightSlantAndDecoration) {
    // Sizes are stored negated in twentieths of a point: 12pt is 12 * 20 = 240, so the field holds
    // -240, or 0xFF10 read unsigned.
    const auto size = [](int64_t twips) { return std::vector<Field>{u16At(rec::kFontSize, twips), charFlags(0x2)}; };
    // A pixel counts 15 twips, so 10px gives -150. Relative sizes leave field and flag alone and
    // become item 2: unit 1 counts hundredths of an em (1.2em is 120), unit 5 whole percent.
    // 2000pt would be -40000, past what 16 signed bits hold, hence -32768. Numeric weights
    // collapse to two values, with 500 still 400 and 600 already 700.
    const RecordCase cases[] = {
        chars("points", "font-size: 12pt", size(-240)),
        chars("pixels", "font-size: 10px", size(-150)),
        chars("large", "font-size: large", size(-264)),
        chars("Large, the keyword as written", "font-size: Large", size(-264)),
        chars("xx-small", "font-size: xx-small", size(-127)),
        chars("medium", "font-size: medium", size(-220)),
        chars("xx-large", "font-size: xx-large", size(-380)),
        chars("em as an item", "font-size: 1.2em", {}, {i32Item(2, 1, 120)}),
        chars("percent as an item", "font-size: 150%", {}, {i32Item(2, 5, 150)}),
        chars("zero em gives nothing", "font-size: 0em", {}),
        chars("a bare zero gives no size", "font-size: 0", {}),
        chars("smaller is not on the scale", "font-size: smaller", {}),
        chars("beyond 16 bits the size stops at its limit", "font-size: 2000pt", size(-32768)),
        chars("weight 600 is bold", "font-weight: 600", {u16At(rec::kFontWeight, 700), charFlags(0x4)}),
        chars("bolder is bold", "font-weight: bolder", {u16At(rec::kFontWeight, 700), charFlags(0x4)}),
        chars("lighter is normal", "font-weight: lighter", {u16At(rec::kFontWeight, 400), charFlags(0x4)}),
        chars("weight 500 is normal", "font-weight: 500", {u16At(rec::kFontWeight, 400), charFlags(0x4)}),
        chars("a weight in capitals is no keyword here", "font-weight: BOLD", {}),
        chars("italic", "font-style: italic", {u8At(rec::kItalicFlag, 1), charFlags(0x8)}),
        chars("normal writes upright with its bit", "font-style: normal", {charFlags(0x8)}),
        chars("oblique gives nothing", "font-style: oblique", {}),
        chars("underline and line-through", "text-decoration: underline line-through",
              {u8At(rec::kUnderlineFlag, 1), u8At(rec::kStrikeoutFlag, 1), charFlags(0x30)}),
        chars("a later none turns both off", "text-decoration: underline none", {charFlags(0x30)}),
        chars("line-through alone", "text-decoration: line-through", {u8At(rec::kStrikeoutFlag, 1), charFlags(0x20)}),
        chars("the shorthand, all at once", "font: italic bold 12pt/14pt Arial",
              [] {
                  std::vector<Field> f = faceName("Arial");
                  f.back() = charFlags(0x1 | 0x2 | 0x4 | 0x8);
                  f.push_back(u16At(rec::kFontSize, -240));
                  f.push_back(u16At(rec::kFontWeight, 700));
                  f.push_back(u8At(rec::kItalicFlag, 1));
                  // The 14pt after the slash is 280 twips, stored with the top bit set, so the
                  // field reads 0x8118.
                  f.push_back(u16At(rec::kLineSpacing, 0x8000 | 280));
                  // Line spacing is a paragraph property, so the font shorthand also has to raise
                  // bits in the paragraph presence word, not just in the character flags.
                  f.push_back(u32At(rec::kParaPresence, 0x100000 | 0x1000 | 0x40));
                  return f;
              }()),
    };
    for (const RecordCase& c : cases) runRecordCase(c);
}

TEST(ImportCharacter, ColoursAndTheirAlpha) {
    // Colours keep red in the low byte: #abc doubles to AA BB CC and is stored as 0xCCBBAA. Alpha
    // is scaled to 255 and rounded, so 0.5 gives 127.5 and then 128. Text and background share the
    // single item 24: an rgb() background after an rgba() text colour leaves no item, while the
    // name red after an rgba() background leaves its 255 in place.
    const RecordCase cases[] = {
        chars("a hex colour", "color: #FF0000", {u32At(rec::kTextColor, 0xFF), charFlags(0x80)}),
        chars("an important colour", "color: red !IMPORTANT", {u32At(rec::kTextColor, 0xFF), charFlags(0x80)}),
        chars("a background colour", "background-color: #abc", {u32At(rec::kBackColor, 0xCCBBAA), charFlags(0x100)}),
        chars("through the background shorthand", "background: url(x.png) #00ff00 no-repeat",
              {u32At(rec::kBackColor, 0x00FF00), charFlags(0x100)}),
        chars("a text colour with alpha", "color: rgba(0, 0, 255, 0.5)",
              {u32At(rec::kTextColor, 0xFF0000), charFlags(0x80)}, {u8Item(24, 128)}),
        chars("a plain background parsed later empties the alpha",
              "color: rgba(0, 0, 255, 0.5); background-color: rgb(1, 2, 3)",
              {u32At(rec::kTextColor, 0xFF0000), u32At(rec::kBackColor, 0x030201), charFlags(0x180)}),
        chars("the background's alpha", "background-color: rgba(1, 2, 3, 1); color: red",
              {u32At(rec::kTextColor, 0xFF), u32At(rec::kBackColor, 0x030201), charFlags(0x180)}, {u8Item(24, 255)}),
        chars("a colour component that does not parse leaves the colour unset", "color: rgb(1.5, 0, 0)", {}),
    };
    for (const RecordCase& c : cases) runRecordCase(c);
}

}  // namespace
}  // namespace cssfilter::test
