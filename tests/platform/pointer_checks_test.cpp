/*
 * Checks the probes that tell whether a range of memory can be read, written or scanned as a
 * string. The fixture lays out pages of known protection and the tests place ranges on, before and
 * across their borders. A last test runs the same probes with the mapping table queried and with
 * it read as text, switching by readMappingTableAsText, and requires equal answers before checking
 * a few against the known layout.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/native_host.h"
#include "platform/platform.h"

namespace {

using cssfilter::platform::mappingTableQueried;
using cssfilter::platform::readMappingTableAsText;

// Three pages: read-write, read-only, no access.
class ProtectedPages : public ::testing::Test {
protected:
    void SetUp() override {
        page_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        void* m = ::mmap(nullptr, 3 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(m, MAP_FAILED);
        base_ = static_cast<char*>(m);
        // The fill has to come before the protection changes, since writing to the second page
        // afterwards would fault. It leaves no NUL in either page.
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
    // A range is bad if any byte of it is. The 8 bytes from readOnly() - 4 put four in each page,
    // so they can be read but not written. A length of zero touches nothing and passes even at
    // null, while SIZE_MAX from a real address wraps round and must fail.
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
    // Five readable bytes without a NUL remain here, so a limit of 5 ends exactly at the border
    // and a limit of 6 needs the first byte of the no-access page.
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
    // The page is made writable so that a NUL can go into its last byte; an unlimited scan then
    // ends just before the no-access page.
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
    // Literals live in a read-only mapping, so reading passes and writing must not.
    EXPECT_TRUE(IsBadWritePtr(const_cast<char*>(literal), 5));
    EXPECT_FALSE(IsBadStringPtrA(literal, SIZE_MAX));
    EXPECT_EQ(onStack, 1);
}

// The mapping table asked a mapping at a time and read as text must give every probe the same
// answer: over a stretch of pages with a hole, a read-only, a no-access and a file-backed page,
// and anonymous pages joined to a file's as a mapped input is, from every start about each
// page's edges, for lengths that stop short of, at and past them.
TEST(PointerChecks, TheQueriedTableAndItsTextAgree) {
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    constexpr size_t kPages = 8;
    void* m = ::mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(m, MAP_FAILED);
    char* base = static_cast<char*>(m);
    std::memset(base, 'a', kPages * page);
    base[kPages * page - 1] = '\0';
    // The finished layout by page is: 0 read-write, 1 read-only, 2 read-write, 3 a hole, 4 no
    // access, 5 file read-only, 6 file read-write, 7 anonymous read-write.
    ASSERT_EQ(::mprotect(base + 1 * page, page, PROT_READ), 0);
    ASSERT_EQ(::munmap(base + 3 * page, page), 0);
    ASSERT_EQ(::mprotect(base + 4 * page, page, PROT_NONE), 0);
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/cssfilter-maps-XXXXXX";
    const int fd = ::mkstemp(path.data());
    ASSERT_GE(fd, 0);
    ::unlink(path.c_str());
    // Reading a mapped page that lies past the end of its file raises SIGBUS, so the file gets its
    // two pages first. They read as zeros, so a string probe starting in page 5 or 6 ends at its
    // first byte.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(2 * page)), 0);
    // Pages 5 and 6 the file's, read only and read-write; page 7 stays anonymous.
    ASSERT_NE(::mmap(base + 5 * page, page, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0), MAP_FAILED);
    // MAP_FIXED replaces the anonymous page in place, which keeps the file's pages next to page 7.
    // The mappings stay valid after the descriptor is closed.
    ASSERT_NE(::mmap(base + 6 * page, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd,
                     static_cast<off_t>(page)),
              MAP_FAILED);
    ::close(fd);

    struct Answers {
        BOOL read, write, string;
        bool operator==(const Answers&) const = default;
    };
    const auto probe = [](char* p, size_t n) {
        return Answers{IsBadReadPtr(p, n), IsBadWritePtr(p, n), IsBadStringPtrA(p, n)};
    };
    std::vector<char*> starts;
    for (size_t i = 0; i < kPages; ++i) {
        // The first, second and last byte of each page. From the last byte of page 0, a length of
        // 2 already reaches into page 1.
        for (const size_t off : {size_t{0}, size_t{1}, page - 1}) starts.push_back(base + i * page + off);
    }
    const size_t lengths[] = {1, 2, page - 1, page, page + 1, 2 * page, 3 * page + 7, kPages * page};
    size_t differing = 0;
    for (char* start : starts) {
        for (const size_t n : lengths) {
            // Memory past the eighth page is not the test's own, so no answer is expected there. A
            // range ending exactly at the limit is kept, such as page - 1 bytes from offset 1 of
            // page 7.
            if (start + n > base + kPages * page) continue;
            readMappingTableAsText(true);
            const Answers text = probe(start, n);
            // This is also the setting left behind when the loops end, so the fixed checks below
            // run with it.
            readMappingTableAsText(false);
            const Answers queried = probe(start, n);
            if (!(text == queried)) ++differing;
            EXPECT_TRUE(text == queried) << "at page offset " << (start - base) << ", " << n << " bytes";
        }
    }
    EXPECT_EQ(differing, 0u);
    // When the table cannot be queried, both passes read the text and their agreement says nothing
    // about the query, so the report records which case ran.
    RecordProperty("queried", mappingTableQueried() ? "yes" : "no (the text both ways)");
    // The table says what it should: a read across the hole fails, one inside a file page holds.
    EXPECT_TRUE(IsBadReadPtr(base + 2 * page, 2 * page));
    // Readable ranges may span several mappings: this one covers both file pages and the anonymous
    // page after them.
    EXPECT_FALSE(IsBadReadPtr(base + 5 * page, 3 * page));
    EXPECT_TRUE(IsBadWritePtr(base + 5 * page, 1));
    EXPECT_FALSE(IsBadWritePtr(base + 6 * page, 2 * page));
    ::munmap(base, 3 * page);
    ::munmap(base + 4 * page, (kPages - 4) * page);
}

}  // namespace

