/*
 * Checks the tables that describe a style record's fields and the functions that turn raw values
 * into readable text. The first tests hold the tables against each other, so a field or flag added
 * on one side alone makes them fail. The middle ones compare formatted numbers, flag words and
 * code names with fixed texts. The last writes values into a zeroed record in memory and asks
 * which of its fields count as set.
 */
#include "hostformat/record_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "hostformat/style_records.h"

namespace hf = cssfilter::hostformat;

namespace {

std::vector<std::string> namesOf(std::span<const hf::FlagName> flags) {
    std::vector<std::string> names;
    for (const hf::FlagName& flag : flags) names.emplace_back(flag.name);
    return names;
}

// Keeps the end of the previous field as it goes, so the table has to be in ascending order of
// offset. Gaps are allowed: after a field at offset 4 of width 2, the next may start at 6 or
// later.
TEST(CliRecordFields, FieldsLieInsideTheFixedPartWithoutOverlap) {
    size_t end = 0;
    for (const hf::RecordField& field : hf::recordFields()) {
        SCOPED_TRACE(field.name);
        EXPECT_GE(field.offset, end) << "overlaps the field before it";
        end = field.offset + field.width;
        EXPECT_LE(end, hf::rec::kFixedSize);
        // Text fields cover a whole buffer and may have any width; everything else is read as a
        // number of 1, 2 or 4 bytes.
        if (field.show != hf::FieldShow::Text8 && field.show != hf::FieldShow::Text16) {
            EXPECT_TRUE(field.width == 1 || field.width == 2 || field.width == 4);
        }
    }
}

// Checks both directions for each flag word: a named bit needs a field that carries it, and a
// field's bits all need a name. A new presence bit therefore has to be entered in both tables.
TEST(CliRecordFields, EveryPresenceBitBelongsToAFieldOfItsWord) {
    struct Word {
        hf::FlagWord word;
        std::span<const hf::FlagName> names;
    };
    const Word words[] = {{hf::FlagWord::CharFlags, hf::charFlagNames()},
                          {hf::FlagWord::ParaPresence, hf::paraPresenceNames()}};
    for (const Word& w : words) {
        // Collects the bits named so far; a bit that is already in it has been named twice.
        uint32_t seen = 0;
        for (const hf::FlagName& flag : w.names) {
            SCOPED_TRACE(flag.name);
            EXPECT_EQ(seen & flag.bits, 0u) << "two names for one bit";
            seen |= flag.bits;
            const auto owner = std::find_if(hf::recordFields().begin(), hf::recordFields().end(),
                                            [&](const hf::RecordField& f) {
                                                // The word has to match as well as the bit, because
                                                // the same bit value can mean different fields in
                                                // the two words.
                                                return f.flagWord == w.word && (f.presenceBits & flag.bits) != 0;
                                            });
            EXPECT_NE(owner, hf::recordFields().end()) << "no field carries this presence bit";
        }
        for (const hf::RecordField& field : hf::recordFields()) {
            if (field.flagWord == w.word) {
                // What remains after removing the named bits must be zero: with 0x07 named, a
                // field that carries 0x08 would leave 0x08.
                EXPECT_EQ(field.presenceBits & ~seen, 0u) << field.name << " has a presence bit without a name";
            }
        }
    }
}

TEST(CliRecordFields, TableFormatFieldsAndFlagsAgree) {
    size_t end = 0;
    std::vector<std::string> flagged;
    for (const hf::TableField& field : hf::tableFormatFields()) {
        SCOPED_TRACE(field.name);
        EXPECT_GE(field.offset, end);
        end = field.offset + field.width;
        EXPECT_LE(end, hf::table::kSize);
        // A flag of 0 marks a field without a presence flag; it takes part in the layout check
        // only.
        if (field.flag != 0) {
            // Goes through flagWordNames, the function that spells out flag words, so a flag with
            // several bits or another name would not give back exactly the field's name.
            const std::string named = hf::flagWordNames(field.flag, hf::tableFlagNames());
            EXPECT_EQ(named, field.name) << "the flag of a field is named after the field";
            flagged.emplace_back(field.name);
        }
    }
    // Sorted because the two tables may list their entries in different orders. Comparing vectors
    // and not sets also catches a name that occurs twice in one of them.
    std::vector<std::string> names = namesOf(hf::tableFlagNames());
    std::sort(names.begin(), names.end());
    std::sort(flagged.begin(), flagged.end());
    EXPECT_EQ(names, flagged);
}

struct ShowCase {
    hf::FieldShow show;
    // Wide enough for both negative twips and unsigned words such as 0x80000000.
    int64_t value;
    const char* text;
};

class CliShowNumber : public ::testing::TestWithParam<ShowCase> {};

TEST_P(CliShowNumber, ShowsTheValueAsPeopleReadIt) {
    EXPECT_EQ(hf::showNumber(GetParam().show, GetParam().value), GetParam().text);
}

using S = hf::FieldShow;
// Sizes are twips, 20 to the point, so -240 reads as 12 pt. Colours are stored as 0x00BBGGRR:
// 0x00996633 has red 33, green 66 and blue 99, hence #336699, and a nonzero high byte means it is
// no colour. In line spacing 0x8000 marks an exact height: 0x8118 leaves 0x118, or 280 twips,
// while a plain 120 is a percentage. The top two bits of the paragraph flags are the alignment,
// and 0xC000 is justify. Bits without a name are kept as hex, and codes without a name show as the
// bare number.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliShowNumber,
    ::testing::Values(
        ShowCase{S::FontSize, -240, "-240 (12 pt)"}, ShowCase{S::FontSize, -210, "-210 (10.5 pt)"},
        ShowCase{S::Twips, 15, "15 twips (0.75 pt)"}, ShowCase{S::Twips, -7, "-7 twips (-0.35 pt)"},
        ShowCase{S::Twips, 566, "566 twips (28.3 pt)"}, ShowCase{S::Twips, 0, "0 twips (0 pt)"},
        ShowCase{S::Color, 0x00996633, "#336699"}, ShowCase{S::Color, 0, "#000000"},
        ShowCase{S::Color, 0x40000000, "0x40000000 (unset)"}, ShowCase{S::Color, 0x80000000, "0x80000000 (unset)"},
        ShowCase{S::Color, 0x01000000, "0x01000000 (invalid)"},
        ShowCase{S::ParaFlags, 0x0020, "0x0020 (left, widow2)"},
        ShowCase{S::ParaFlags, 0xC019, "0xC019 (justify, keepTogether, keepWithNext, pageBreakBefore)"},
        ShowCase{S::ParaFlags, 0x8000, "0x8000 (center)"},
        ShowCase{S::LineSpacing, 0x8118, "exact 280 twips (14 pt)"}, ShowCase{S::LineSpacing, 120, "120%"},
        ShowCase{S::BorderFlags, 0x2F, "0x002F (left, right, top, bottom, single)"},
        ShowCase{S::BorderFlags, 0, "0x0000 (none)"},
        ShowCase{S::CharFlagWord, 0x41, "0x00000041 (fontName, 0x40)"},
        ShowCase{S::ParaPresenceWord, 0x101002, "0x00101002 (leftIndent, listParam1, paraFlags)"},
        ShowCase{S::TableFlagWord, 0x1011, "0x00001011 (borderLeftWidth, paddingLeft, backColor)"},
        ShowCase{S::StyleKind, 2, "2 (character)"}, ShowCase{S::StyleKind, 7, "7"},
        ShowCase{S::Position, 1, "1 (none)"}, ShowCase{S::Position, 3, "3"},
        ShowCase{S::FontWeight, 700, "700 (bold)"}, ShowCase{S::FontWeight, 600, "600"},
        ShowCase{S::ListType, 6, "6 (upperRoman)"}, ShowCase{S::Character, 0x6F, "0x6F 'o'"},
        ShowCase{S::Character, 0xB7, "0xB7"}, ShowCase{S::VerticalAlign, 1, "1 (middle)"}));

