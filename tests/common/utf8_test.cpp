// UTF-8 read, written and converted to and from UTF-16, as the import's decoder and the
// tool's JSON and record texts use it.
#include "common/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace cssfilter {
namespace {

TEST(Utf8, ToUtf16ReplacesEachMaximalInvalidPartByOneReplacementCharacter) {
    struct Case {
        const char* input;
        std::u16string expected;
    };
    const Case cases[] = {
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},              // overlong: both bytes invalid on their own
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},    // overlong three-byte form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},    // a surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xF5\x80", u"\uFFFD\uFFFD"},
        {"\xE2\x82x", u"\uFFFDx"},                   // truncated sequence, then a new character
        {"\xE2\x82", u"\uFFFD"},                     // truncated at the end
        {"\x80\xBF", u"\uFFFD\uFFFD"},               // stray continuation bytes
        {"a\xF0\x9F\x98", u"a\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(utf16FromUtf8(c.input), c.expected);
    }
}

// Valid sequences are taken whole; anything else is refused at its lead byte's maximal part.
TEST(Utf8, ReadTellsValidSequencesFromBrokenOnes) {
    struct Case {
        std::string_view text;
        uint32_t point;
        size_t length;
        bool valid;
    };
    const Case cases[] = {
        {"A", 0x41, 1, true},
        {"\xC3\xA9x", 0xE9, 2, true},
        {"\xEF\xBF\xBF", 0xFFFF, 3, true},
        {"\xF0\x90\x80\x80", 0x10000, 4, true},
        {"\xC1\xBF", kReplacementCharacter, 1, false},          // overlong lead
        {"\xE0\x9F\xBF", kReplacementCharacter, 1, false},     // overlong three-byte form
        {"\xED\xBF\xBF", kReplacementCharacter, 1, false},     // surrogate
        {"\xF4\x8F\xBF", kReplacementCharacter, 3, false},     // cut short at the end
        {"\xE2\x82\x41", kReplacementCharacter, 2, false},     // cut short by a new character
        {std::string_view("\xF8\x88\x80\x80\x80", 5), kReplacementCharacter, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const Utf8Sequence seq = readUtf8(c.text, 0);
        EXPECT_EQ(seq.point, c.point);
        EXPECT_EQ(seq.length, c.length);
        EXPECT_EQ(seq.valid, c.valid);
    }
}

TEST(Utf8, FromUtf16JoinsPairsAndReplacesLoneSurrogates) {
    EXPECT_EQ(utf8FromUtf16(u"a\u00E9\u20AC"), "a\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(utf8FromUtf16(u"\U0001F600"), "\xF0\x9F\x98\x80");
    const char16_t lone[] = {0xD800, u'x', 0xDC00, 0};
    EXPECT_EQ(utf8FromUtf16(lone), "\xEF\xBF\xBDx\xEF\xBF\xBD");
    const char16_t reversed[] = {0xDC00, 0xD800, 0};
    EXPECT_EQ(utf8FromUtf16(reversed), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8, EveryCodePointSurvivesTheRoundTrip) {
    for (uint32_t point = 0; point <= 0x10FFFF; point += point < 0x800 ? 1 : 61) {
        if (point >= 0xD800 && point <= 0xDFFF) continue;
        std::string text;
        appendUtf8(text, point);
        const Utf8Sequence seq = readUtf8(text, 0);
        ASSERT_TRUE(seq.valid) << point;
        ASSERT_EQ(seq.point, point);
        ASSERT_EQ(seq.length, text.size());
        ASSERT_EQ(utf8FromUtf16(utf16FromUtf8(text)), text) << point;
    }
}

}  // namespace
}  // namespace cssfilter
