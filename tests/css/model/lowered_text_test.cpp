#include "css/model/lowered_text.h"

#include <gtest/gtest.h>

#include <string>

#include "common/chars.h"

namespace cssfilter {
namespace {

std::string lowerOneByOne(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = static_cast<char>(lowerAscii(static_cast<unsigned char>(c)));
    return lowered;
}

// Eight bytes at a time and one at a time must agree on every byte value, at every place of
// a word and of the bytes left over, inline and on the heap.
TEST(LoweredText, EveryByteAtEveryPlaceAsOneByOne) {
    for (size_t size : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 64u, 65u, 200u}) {
        for (int first = 0; first < 256; first += 7) {
            std::string text(size, '\0');
            for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>((first + 37 * i) & 0xFF);
            SCOPED_TRACE(testing::Message() << "size " << size << ", first byte " << first);
            EXPECT_EQ(LoweredText(text).view(), lowerOneByOne(text));
        }
    }
    std::string every;
    for (int c = 0; c < 256; ++c) every.push_back(static_cast<char>(c));
    EXPECT_EQ(LoweredText(every).view(), lowerOneByOne(every));
    EXPECT_EQ(LoweredText("@AZ[`az{ \xC1\xDA\xE1").view(), "@az[`az{ \xC1\xDA\xE1");
}

}  // namespace
}  // namespace cssfilter