// Left alignment is the value 0, so the flags alone cannot tell it from an alignment that was not
// set. The second argument says whether it is present; right is nonzero and is named even without
// it. Bits that have no name are shown together as one hex number, as in 0x102.
TEST(CliRecordFields, ParaFlagsNameTheAlignmentOnlyWhenItIsPresentOrNotLeft) {
    EXPECT_EQ(hf::showParaFlags(0x0020, false), "0x0020 (widow2)");
    EXPECT_EQ(hf::showParaFlags(0x0020, true), "0x0020 (left, widow2)");
    EXPECT_EQ(hf::showParaFlags(0x4000, false), "0x4000 (right)");
    EXPECT_EQ(hf::showParaFlags(0x0000, false), "0x0000 (none)");
    EXPECT_EQ(hf::showParaFlags(0x0102, false), "0x0102 (0x102)");
}

TEST(CliRecordFields, CodeNamesFollowTheLayoutHeader) {
    struct NameCase {
        const char* (*lookup)(uint32_t);
        uint32_t code;
        const char* name;  // null: no name
    };
    // Gaps in the numbering and codes past the end must give null and not a neighbour's name.
    // elementKindName also has to turn down kAttrWhiteSpacePre, a constant that is not an element
    // kind.
    const NameCase cases[] = {
        {hf::itemTypeName, hf::kItemMarginLeft, "marginLeft"},
        {hf::itemTypeName, hf::kItemFirstLineIndentRelative, "firstLineIndentRelative"},
        {hf::itemTypeName, 3, nullptr},
        {hf::itemTypeName, 25, nullptr},
        {hf::attributeValueName, hf::kAttrUnitTwips, "unitTwips"},
        {hf::attributeValueName, hf::kElementTableCell, "tableCell"},
        {hf::attributeValueName, hf::kAttrAvoid, "avoid"},
        {hf::attributeValueName, 2, nullptr},
        {hf::attributeValueName, 32, nullptr},
        {hf::elementKindName, hf::kElementNotDisplayed, "notDisplayed"},
        {hf::elementKindName, hf::kAttrWhiteSpacePre, nullptr},
        {hf::listTypeName, hf::rec::kListLowerAlpha, "lowerAlpha"},
        {hf::listTypeName, 0, nullptr},
        {hf::payloadTypeName, hf::item::kPayloadU8, "u8"},
    };
    for (const NameCase& c : cases) {
        const char* name = c.lookup(c.code);
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr) << c.code;
        } else {
            ASSERT_NE(name, nullptr) << c.code;
            EXPECT_STREQ(name, c.name);
        }
    }
}

