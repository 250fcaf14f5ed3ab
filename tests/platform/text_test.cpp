/*
 * Checks the conversions between code page bytes and UTF-16 units, and the small string calls for
 * length, comparison and formatting. Conversions are run both ways, with counted and
 * NUL-terminated input, and with a zero-sized output that only asks for the needed size. Output
 * buffers and flags are often filled with other values first, so that a result the call did not
 * store shows up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

// Every byte 0x80..0x9F and its UTF-16 unit; the five bytes without a character map to C1 controls.
constexpr struct { unsigned char byte; char16_t unit; } kHighRow[] = {
    {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026},
    {0x86, 0x2020}, {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039},
    {0x8C, 0x0152}, {0x8D, 0x008D}, {0x8E, 0x017D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x91, 0x2018},
    {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014},
    {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A}, {0x9C, 0x0153}, {0x9D, 0x009D},
    {0x9E, 0x017E}, {0x9F, 0x0178},
};

TEST(CodePage, EveryByteRoundTrips) {
    for (int b = 1; b <= 0xFF; ++b) {
        const char in[1] = {static_cast<char>(b)};
        WCHAR unit = 0;
        ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, in, 1, &unit, 1), 1) << b;
        // Outside 0x80 to 0x9F a byte and its unit have the same number; that row is compared with
        // the table after the loop.
        if (b < 0x80 || b >= 0xA0) {
            EXPECT_EQ(unit, static_cast<WCHAR>(b)) << b;
        }
        char back[1] = {0};
        // Starts as TRUE so that the call itself has to clear it.
        BOOL used = TRUE;
        ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, &unit, 1, back, 1, nullptr, &used), 1) << b;
        EXPECT_EQ(static_cast<unsigned char>(back[0]), b);
        EXPECT_EQ(used, FALSE) << b;
    }
    for (const auto& e : kHighRow) {
        const char in[1] = {static_cast<char>(e.byte)};
        WCHAR unit = 0;
        MultiByteToWideChar(CP_ACP, 0, in, 1, &unit, 1);
        EXPECT_EQ(unit, e.unit) << int{e.byte};
    }
}

TEST(CodePage, CharactersOutsideTheCodePageBecomeTheDefault) {
    struct Case { std::u16string in; const char* defaultChar; std::string out; BOOL used; };
    const Case cases[] = {
        {u"a\u4E00b", nullptr, "a?b", TRUE},
        {u"\u0100", "#", "#", TRUE},
        {u"x\xD83D\xDE00", nullptr, "x??", TRUE},  // a pair: one default per unit
        {u"\xDC00z", nullptr, "?z", TRUE},
        {u"\u20AC\u00E9", nullptr, "\x80\xE9", FALSE},
    };
    for (const auto& c : cases) {
        char out[16] = {};
        // Neither TRUE nor FALSE, so a flag left unset fails both kinds of case.
        BOOL used = -1;
        const int n = WideCharToMultiByte(CP_ACP, 0, c.in.data(), static_cast<int>(c.in.size()), out, sizeof out,
                                          c.defaultChar, &used);
        // A failed conversion is compared as an empty string, since a negative count would turn
        // into a huge length.
        EXPECT_EQ(std::string(out, static_cast<size_t>(n > 0 ? n : 0)), c.out);
        EXPECT_EQ(used, c.used) << c.out;
    }
}

TEST(CodePage, SizesAndTooSmallBuffers) {
    const char* text = "ab\x80";
    WCHAR wide[8] = {};
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0), 4);  // the NUL is counted
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, 3, nullptr, 0), 3);
    // The three characters and their NUL need four units, so three are too few and the call
    // answers 0, not a shortened count.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 3), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, 0, wide, 8), 0);
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 4), 4);
    EXPECT_EQ(std::u16string(wide), u"ab\u20AC");
    EXPECT_EQ(wide[3], 0);

    char narrow[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr), 4);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, 2, nullptr, 0, nullptr, nullptr), 2);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, 3, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, 0, narrow, 8, nullptr, nullptr), 0);
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, 4, nullptr, nullptr), 4);
    EXPECT_STREQ(narrow, "ab\x80");
    // The byte after the four converted ones keeps its fill, so nothing was written past the given
    // size.
    EXPECT_EQ(narrow[4], 'x');
}

TEST(TextCalls, LengthsAndCompare) {
    EXPECT_EQ(lstrlenA(nullptr), 0);
    EXPECT_EQ(lstrlenA("abc\xE9"), 4);
    EXPECT_EQ(lstrlenW(nullptr), 0);
    EXPECT_EQ(lstrlenW(u"\u4E00bc"), 3);
    struct Case { const char* a; const char* b; int sign; };
    const Case cases[] = {{"abc", "abc", 0}, {"abc", "abd", -1}, {"b", "a", 1},
                          {"ab", "abc", -1}, {"A", "a", -1},     {"", "", 0}};
    for (const auto& c : cases) {
        const int r = lstrcmpA(c.a, c.b);
        // Only the sign of the result is promised, so it is reduced first: -5 becomes 0 - 1 = -1.
        // Upper case sorts before lower case here.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(TextCalls, FormatStopsAt1024Bytes) {
    char out[2048];
    // One '#' and three pairs of hex digits make 7: 255 gives ff, 8 is padded to 08, and 171 gives
    // ab.
    EXPECT_EQ(wsprintfA(out, "#%02hx%02hx%02hx", 255u, 8u, 171u), 7);
    EXPECT_STREQ(out, "#ff08ab");
    const std::string longText(1500, 'a');
    std::memset(out, 'z', sizeof out);
    // Of the 1500 characters 1023 are kept, and the NUL at index 1023 completes the 1024 bytes.
    // The 'z' at index 1024 shows that the write ended there.
    EXPECT_EQ(wsprintfA(out, "%s", longText.c_str()), 1023);
    EXPECT_EQ(out[1023], '\0');
    EXPECT_EQ(out[1024], 'z');
}

}  // namespace
