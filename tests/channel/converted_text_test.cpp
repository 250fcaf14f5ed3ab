#include "channel/converted_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace cssfilter {
namespace {

// Pieces of every size around the steps the memory grows by, appended, resized into and
// read back through c_str: always the bytes a plain string holds, with a NUL after them.
TEST(ConvertedText, KeepsEveryByteAcrossGrowth) {
    ConvertedText text;
    std::string expected;
    EXPECT_STREQ(text.c_str(), "");
    size_t seed = 1;
    for (const size_t piece : {size_t{0}, size_t{1}, size_t{15}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{1},
                               size_t{65536}, size_t{3} << 20, size_t{2} << 20, size_t{7}}) {
        std::string bytes(piece, '\0');
        for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
        if (piece % 2 == 0) {
            text.append(bytes.data(), bytes.size());
        } else {
            const size_t at = text.size();
            text.resize(at + piece);
            if (piece != 0) std::memcpy(text.data() + at, bytes.data(), piece);
        }
        expected += bytes;
        ASSERT_EQ(text.size(), expected.size());
        const char* s = text.c_str();
        ASSERT_EQ(std::memcmp(s, expected.data(), expected.size()), 0) << "after a piece of " << piece;
        EXPECT_EQ(s[expected.size()], '\0');
    }
    text.clear();
    EXPECT_EQ(text.size(), 0u);
    EXPECT_STREQ(text.c_str(), "");
}

// Room asked for before the text is written is there without a move.
TEST(ConvertedText, ReservedRoomKeepsTheTextInPlace) {
    ConvertedText text;
    text.reserve(100000);
    const char* before = text.data();
    ASSERT_NE(before, nullptr);
    const std::string bytes(100000, 'x');
    text.append(bytes.data(), 60000);
    text.append(bytes.data(), 40000);
    EXPECT_EQ(text.data(), before);
    EXPECT_EQ(std::string(text.c_str()), bytes);
}

// Once the text is let go, the DLL's block goes on to the first taker it is large enough
// for, and to no other; natively nothing is handed on.
TEST(ConvertedText, HandsOnItsBlockOnceAndOnlyWhenItIsLargeEnough) {
    for (const size_t length : {size_t{10}, size_t{5000}, size_t{1} << 20}) {
        SCOPED_TRACE(length);
        ConvertedText text;
        const std::string bytes(length, 'a');
        text.append(bytes.data(), bytes.size());
        EXPECT_EQ(text.takeBlock(1), nullptr) << "taken while the text lives";
        text.release();
        EXPECT_EQ(text.size(), 0u);
#ifdef _WIN32
        HGLOBAL block = text.takeBlock(2 * length);
        ASSERT_NE(block, nullptr);
        EXPECT_GE(GlobalSize(block), 2 * length);
        void* p = GlobalLock(block);
        ASSERT_NE(p, nullptr);
        std::memset(p, 0, 2 * length);
        GlobalUnlock(block);
        GlobalFree(block);
        EXPECT_EQ(text.takeBlock(1), nullptr) << "taken twice";

        ConvertedText small;
        small.append(bytes.data(), bytes.size());
        small.release();
        EXPECT_EQ(small.takeBlock(SIZE_MAX / 2), nullptr);
        EXPECT_EQ(small.takeBlock(1), nullptr) << "the block refused stays gone";
#else
        EXPECT_EQ(text.takeBlock(1), nullptr);
#endif
    }
}

#ifdef _WIN32
// A text of many megabytes takes no more than its own room at once in a 32-bit host's address
// space: its block is too small for a list longer than it.
TEST(ConvertedText, AVeryLargeTextTakesOnlyItsOwnRoom) {
    const size_t length = (size_t{64} << 20) + 1;
    ConvertedText text;
    text.resize(length);
    std::memset(text.data(), 'a', length);
    text.release();
    EXPECT_EQ(text.takeBlock(length + 4096), nullptr);
}
#endif

}  // namespace
}  // namespace cssfilter
