#include "common/byte_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace cssfilter {
namespace {

// Every length around the 16-byte steps, the byte at every place (or nowhere), searches
// from every start, and byte values with the high bit set: the same answers as a plain loop.
TEST(ByteSearch, FindAndCountAgreeWithAPlainLoop) {
    for (const char wanted : {'{', '\0', '/', static_cast<char>(0xFF), static_cast<char>(0x80)}) {
        for (size_t length = 0; length <= 50; ++length) {
            for (size_t place = 0; place <= length; ++place) {
                // A filler that differs from `wanted` in its high bit only, then the byte at `place`
                // and again at place + 17 (the next block) when that is inside.
                std::string text(length + 1, static_cast<char>(wanted ^ 0x80));
                if (place < length) text[place] = wanted;
                if (place + 17 < length) text[place + 17] = wanted;
                text.resize(length);
                SCOPED_TRACE(::testing::Message() << "byte " << int(static_cast<unsigned char>(wanted)) << ", length "
                                                  << length << ", placed at " << place);
                EXPECT_EQ(countByte(text, wanted), static_cast<size_t>(std::count(text.begin(), text.end(), wanted)));
                // Starts past the end too: nothing is found there.
                for (size_t from = 0; from <= length + 2; ++from) {
                    const size_t expected = text.find(wanted, from);
                    ASSERT_EQ(findByte(text, from, wanted), expected) << "from " << from;
                }
            }
        }
    }
}

// Every length around the 16-byte steps, a high byte at every place (or none) over ASCII
// fillers that include NUL and 0x7F, searched from every start: a plain loop's answers.
TEST(ByteSearch, FindHighByteAgreesWithAPlainLoop) {
    for (const char high : {static_cast<char>(0x80), static_cast<char>(0xFF), static_cast<char>(0xC3)}) {
        for (const char filler : {'a', '\0', '\x7F'}) {
            for (size_t length = 0; length <= 50; ++length) {
                for (size_t place = 0; place <= length; ++place) {
                    std::string text(length, filler);
                    if (place < length) text[place] = high;
                    if (place + 17 < length) text[place + 17] = high;
                    SCOPED_TRACE(::testing::Message() << "length " << length << ", high byte at " << place);
                    for (size_t from = 0; from <= length; ++from) {
                        size_t expected = std::string::npos;
                        for (size_t i = from; i < length && expected == std::string::npos; ++i)
                            if (static_cast<unsigned char>(text[i]) >= 0x80) expected = i;
                        ASSERT_EQ(findHighByte(text, from), expected) << "from " << from;
                    }
                }
            }
        }
    }
}

// Past the 64-byte steps: one high byte at every place of texts of every length up to three
// steps and a block, found from starts on either side of the step and block boundaries.
TEST(ByteSearch, FindHighByteInLongerTexts) {
    for (size_t length = 60; length <= 210; ++length) {
        for (size_t place = 0; place <= length; ++place) {
            std::string text(length, 'x');
            if (place < length) text[place] = static_cast<char>(0x80);
            for (const size_t from : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{47}, size_t{63}, size_t{64},
                                      size_t{65}, size_t{128}, length - 1, length, length + 1}) {
                const size_t expected = place < length && place >= from ? place : std::string::npos;
                ASSERT_EQ(findHighByte(text, from), expected)
                    << "length " << length << ", high byte at " << place << ", from " << from;
            }
        }
    }
}

// Every length around the 16-byte steps with one byte changed at every place (in its high bit
// or its low bit), read at offsets that put the blocks across any alignment.
TEST(ByteSearch, SameBytesSeesEveryChangedByte) {
    const std::string base = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (size_t offset = 0; offset < 3; ++offset) {
        for (size_t length = 0; length + offset <= 50; ++length) {
            const char* a = base.data() + offset;
            std::string other(base);
            EXPECT_TRUE(sameBytes(a, other.data() + offset, length)) << "length " << length;
            for (size_t place = 0; place < length; ++place) {
                for (const int flip : {0x80, 0x01}) {
                    other = base;
                    other[offset + place] = static_cast<char>(other[offset + place] ^ flip);
                    ASSERT_FALSE(sameBytes(a, other.data() + offset, length))
                        << "offset " << offset << ", length " << length << ", changed at " << place;
                }
            }
        }
    }
}

// Counts past the 255 blocks a byte lane holds before it is summed.
TEST(ByteSearch, CountByteInLongTexts) {
    for (const size_t length : {size_t{63 * 64}, size_t{63 * 64 + 17}, size_t{255 * 16}, size_t{255 * 16 + 1},
                                size_t{256 * 16 + 7}, size_t{100000}}) {
        std::string text(length, '{');
        for (size_t i = 0; i < length; i += 3) text[i] = 'a';
        EXPECT_EQ(countByte(text, '{'), static_cast<size_t>(std::count(text.begin(), text.end(), '{'))) << length;
        EXPECT_EQ(countByte(std::string(length, '}'), '}'), length);
    }
}

}  // namespace
}  // namespace cssfilter
