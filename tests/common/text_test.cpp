/*
 * Checks the byte classes and the small text helpers against fixed inputs, chiefly at their edges:
 * bytes from 0x80 up, empty text, unpaired quotes, runs of separators and halves. Classes and case
 * folding cover ASCII only.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include "common/chars.h"

namespace cssfilter {
namespace {

TEST(CharClasses, BytesFromHighHalfBelongToNoClass) {
    for (int c = 0x80; c <= 0xFF; ++c) {
        auto b = static_cast<unsigned char>(c);
        EXPECT_FALSE(isSpaceByte(b) || isControlByte(b) || isDigitByte(b) || isLetterByte(b) || isHexDigitByte(b)) << c;
    }
    EXPECT_TRUE(isSpaceByte('\t') && isSpaceByte('\r') && isSpaceByte(0x0B) && isSpaceByte(' '));
    EXPECT_FALSE(isSpaceByte(0x08));
    EXPECT_TRUE(isControlByte(0x7F) && isControlByte(0x1F) && !isControlByte(' '));
}

TEST(TextHelpers, TrimAndFold) {
    EXPECT_EQ(trimLeading(" \t\nab c "), "ab c ");
    EXPECT_EQ(trimTrailing(" ab c \r\n"), " ab c");
    EXPECT_EQ(trimTrailing(" \t "), "");
    EXPECT_EQ(toLowerAscii("AbC-\xC4Z"), "abc-\xC4z");
    EXPECT_TRUE(equalsIgnoreAsciiCase("Bold", "bOLD"));
    // These two bytes differ by 0x20, as 'A' and 'a' do, so folding by that bit without a letter
    // check would match them.
    EXPECT_FALSE(equalsIgnoreAsciiCase("\xC4", "\xE4"));
}

// The two quotes need not be alike, a lone quote gives empty text, and an opening quote without a
// closing one stays.
TEST(TextHelpers, UnquoteTakesAnyPairOfQuotes) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"\"Times New Roman\"", "Times New Roman"},
        {"'a\"", "a"},
        {"\"", ""},
        {"''", ""},
        {"'abc", "'abc"},
        {"abc", "abc"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(unquote(c.in), c.out) << c.in;
}

TEST(TextHelpers, SplitAnyDropsEmptyPieces) {
    auto pieces = splitAny(",255, 0 ,,0,", ", ");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], "255");
    EXPECT_EQ(pieces[1], "0");
    EXPECT_EQ(pieces[2], "0");
    EXPECT_TRUE(splitAny("", ",").empty());

    // Into a bounded array: the count of all the pieces, only the first ones stored.
    std::string_view stored[2] = {"x", "x"};
    // The result may exceed the capacity of 2, which is how a caller learns that pieces were left
    // out.
    EXPECT_EQ(splitAnyInto(",255, 0 ,,0,", ", ", stored, 2), 3u);
    EXPECT_EQ(stored[0], "255");
    EXPECT_EQ(stored[1], "0");
    EXPECT_EQ(splitAnyInto(" , ", ", ", stored, 2), 0u);
}

TEST(TextHelpers, RoundHalfAwayFromZero) {
    EXPECT_EQ(roundHalfAway(127.49), 127);
    EXPECT_EQ(roundHalfAway(2.5), 3);
    // Adding 0.5 and rounding down would give -2 here.
    EXPECT_EQ(roundHalfAway(-2.5), -3);
    EXPECT_EQ(roundHalfAway(0.0), 0);
    EXPECT_EQ(roundHalfAway(50 * 2.55), 127);  // just below 127.5 in double precision
}

}  // namespace
}  // namespace cssfilter
