// What each property accepts, and the small checks behind it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "css/reader/reader_internal.h"
#include "reader_test_support.h"

namespace cssfilter {
namespace {

using test::readDeclarations;

// Each row passes through the whole reader as a block of one declaration, so it covers the reading
// of the block as well as the check of the value.
TEST(Validation, EachPropertyAcceptsItsValues) {
    struct Case {
        const char* property;
        // Must be written just as it should come back, since an accepted row expects this same
        // text in the output, upper case included. A value with quotes or trailing spaces would
        // not match.
        const char* value;
        // False means that the declaration disappears; the reader puts no default in its place.
        bool accepted;
    };
    // Some properties appear only with refused values, such as background-image, content and
    // cursor, while font-size and orphans accept even a word that means nothing. Lengths need a
    // unit unless they are zero: border-right-width takes 1px and 0 but not 1. Few properties
    // share a word list, so auto passes for bottom and fails for width and margin-left.
    const Case cases[] = {
        {"background-attachment", "fixed", true},
        {"background-attachment", "SCROLL", true},
        {"background-attachment", "local", false},
        {"background-color", "#ABC", true},
        {"background-color", "#a0b1c2", true},
        {"background-color", "#abcd", true},
        {"background-color", "#ggg", false},
        {"background-color", "transparent", true},
        {"background-color", "rgb(1,2,3", true},
        {"background-image", "url(x.png)", false},
        {"background-position", "top", false},
        {"background-repeat", "repeat", false},
        {"border-top-color", "Red", true},
        {"border-left-color", "invert", false},
        {"border-left-style", "groove", true},
        {"border-bottom-style", "bold", false},
        {"border-right-width", "thick", true},
        {"border-right-width", "1px", true},
        {"border-right-width", "1", false},
        {"border-right-width", "0", true},
        {"border-collapse", "separate", true},
        {"border-collapse", "show", false},
        {"border-spacing", "2px", true},
        {"border-spacing", "auto", false},
        {"bottom", "auto", true},
        {"bottom", "-1px", true},
        {"bottom", "none", false},
        {"caption-side", "top", true},
        {"caption-side", "left", false},
        {"clear", "both", true},
        {"clear", "auto", false},
        {"clip", "auto", false},
        {"color", "RED", true},
        {"color", "transparent", false},
        {"color", "rgb(", true},
        {"color", "inherit", false},
        {"content", "none", false},
        {"counter-increment", "x", false},
        {"counter-reset", "x", false},
        {"cursor", "pointer", false},
        {"direction", "rtl", true},
        {"direction", "up", false},
        {"display", "block", true},
        {"display", "BLOCK", true},
        {"display", "run-in", true},
        {"display", "table-caption", true},
        {"display", "inline-table", true},
        {"display", "compact", false},
        {"display", "marker", false},
        {"display", "inline-block", false},
        {"empty-cells", "hide", true},
        {"empty-cells", "none", false},
        {"float", "left", true},
        {"float", "center", false},
        {"font-size", "small", true},
        {"font-size", "12pt", true},
        {"font-size", "banana", true},
        {"font-size", "inherit", true},
        {"font-size-adjust", "0.5", false},
        {"font-stretch", "condensed", false},
        {"font-style", "oblique", true},
        {"font-style", "bold", false},
        {"font-variant", "small-caps", true},
        {"font-variant", "italic", false},
        {"font-weight", "900", true},
        {"font-weight", "lighter", true},
        {"font-weight", "normal", true},
        {"font-weight", "950", false},
        {"font-weight", "italic", false},
        {"height", "auto", true},
        {"height", "10em", true},
        {"left", "10%", true},
        {"letter-spacing", "normal", true},
        {"letter-spacing", "1pt", true},
        {"letter-spacing", "wide", false},
        {"line-height", "-1.2", false},
        {"line-height", "120%", true},
        {"line-height", "normal", true},
        {"list-style-image", "url(x)", false},
        {"list-style-position", "inside", true},
        {"list-style-position", "center", false},
        {"list-style-type", "hebrew", false},
        {"list-style-type", "georgian", true},
        {"list-style-type", "decimal-leading-zero", true},
        {"list-style-type", "none", true},
        {"list-style-type", "katakana", false},
        {"margin-top", "0", true},
        {"margin-top", "0px", true},
        {"margin-top", "12", false},
        {"margin-top", "1.2.3em", true},
        {"margin-left", "auto", false},
        {"marker-offset", "1px", false},
        {"max-width", "100px", true},
        {"max-width", "none", false},
        {"min-height", "0", true},
        {"opacity", "0.5", true},
        {"opacity", "-.5", true},
        {"opacity", "0.5.5", false},
        {"opacity", "1e3", false},
        {"orphans", "3", true},
        {"orphans", "anything", true},
        {"outline", "thin solid", false},
        {"outline-color", "invert", true},
        {"outline-color", "red", true},
        {"outline-color", "auto", false},
        {"outline-style", "dotted", true},
        {"outline-width", "thin", true},
        {"outline-width", "medium", true},
        {"outline-width", "thick", true},
        {"outline-width", "2px", true},
        {"outline-width", "thinner", false},
        {"outline-width", "auto", false},
        {"overflow", "scroll", true},
        {"overflow", "clip", false},
        {"padding-top", "-1em", true},
        {"padding-top", "auto", false},
        {"padding-left", "12pxyz", true},
        {"padding-left", "1ex", false},
        {"page", "auto", false},
        {"page-break-after", "always", true},
        {"page-break-before", "avoid", true},
        {"page-break-inside", "always", false},
        {"page-break-inside", "avoid", true},
        {"position", "static", true},
        {"position", "sticky", false},
        {"quotes", "none", true},
        {"right", "auto", true},
        {"size", "auto", false},
        {"table-layout", "fixed", true},
        {"table-layout", "none", false},
        {"text-align", "justify", true},
        {"text-align", "start", false},
        {"text-decoration-color", "#123456", true},
        {"text-decoration-color", "123456", false},
        {"text-indent", "0", true},
        {"text-indent", "1em", true},
        {"text-indent", "auto", false},
        {"text-shadow", "none", false},
        {"text-transform", "uppercase", true},
        {"text-transform", "small-caps", false},
        {"top", "5mm", true},
        {"unicode-bidi", "bidi-override", true},
        {"unicode-bidi", "isolate", false},
        {"vertical-align", "text-bottom", true},
        {"vertical-align", "10px", false},
        {"visibility", "collapse", true},
        {"visibility", "none", false},
        {"white-space", "nowrap", true},
        {"white-space", "pre-wrap", false},
        {"widows", "2", true},
        {"width", "auto", false},
        {"width", "50%", true},
        {"width", "0", true},
        {"word-spacing", "normal", true},
        {"word-spacing", "1cm", true},
        {"z-index", "-5", true},
        {"z-index", "auto", true},
        {"z-index", "5px", false},
        {"z-index", "-", false},
    };
    for (const auto& c : cases) {
        const std::string block = std::string(c.property) + ": " + c.value;
        // The block has a space after the colon and the result has none, so the expected text is
        // built separately rather than compared with the block.
        const std::string expected = c.accepted ? std::string(c.property) + ":" + c.value : std::string();
        EXPECT_EQ(readDeclarations(block), expected) << block;
    }
}

// isLength on a bare number made only of zeros; the old check refused every bare number.
TEST(Validation, LengthChecks) {
    struct Case {
        const char* text;
        bool length;
    };
    // The unit only has to start the text after the number, so 12pxyz and 5%x pass while 1p does
    // not. A sign may stand before a unit without digits, as in -px, but px alone fails. Without a
    // unit one dot is allowed, so 0.0 passes and 0.0.0 fails, yet 1.2.3em passes because it has
    // one.
    const Case cases[] = {
        {"0", true}, {"00", true}, {"0.0", true}, {"-0", true}, {"+0", true}, {".0", true}, {"0.", true},
        {"00.00", true}, {"0.0.0", false}, {"12", false}, {"1.5", false}, {"-1", false}, {"+5px", true},
        {"0px", true}, {"12pxyz", true}, {".5em", true}, {"-1.5cm", true}, {"1.2.3em", true}, {"5%", true},
        {"5%x", true}, {"-px", true}, {"1in", true}, {"1mm", true}, {"1pc", true}, {"1pt", true},
        {"1ex", false}, {"1p", false}, {"1PX", false}, {"%", false}, {"-", false}, {".", false}, {"+", false},
        {"", false}, {"px", false}, {"x1px", false}, {"1 px", false},
    };
    // The quotes in the message make an empty text, or one with a space in it, visible when a row
    // fails.
    for (const auto& c : cases) EXPECT_EQ(reader::isLength(c.text), c.length) << '"' << c.text << '"';
}

// isColor is narrower than the check of some properties: it refuses transparent, which
// background-color accepts and color does not.
TEST(Validation, ColourChecks) {
    struct Case {
        const char* text;
        bool colour;
    };
    // After the # there may be 3, 4 or 6 hex digits; 2 and 5 are refused. Names match in any case
    // and with trailing spaces, but only as whole words, so redd fails. For functions the
    // lower-case start is enough: "rgb(" and even rgbx pass, and RGB(1,2,3) does not.
    const Case cases[] = {
        {"#abc", true}, {"#ABCDEF", true}, {"#abcd", true}, {"#abcde", false}, {"#ggg", false}, {"#12", false},
        {"red", true}, {"RED", true}, {"navy  ", true}, {"transparent", false}, {"rgb(", true},
        {"rgbx", true}, {"rgba(1,2,3,0.5)", true}, {"RGB(1,2,3)", false}, {"re", false}, {"", false},
        {"buttonface", true}, {"redd", false},
    };
    for (const auto& c : cases) EXPECT_EQ(reader::isColor(c.text), c.colour) << '"' << c.text << '"';
}

// The gate judges a value in any case as it judges its lower-case form, for every property,
// while isLength and isColor themselves stay case-sensitive (see above).
TEST(Validation, GateAgreesWithTheLowerCaseForm) {
    // The list mixes values that some property accepts with ones such as 1ex, "-" and the empty
    // text, because the two forms must agree on refusal as well as on acceptance.
    const char* const values[] = {
        "1PX", "1Px", "-1.5CM", "2Em", "5%", "0", "12", "1.5", "RED", "Navy  ", "#ABCDEF", "RGB(1,2,3)",
        "Rgba(1,2,3,.5)", "HSL(1,2%,3%)", "HSLA(", "hSl(", "rgbX", "SOLID", "Bold", "ITALIC", "Small-Caps",
        "NONE", "Inherit", "TRANSPARENT", "Underline", "1ex", "1PXyz", "AUTO", "Center", "justify", "Fixed",
        "Normal", "LARGER", "x", "", "-", "-PX", "2IN", "3MM", "4PC", "5PT", "Thick", "BUTTONFACE",
    };
    // Every number from 0 up to kPropertyCount is taken as a property id, so a property added
    // within that range is tested without a change here.
    for (int id = 0; id < kPropertyCount; ++id) {
        for (const char* value : values) {
            std::string lower = value;
            // Only the letters A to Z change, by the fixed ASCII distance of 32 ('A' is 65, 'a' is
            // 97), so the result does not depend on the locale. Digits, signs and brackets stay as
            // they are.
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            const auto property = static_cast<PropertyId>(id);
            // This compares two answers with each other and not with a known one, so a gate that
            // refused everything would pass. The fixed checks after the loop rule that out.
            EXPECT_EQ(reader::isValidValue(property, value), reader::isValidValue(property, lower))
                << propertyNameOf(property) << ": " << value;
        }
    }
    // isLength refuses this same 1PX when called directly, so a pass here shows that the gate
    // itself deals with the case.
    EXPECT_TRUE(reader::isValidValue(prop::kMarginTop, "1PX"));
    EXPECT_TRUE(reader::isValidValue(prop::kColor, "RGB(1,2,3)"));
    EXPECT_TRUE(reader::isValidValue(prop::kFontWeight, "BOLD"));
    // Ignoring case must not let in a new unit: ex is refused in lower case, so EX is refused too.
    EXPECT_FALSE(reader::isValidValue(prop::kMarginTop, "1EX"));
}

// The word none counts as a border style, which is why "border: none" gives four styles and no
// widths.
TEST(Validation, BorderStyleAndNumberChecks) {
    EXPECT_TRUE(reader::isBorderStyle("SOLID"));
    EXPECT_TRUE(reader::isBorderStyle("none"));
    EXPECT_TRUE(reader::isBorderStyle("outset"));
    // A width keyword must not pass as a style, or the border shorthand could put thin in the
    // wrong group.
    EXPECT_FALSE(reader::isBorderStyle("thin"));
    EXPECT_FALSE(reader::isBorderStyle("inherit"));

    struct Case {
        const char* text;
        bool integer;
        // The wider check of the two: each row that is an integer is also a number, but 5.0 and
        // -.5 are numbers only.
        bool number;
    };
    // A minus needs something after it and may stand only once. A unit, an exponent, a second dot
    // or a trailing space makes both checks fail, so callers have to trim the value first.
    const Case cases[] = {
        {"5", true, true}, {"-5", true, true}, {"-", false, false}, {"", false, false},
        {"5.0", false, true}, {"--5", false, false}, {"5px", false, false}, {"0.5", false, true},
        {"-.5", false, true}, {".", false, true}, {"0.5.5", false, false}, {"- 5", false, true},
        {"- ", false, false}, {"1e3", false, false}, {"5 ", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reader::isInteger(c.text), c.integer) << '"' << c.text << '"';
        EXPECT_EQ(reader::isNumber(c.text), c.number) << '"' << c.text << '"';
    }
}

// Quotes of either kind are removed before the split, even when they do not match, and a run of
// spaces counts as one break.
TEST(Validation, SplitValueIntoWords) {
    struct Case {
        const char* value;
        std::vector<std::string> words;
    };
    // The ends of the value differ: a leading space gives an empty first word, while trailing
    // spaces add none. An empty value still gives one empty word, not an empty list. The rows of
    // eight and nine words stand on both sides of the limit for words kept in place.
    const Case cases[] = {
        {"a  b", {"a", "b"}},
        {"\"a b\"", {"a", "b"}},
        {"'a b\"", {"a", "b"}},
        {"", {""}},
        {"a", {"a"}},
        {"a   ", {"a"}},
        {" a", {"", "a"}},
        {"1px 2px 3px", {"1px", "2px", "3px"}},
        // The first eight words are kept in place, the rest with them on the heap.
        {"a b c d e f g h", {"a", "b", "c", "d", "e", "f", "g", "h"}},
        {"a b c d e f g h i", {"a", "b", "c", "d", "e", "f", "g", "h", "i"}},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
                                                       "13", "14", "15", "16", "17"}},
    };
    for (const auto& c : cases) {
        const auto words = reader::splitValue(c.value);
        // The words are read here through begin() and end(), and below by index, so both ways of
        // access are checked against the same list.
        EXPECT_EQ(std::vector<std::string>(words.begin(), words.end()), c.words) << '"' << c.value << '"';
        // ASSERT and not EXPECT, because the loop below indexes c.words by the size of words and
        // would run past its end if the counts differed. A failure here ends the whole test,
        // leaving the later rows unread.
        ASSERT_EQ(words.size(), c.words.size());
        for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(words[i], c.words[i]);
        // A copy shows its own words, in place or not.
        const reader::WordList copy = words;
        EXPECT_EQ(std::vector<std::string>(copy.begin(), copy.end()), c.words);
    }
    // Spaces inside brackets do not split, so rgb(1, 2, 3) and h(i j) are one word each. That
    // makes nine words, one more than are kept in place, with a group at each end of the list.
    const auto groups = reader::splitValueKeepingGroups("rgb(1, 2, 3) a b c d e f g h(i j)");
    EXPECT_EQ(std::vector<std::string>(groups.begin(), groups.end()),
              (std::vector<std::string>{"rgb(1, 2, 3)", "a", "b", "c", "d", "e", "f", "g", "h(i j)"}));
}

// Of the four calls only the first and the last add a declaration; the other two leave the list as
// it was and report nothing to the caller.
TEST(Validation, AddDeclarationTrimsAndKeepsCase) {
    DeclarationList list;
    // The property name is matched in any case. The value loses its trailing spaces but keeps its
    // capital R.
    reader::addDeclaration(list, "COLOR", "Red   ");
    // The name is not a known property, so nothing is added even though red is a valid colour.
    reader::addDeclaration(list, "colour", "red");
    // The value is empty once trimmed, and an empty value is not stored.
    reader::addDeclaration(list, "margin-top", "   ");
    // The outer quotes go and the spaces between the words stay, so the family is held as one
    // value.
    reader::addDeclaration(list, "font-family", "\"Times New Roman\"");
    // Must stop the test on failure, since the lines below index the first two entries. The
    // refused calls leave no gap, so font-family directly follows color.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->propertyId(), prop::kColor);
    EXPECT_EQ(list[0]->value(), "Red");
    EXPECT_EQ(list[1]->propertyId(), prop::kFontFamily);
    EXPECT_EQ(list[1]->value(), "Times New Roman");
}

}  // namespace
}  // namespace cssfilter
