// The words explain uses for what a property takes must match what the reader accepts.
#include "cli/css_terms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "css/reader/reader_internal.h"

namespace cssfilter::cli {
namespace {

TEST(CssTerms, EveryNamedValueIsAcceptedAndNothingElseIs) {
    // Each property is probed with one sample of each kind, and the answer is compared for
    // equality with what its row claims. A reader that is stricter than the row fails here just as
    // a looser one does.
    for (PropertyId id = 0; id < kPropertyCount; ++id) {
        const AcceptedValues accepted = acceptedValues(id);
        SCOPED_TRACE(propertyNameOf(id));
        for (std::string_view keyword : accepted.keywords)
            EXPECT_TRUE(reader::isValidValue(id, keyword)) << keyword;
        const bool takesAnything = accepted.kind == ValueKind::Anything;
        // A made-up word may pass only where the row says Anything. That kind also excuses the
        // probes below, since such a property takes them all.
        EXPECT_EQ(reader::isValidValue(id, "zzz-not-a-value"), takesAnything);
        const bool length = accepted.kind == ValueKind::Length;
        EXPECT_EQ(reader::isValidValue(id, "12pt"), length || takesAnything);
        const bool colour = accepted.kind == ValueKind::Colour;
        EXPECT_EQ(reader::isValidValue(id, "#a0b0c0"), colour || takesAnything);
        // A bare 7 fits both Number and Integer, so it cannot tell those two apart. It does show
        // that a Length property refuses a number without a unit.
        const bool number = accepted.kind == ValueKind::Number || accepted.kind == ValueKind::Integer;
        EXPECT_EQ(reader::isValidValue(id, "7"), number || takesAnything);
        // A property that takes nothing must refuse even common keywords, and its description is
        // empty. For the other kinds an empty description is a failure.
        if (accepted.kind == ValueKind::Nothing) {
            for (const char* value : {"auto", "none", "normal", "inherit", "0", "red", "url(x.png)"})
                EXPECT_FALSE(reader::isValidValue(id, value)) << value;
            EXPECT_EQ(describeAccepted(accepted), "");
        } else {
            EXPECT_NE(describeAccepted(accepted), "");
        }
    }
}

// The other direction: every keyword the reader keeps for a property is one explain names,
// or a value of a kind explain names (a colour name for a colour, 100 for an integer).
TEST(CssTerms, EveryKeywordTheReaderKeepsIsNamed) {
    for (PropertyId id = 0; id < kPropertyCount; ++id) {
        const AcceptedValues accepted = acceptedValues(id);
        SCOPED_TRACE(propertyNameOf(id));
        if (accepted.kind == ValueKind::Anything) continue;
        // Value ids run from 1 up to and including kValueCount, while property ids start at 0 and
        // stop before kPropertyCount.
        for (ValueId value = 1; value <= kValueCount; ++value) {
            const std::string_view keyword = valueNameOf(value);
            if (!reader::isValidValue(id, keyword)) continue;
            const bool named = std::find(accepted.keywords.begin(), accepted.keywords.end(), keyword) !=
                               accepted.keywords.end();
            // Each kind is paired with its own check, so a colour name kept by a Length property
            // still fails unless the row lists it.
            const bool ofAKind = (accepted.kind == ValueKind::Colour && reader::isColor(keyword)) ||
                                 (accepted.kind == ValueKind::Length && reader::isLength(keyword)) ||
                                 (accepted.kind == ValueKind::Number && reader::isNumber(keyword)) ||
                                 (accepted.kind == ValueKind::Integer && reader::isInteger(keyword));
            EXPECT_TRUE(named || ofAKind) << keyword;
        }
    }
}

TEST(CssTerms, AKindAddedToARowIsNamedBesideTheOthers) {
    AcceptedValues lineHeight = acceptedValues(prop::kLineHeight);
    // Only the bit set in the local copy changes, so the new words must come from kinds. The
    // length bit stays set, and the keyword still comes last.
    lineHeight.kinds |= accepted::kNumber;
    EXPECT_EQ(describeAccepted(lineHeight), "a length, a number or normal");
}

TEST(CssTerms, DescriptionsReadAsEnglish) {
    struct Case {
        PropertyId id;
        const char* text;
    };
    // The rows cover the ways a phrase is joined: a kind alone, a kind with one keyword, a plain
    // list with "or" before its last word, a named group with its members in brackets, and the
    // catch-all.
    const Case cases[] = {
        {prop::kMarginTop, "a length"},
        {prop::kHeight, "a length or auto"},
        {prop::kTextAlign, "left, right, center or justify"},
        {prop::kOutlineColor, "a colour or invert"},
        {prop::kZIndex, "an integer or auto"},
        {prop::kBorderTopStyle, "a border style (none, hidden, dotted, dashed, solid, double, groove, ridge, inset or outset)"},
        {prop::kFontSize, "any value"},
    };
    for (const Case& c : cases) EXPECT_EQ(describeAccepted(acceptedValues(c.id)), c.text) << propertyNameOf(c.id);
}

}  // namespace
}  // namespace cssfilter::cli
