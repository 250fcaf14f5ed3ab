#include "channel/readable_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../hostformat/guarded_memory.h"

namespace cssfilter {
namespace {

using test::GuardedBytes;
using test::kPage;

// The NUL at every place near the 16-byte steps, from every alignment of the text, after
// plain or high or control bytes: the length a plain loop finds. The text ends right before
// a no-access page (so no read may pass its NUL), or lies inside readable memory with more
// bytes after its NUL (so a search that reads on past the NUL must still stop at it).
TEST(ReadableText, FindsTheFirstNulAtEveryAlignmentAndPlace) {
    for (size_t length = 0; length <= 49; ++length) {
        for (const int filler : {int{'a'}, 0x80, 0xFF, 0x01}) {
            SCOPED_TRACE(::testing::Message() << "length " << length << ", filler " << filler);
            const std::string text = std::string(length, static_cast<char>(filler)) + std::string(1, '\0');
            GuardedBytes guarded(text.size());
            std::memcpy(guarded.data(), text.data(), text.size());
            size_t found = 12345;
            ASSERT_TRUE(isReadableString(reinterpret_cast<const char*>(guarded.data()), found));
            EXPECT_EQ(found, length) << "before a no-access page";

            const std::string after = text + std::string("\0bc", 3) + std::string(20, static_cast<char>(filler));
            std::string memory(after.size() + 32, 'z');
            for (size_t align = 0; align < 16; ++align) {
                char* start = memory.data() + (align + 16 - reinterpret_cast<uintptr_t>(memory.data()) % 16) % 16;
                std::memcpy(start, after.data(), after.size());
                found = 12345;
                ASSERT_TRUE(isReadableString(start, found));
                EXPECT_EQ(found, length) << "more bytes after the NUL, alignment " << align;
            }
        }
    }
}

// Without a NUL before the no-access page the text is unreadable, whatever its alignment.
TEST(ReadableText, TextRunningIntoAnUnreadablePageIsRefused) {
    for (const size_t length : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{33}, kPage - 1, kPage, 3 * kPage + 5}) {
        GuardedBytes memory(length);
        std::memset(memory.data(), 'x', length);
        size_t found = 12345;
        EXPECT_FALSE(isReadableString(reinterpret_cast<const char*>(memory.data()), found)) << length;
        EXPECT_EQ(found, 12345u) << length;
        memory.data()[length - 1] = 0;
        ASSERT_TRUE(isReadableString(reinterpret_cast<const char*>(memory.data()), found)) << length;
        EXPECT_EQ(found, length - 1);
    }
}

}  // namespace
}  // namespace cssfilter
