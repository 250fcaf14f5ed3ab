#include <gtest/gtest.h>

#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

// Three pages: read-write, read-only, no access.
class ProtectedPages : public ::testing::Test {
protected:
    void SetUp() override {
        page_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        void* m = ::mmap(nullptr, 3 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(m, MAP_FAILED);
        base_ = static_cast<char*>(m);
        std::memset(base_, 'a', 2 * page_);
        ASSERT_EQ(::mprotect(readOnly(), page_, PROT_READ), 0);
        ASSERT_EQ(::mprotect(noAccess(), page_, PROT_NONE), 0);
    }
    void TearDown() override { ::munmap(base_, 3 * page_); }

    char* readWrite() const { return base_; }
    char* readOnly() const { return base_ + page_; }
    char* noAccess() const { return base_ + 2 * page_; }

    size_t page_ = 0;
    char* base_ = nullptr;
};

TEST_F(ProtectedPages, ReadAndWriteProbes) {
    struct Case { const char* what; char* p; size_t n; BOOL badRead; BOOL badWrite; };
    const Case cases[] = {
        {"read-write page", readWrite(), page_, FALSE, FALSE},
        {"read-only page", readOnly(), 16, FALSE, TRUE},
        {"last writable byte", readOnly() - 1, 1, FALSE, FALSE},
        {"write running into read-only", readOnly() - 4, 8, FALSE, TRUE},
        {"no-access page", noAccess(), 1, TRUE, TRUE},
        {"read running into no-access", noAccess() - 2, 3, TRUE, TRUE},
        {"two readable pages", readWrite(), 2 * page_, FALSE, TRUE},
        {"zero bytes of no-access", noAccess(), 0, FALSE, FALSE},
        {"zero bytes at null", nullptr, 0, FALSE, FALSE},
        {"null", nullptr, 1, TRUE, TRUE},
        {"wrapping range", readWrite(), SIZE_MAX, TRUE, TRUE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsBadReadPtr(c.p, c.n), c.badRead) << c.what;
        EXPECT_EQ(IsBadWritePtr(c.p, c.n), c.badWrite) << c.what;
    }
    // The write probe leaves the memory as it was.
    for (size_t i = 0; i < 2 * page_; ++i) ASSERT_EQ(base_[i], 'a') << i;
}

TEST_F(ProtectedPages, StringProbes) {
    char* nearEnd = noAccess() - 5;
    std::memcpy(readWrite(), "abc", 4);
    struct Case { const char* what; const char* p; size_t max; BOOL bad; };
    const Case cases[] = {
        {"terminated", readWrite(), SIZE_MAX, FALSE},
        {"runs into no-access", nearEnd, SIZE_MAX, TRUE},
        {"stops before no-access", nearEnd, 5, FALSE},
        {"one byte too far", nearEnd, 6, TRUE},
        {"no-access with zero length", noAccess(), 0, FALSE},
        {"no-access", noAccess(), 1, TRUE},
        {"null", nullptr, 4, TRUE},
    };
    for (const auto& c : cases) EXPECT_EQ(IsBadStringPtrA(c.p, c.max), c.bad) << c.what;
    ASSERT_EQ(::mprotect(readOnly(), page_, PROT_READ | PROT_WRITE), 0);
    nearEnd[4] = '\0';
    EXPECT_EQ(IsBadStringPtrA(nearEnd, SIZE_MAX), FALSE);
}

TEST(PointerChecks, OrdinaryObjects) {
    int onStack = 1;
    const char* literal = "read-only text";
    EXPECT_FALSE(IsBadReadPtr(&onStack, sizeof onStack));
    EXPECT_FALSE(IsBadWritePtr(&onStack, sizeof onStack));
    EXPECT_FALSE(IsBadReadPtr(literal, 5));
    EXPECT_TRUE(IsBadWritePtr(const_cast<char*>(literal), 5));
    EXPECT_FALSE(IsBadStringPtrA(literal, SIZE_MAX));
    EXPECT_EQ(onStack, 1);
}

}  // namespace