TEST(CliRecordFields, SetMeansNonzeroOrAColourWithAClearHighByte) {
    // In a zeroed record the number and text fields are unset, but a colour of 0 is black and
    // counts as set. That is why the text colour gets its unset value explicitly below.
    std::array<uint8_t, hf::rec::kFixedSize> fixed{};
    const cssfilter::ByteSpan span(fixed.data(), fixed.size());
    // Returns a copy of the table entry and throws for an unknown name, so a renamed field fails
    // the test instead of being passed over.
    auto field = [](const char* name) {
        for (const hf::RecordField& f : hf::recordFields()) {
            if (std::string(f.name) == name) return f;
        }
        throw std::runtime_error(name);
    };
    // Taken before the writes and still sees them, because the view shares the memory of the
    // array.
    const cssfilter::ByteView view = span.view();
    span.putU32(hf::rec::kTextColor, hf::rec::kTextColorUnset);
    span.putU32(hf::rec::kBackColor, 0);
    EXPECT_FALSE(hf::fieldIsSet(field("textColor"), view));
    EXPECT_TRUE(hf::fieldIsSet(field("backColor"), view)) << "black is a colour";
    EXPECT_FALSE(hf::fieldIsSet(field("leftIndent"), view));
    span.putI16(hf::rec::kLeftIndent, -1);
    EXPECT_TRUE(hf::fieldIsSet(field("leftIndent"), view));
    // The two bytes are FF FF: -1 when read as signed, 65535 when read as unsigned.
    EXPECT_EQ(hf::fieldValue(view, hf::rec::kLeftIndent, 2, true), -1);
    EXPECT_EQ(hf::fieldValue(view, hf::rec::kLeftIndent, 2, false), 0xFFFF);
    EXPECT_FALSE(hf::fieldIsSet(field("fontNameW"), view));
    // One nonzero character is enough for the text field to count as set.
    span.putU16(hf::rec::kFontNameW, u'A');
    EXPECT_TRUE(hf::fieldIsSet(field("fontNameW"), view));
}

}  // namespace
