/*
 * Checks how a style record loses the attributes it shares with the style it is based on. All but
 * the last test build records by hand and pass them through reduced(), which runs reduceByBasedOn
 * on a copy of one record's fixed part, then compare the bytes that come back. A table of fields
 * drives the first test, which tries each entry alone. The last test sends whole blocks through
 * the export instead, because there the order of the records decides which copy of a base style is
 * compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/export_internal.h"
#include "export_harness.h"

namespace cssfilter::test {
namespace {

namespace rec = hostformat::rec;
using exporting::FixedPart;
using exporting::SectionRecords;
using Lines = std::vector<std::string>;

// One attribute of the fixed part that is compared as a plain number. The face name is not among
// them, since it is compared as text and has a test of its own.
struct Field {
    const char* name;
    size_t offset;
    // In bytes. The helpers below handle 1 and 2 and treat anything else as 4.
    size_t width;
    uint32_t value;    // a value both records get
    uint32_t removed;  // what the reduced record holds afterwards
    // The bit in the character flags that is cleared along with the field, or 0 for a paragraph
    // field, which has none.
    uint32_t presence;
};

// Values are raw bit patterns, so signed fields show up as unsigned: 0xFF10 is -240 and 0xFE98 is
// -360. A value has to differ from its removed value, or a removal could not be told from a field
// left alone. Line spacing must also avoid 100, which ends as 0 even when the base has something
// else.
const Field kFields[] = {
    {"fontSize", rec::kFontSize, 2, 0xFF10, 0, rec::kCharFontSize},
    {"fontWeight", rec::kFontWeight, 2, 700, 0, rec::kCharFontWeight},
    {"italicFlag", rec::kItalicFlag, 1, 1, 0, rec::kCharItalic},
    {"underlineFlag", rec::kUnderlineFlag, 1, 1, 0, rec::kCharUnderline},
    {"strikeoutFlag", rec::kStrikeoutFlag, 1, 1, 0, rec::kCharStrikeout},
    {"textColor", rec::kTextColor, 4, 0x00102030, rec::kTextColorUnset, rec::kCharTextColor},
    {"backColor", rec::kBackColor, 4, 0x00405060, rec::kBackColorUnsetHost, rec::kCharBackColor},
    {"paraFlags", rec::kParaFlags, 2, 0xC0F9, 0, 0},
    {"leftIndent", rec::kLeftIndent, 2, 0xFE98, 0, 0},
    {"rightIndent", rec::kRightIndent, 2, 100, 0, 0},
    {"firstLineIndent", rec::kFirstLineIndent, 2, 0x8000, 0, 0},
    {"spaceBefore", rec::kSpaceBefore, 2, 240, 0, 0},
    {"spaceAfter", rec::kSpaceAfter, 2, 120, 0, 0},
    {"lineSpacing", rec::kLineSpacing, 2, 0x80F0, 0, 0},
    {"borderFlags", rec::kBorderFlags, 2, 0x4F, 0, 0},
    {"borderWidth", rec::kBorderWidth, 2, 30, 0, 0},
    {"borderDistance", rec::kBorderDistance, 2, 40, 0, 0},
    {"listType", rec::kListType, 2, 3, rec::kListNone, 0},
    {"listParam1", rec::kListParam1, 2, 1, 0, 0},
    {"listParam3", rec::kListParam3, 2, 0x1234, 0, 0},
    {"listParam5", rec::kListParam5, 2, 0x5678, 0, 0},
    {"listParam6", rec::kListParam6, 2, 32, 0, 0},
    {"bulletChar", rec::kBulletChar, 1, 0xB7, 0, 0},
    {"listParam7", rec::kListParam7, 2, 0xFFFF, 0, 0},
};

// Reads the field at its own width and widens it without sign, so that a stored -240 compares
// equal to the table's 0xFF10.
uint32_t fieldOf(const uint8_t* fixed, const Field& f) {
    const ByteView view(fixed, rec::kFixedSize);
    return f.width == 1 ? view.u8(f.offset) : f.width == 2 ? view.u16(f.offset) : view.u32(f.offset);
}

// Writes at the field's own width. A wider write would spill into the neighbouring bytes and upset
// the checks on other fields.
void setField(RecordBuilder& r, const Field& f, uint32_t value) {
    if (f.width == 1) r.u8(f.offset, static_cast<uint8_t>(value));
    else if (f.width == 2) r.u16(f.offset, static_cast<uint16_t>(value));
    else r.u32(f.offset, value);
}

// Reduces the record at `index` of `records` and gives its fixed part.
FixedPart reduced(const std::vector<test::Bytes>& records, size_t index) {
    // The views only point into the records, so the records have to outlive the section built from
    // them.
    std::vector<ByteView> views;
    for (const auto& r : records) views.emplace_back(r.data(), r.size());
    SectionRecords section(views);
    FixedPart fixed;
    // The reduction works in place, so it gets a copy; the stored record stays as it was and can
    // still be compared with the result. Note that the index counts from 0, while a based-on
    // number counts from 1.
    views[index].copyTo(0, fixed.data(), fixed.size());
    exporting::reduceByBasedOn(fixed, section);
    return fixed;
}

// Every field of the table: equal values are removed (and their presence bit cleared), one at a time.
TEST(ExportBasedOn, EachFieldIsRemovedWhenEqualAndKeptWhenNot) {
    // Each round builds a fresh pair of records that agree in one table field only, so a removal
    // can be pinned to that field.
    for (const Field& f : kFields) {
        RecordBuilder base("Base");
        RecordBuilder style("Style");
        // Based-on numbers count from 1, so 2 means records[1]. A filler record has to come first
        // because a reference to record 1 gives no reduction. All nine low presence bits are set,
        // so that a bit cleared by mistake shows.
        style.basedOn(1 + 1).charFlags(0x1FF);
        for (const Field& other : kFields) {  // every other field differs
            setField(base, other, other.value);
            // Flipping bit 1 stays within even a one-byte field, so the two records differ at
            // every width: a flag of 1 becomes 3 and a weight of 700 becomes 702.
            setField(style, other, other.value ^ 0x2);
        }
        // Has to follow the loop, which gave this field a differing value too.
        setField(style, f, f.value);
        const std::vector<test::Bytes> records = {RecordBuilder("First").build(), base.build(), style.build()};
        const FixedPart out = reduced(records, 2);
        EXPECT_EQ(fieldOf(out.data(), f), f.removed) << f.name;
        // Both face names are empty, so they are equal too.
        EXPECT_EQ(ByteView(out.data(), out.size()).u32(rec::kCharFlags), 0x1FFu & ~f.presence & ~rec::kCharFontName)
            << f.name;
        for (const Field& other : kFields)
            if (&other != &f) {
                // A field that differs from the base must come through with its flipped value,
                // neither removed nor replaced by the base's value.
                EXPECT_EQ(fieldOf(out.data(), other), other.value ^ 0x2) << f.name << " / " << other.name;
            }
    }
}

// The comparison is case-sensitive, needs the whole name and stops at 32 bytes. In the fifth row
// the names part only at the 33rd character, so they count as equal; in the last row the base ends
// after 31 characters while the style has a 32nd, so they do not.
TEST(ExportBasedOn, FaceNamesCompareAsTextsWithinTheirField) {
    const struct {
        const char* style;
        const char* base;
        bool removed;
    } cases[] = {
        {"Arial", "Arial", true},
        {"Arial", "arial", false},
        {"Arial", "Arial Black", false},
        {"", "", true},
        {"0123456789012345678901234567890123", "0123456789012345678901234567890199", true},  // the first 32 bytes agree
        {"01234567890123456789012345678901", "0123456789012345678901234567890", false},
    };
    for (const auto& c : cases) {
        // The base is the third record, after the style itself, so this also covers a reference to
        // a later record. The marker byte set next makes clearing visible even for the empty name,
        // whose bytes could be zero without any reduction.
        RecordBuilder style = RecordBuilder("S").basedOn(3).fontName(c.style).charFlags(0x1FF);
        style.u8(rec::kFontNameW + 62, 0x77);  // a host byte in the wide name, to see it zeroed
        const FixedPart out =
            reduced({RecordBuilder("First").build(), style.build(), RecordBuilder("B").fontName(c.base).build()}, 1);
        const ByteView view(out.data(), out.size());
        // Becomes false at the first nonzero byte in either form of the name. A removed name must
        // leave both fields entirely zero, the marker byte included.
        bool zeroed = true;
        for (size_t i = 0; i < rec::kFontNameSize; ++i) zeroed = zeroed && view.u8(rec::kFontName + i) == 0;
        for (size_t i = 0; i < rec::kFontNameWSize; ++i) zeroed = zeroed && view.u8(rec::kFontNameW + i) == 0;
        EXPECT_EQ(zeroed, c.removed) << c.style << " / " << c.base;
        // The presence bit must go exactly when the name goes.
        EXPECT_EQ((view.u32(rec::kCharFlags) & rec::kCharFontName) == 0, c.removed) << c.style << " / " << c.base;
    }
}

TEST(ExportBasedOn, FieldsOutsideTheTableAreLeftAlone) {
    RecordBuilder style = RecordBuilder("S").basedOn(2);
    RecordBuilder base("B");
    // Both records get identical extra bytes. Equality alone must not clear them, as they belong
    // to no field the reduction knows. Presence bit 0x40 is among them and has to survive as well.
    for (RecordBuilder* r : {&style, &base}) {
        r->charFlags(0x40).paraPresence(0x12345678).u8(rec::kListParam2, 32).u16(rec::kListParam4, 1);
        // Each byte holds its own offset, from 0xAA at 170 to 0xD3 at 211, so a cleared or
        // displaced byte would not go unnoticed.
        for (size_t off = 170; off < 212; ++off) r->u8(off, static_cast<uint8_t>(off));
        r->u16(6, 0xABCD).u8(12, 9).u8(23, 9).u8(60, 9).u16(140, 9).u8(228, 9).u8(256, 9);
    }
    const test::Bytes stored = style.build();
    const FixedPart out = reduced({RecordBuilder("First").build(), base.build(), stored}, 2);
    // Equal everywhere: only the table's fields change, to their removed values.
    FixedPart expected;
    // Starts from the stored bytes and changes only the two colours, whose removed value is a
    // special unset mark and not 0. The remaining table fields are left as stored, so the
    // whole-array comparison also shows that nothing else moved.
    std::copy_n(stored.begin(), rec::kFixedSize, expected.begin());
    ByteSpan span(expected.data(), expected.size());
    span.putU32(rec::kTextColor, rec::kTextColorUnset);
    span.putU32(rec::kBackColor, rec::kBackColorUnsetHost);
    EXPECT_EQ(out, expected);
}

// The records before the style are identical and share its attributes, so any reference that was
// wrongly followed would remove something. There are three records, which makes 4 the first number
// past the end.
TEST(ExportBasedOn, NoReductionWithoutAUsableBasedOnStyle) {
    const struct {
        const char* what;
        int16_t basedOn;
        const char* baseName;
    } cases[] = {
        {"none", 0, "B"},
        {"negative", -5, "B"},
        {"the first record", 1, "B"},
        {"beyond the section", 4, "B"},
        {"far beyond the section", 32767, "B"},
        {"based on body", 2, "body"},
        {"based on Body", 2, "Body"},
        {"based on BODY", 2, "BODY"},
    };
    for (const auto& c : cases) {
        // Line spacing 100 is chosen on purpose. With a usable base it would end as 0 whatever the
        // base holds, so its survival shows that the whole reduction is skipped, not just the
        // comparison.
        RecordBuilder same = RecordBuilder(c.baseName).fontSize(-240).spaceBefore(100).lineSpacing(100);
        const test::Bytes style =
            RecordBuilder("S").basedOn(c.basedOn).fontSize(-240).spaceBefore(100).lineSpacing(100).build();
        const std::vector<test::Bytes> records = {same.build(), same.build(), style};
        const FixedPart out = reduced(records, 2);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), style.begin())) << c.what;
    }
    // "Bodyx" is no exception.
    const test::Bytes style = RecordBuilder("S").basedOn(2).fontSize(-240).build();
    // The exemption matches the complete name, in any case, and not a prefix. The equal size of
    // -240 is therefore removed and reads 0.
    const FixedPart out = reduced({RecordBuilder("A").build(), RecordBuilder("Bodyx").fontSize(-240).build(), style}, 2);
    EXPECT_EQ(ByteView(out.data(), out.size()).i16(rec::kFontSize), 0);
}

// A spacing of exactly 100 becomes 0 even on a base with 120, while 115 and 120 stay because they
// differ from their base. 0x8064 has 100 in its low byte but also the top bit, so it neither
// equals 100 nor gets the special treatment.
TEST(ExportBasedOn, LineSpacingOf100EndsAs0) {
    const struct {
        uint16_t style;
        uint16_t base;
        uint16_t after;
    } cases[] = {{100, 120, 0}, {100, 100, 0}, {120, 100, 120}, {0x8064, 100, 0x8064}, {115, 120, 115}};
    for (const auto& c : cases) {
        const FixedPart out = reduced({RecordBuilder("A").build(), RecordBuilder("B").lineSpacing(c.base).build(),
                                       RecordBuilder("S").basedOn(2).lineSpacing(c.style).build()},
                                      2);
        EXPECT_EQ(ByteView(out.data(), out.size()).u16(rec::kLineSpacing), c.after) << c.style << " on " << c.base;
    }
}

// Through the export: which copy of the based-on style is compared.
TEST(ExportBasedOn, ChainsUseTheReducedCopyOfAnEarlierStyleOnly) {
    // Distances are in twentieths of a point, so 20 gives 1pt. In the second case style 2 loses
    // its space before, because style 3 still has its stored 20. When style 3 is compared in turn,
    // it meets the reduced copy of style 2 with 0 there, so it keeps its own 1pt.
    const struct {
        const char* what;
        std::vector<RecordBuilder> records;
        // A record that exports no rule has no entry here. The character style "Same" matches its
        // base throughout, loses all its attributes and vanishes, so four records give three
        // rules.
        std::vector<Lines> rules;  // declarations of each rule, in order
    } cases[] = {
        {"3 on 2 on 1: 2 is compared as it stands",
         {RecordBuilder("One").spaceBefore(20), RecordBuilder("Two").basedOn(1).spaceBefore(20).spaceAfter(40),
          RecordBuilder("Three").basedOn(2).spaceBefore(20).spaceAfter(60)},
         {{"text-align: left", "margin: 1pt 0pt 0pt 0pt", "text-indent: 0pt", "font-style: normal"},
          {"text-align: left", "margin: 1pt 0pt 2pt 0pt", "text-indent: 0pt", "font-style: normal"},
          {"text-align: left", "margin: 0pt 0pt 3pt 0pt", "text-indent: 0pt", "font-style: normal"}}},
        {"2 on a later 3: 3 is compared as stored",
         {RecordBuilder("One"), RecordBuilder("Two").basedOn(3).spaceBefore(20).fontSize(-240),
          RecordBuilder("Three").basedOn(2).spaceBefore(20).fontSize(-200)},
         {{"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", "font-style: normal"},
          {"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", "font-size: 12pt", "font-style: normal"},
          {"text-align: left", "margin: 1pt 0pt 0pt 0pt", "text-indent: 0pt", "font-size: 10pt", "font-style: normal"}}},
        {"3 on 2 on 4, sharing a size with 4: 3 keeps its own",
         {RecordBuilder("One"), RecordBuilder("Two").basedOn(4).fontSize(-240),
          RecordBuilder("Three").basedOn(2).fontSize(-240), RecordBuilder("Four").fontSize(-240)},
         {{"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", "font-style: normal"},
          {"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", "font-style: normal"},
          {"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", "font-size: 12pt", "font-style: normal"},
          {"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", "font-size: 12pt", "font-style: normal"}}},
        {"based on itself: everything goes, the list included",
         {RecordBuilder("One"),
          RecordBuilder("Self").basedOn(2).paraFlags(0xC008).spaceBefore(20).lineSpacing(120).borderFlags(15)
              .borderWidth(15).listType(3).fontName("Arial").fontSize(-240).fontWeight(700).italic(1).underline(1)
              .textColor(0xFF).backColor(0xFF00)},
         {{"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", "font-style: normal"},
          {"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", "font-style: normal"}}},
        {"equal colours are unset and an equal italic is normal",
         {RecordBuilder("One"), RecordBuilder("Base").italic(1).textColor(0xFF).backColor(0xFF00),
          RecordBuilder("Kid").basedOn(2).italic(1).textColor(0xFF).backColor(0xFF00).underline(1)},
         {{"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", "font-style: normal"},
          {"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", "font-style: italic", "color: #ff0000",
           "background-color: #00ff00"},
          {"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", "font-style: normal",
           "text-decoration: underline "}}},
        {"a character style loses its presence bits",
         {RecordBuilder("One"),
          RecordBuilder("Base", rec::kStyleCharacter).charFlags(0x1FF).fontSize(-240).italic(1).textColor(0),
          RecordBuilder("Kid", rec::kStyleCharacter).basedOn(2).charFlags(0x1FF).fontSize(-200).italic(1).textColor(0),
          RecordBuilder("Same", rec::kStyleCharacter).basedOn(2).charFlags(0x1FF).fontSize(-240).italic(1).textColor(0)},
         {{"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", "font-style: normal"},
          {"font-size: 12pt", "font-style: italic", "text-decoration: none", "color: #000000"},
          {"font-size: 10pt"}}},
        {"based on a passed-over record: compared as stored",
         {RecordBuilder("One"), RecordBuilder("[NORMAL]").spaceBefore(20), RecordBuilder("Kid").basedOn(2).spaceBefore(20)},
         {{"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", "font-style: normal"},
          {"text-align: left", "margin: 0pt 0pt 0pt 0pt", "text-indent: 0pt", "font-style: normal"}}},
        {"based on a style beyond the count",
         {RecordBuilder("One").spaceBefore(20), RecordBuilder("Kid").basedOn(3).spaceBefore(20)},
         {{"text-align: left", "margin: 1pt 0pt 0pt 0pt", "text-indent: 0pt", "font-style: normal"},
          {"text-align: left", "margin: 1pt 0pt 0pt 0pt", "text-indent: 0pt", "font-style: normal"}}},
    };
    for (const auto& c : cases) {
        const MemoryResult result = exportToMemory(blockOf(c.records));
        // A failed export would leave no useful text to parse, so the test stops here.
        ASSERT_EQ(result.code, 0) << c.what;
        std::vector<Lines> rules;
        // Selectors are dropped; rules are matched by position, and a missing or surplus rule
        // makes the lists unequal.
        for (const ParsedRule& rule : parseRules(result.text)) rules.push_back(rule.declarations);
        EXPECT_EQ(rules, c.rules) << c.what;
    }
}

}  // namespace
}  // namespace cssfilter::test
