/*
 * Checks writing and truncating through handles made from POSIX descriptors. A test makes a
 * TempFile, wraps a descriptor with fileHandleFromFd, calls WriteFile and SetEndOfFile at the
 * descriptor's current offset, and reads the bytes back through content(). The handle only borrows
 * the descriptor, so releaseFileHandle ends the handle and the test still closes the descriptor.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/native_host.h"

namespace cssfilter::platform {
namespace {

// A temporary file holding `content`, removed again at the end of the test.
class TempFile {
public:
    // EXPECT is used because ASSERT macros return from the function, which a constructor does not
    // allow.
    explicit TempFile(const std::string& content) {
        fd_ = ::mkstemp(path_);
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::write(fd_, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    }
    ~TempFile() {
        ::close(fd_);
        ::unlink(path_);
    }
    int fd() const { return fd_; }
    const char* path() const { return path_; }
    std::string content() const {
        std::string s;
        char buf[256];
        ssize_t n;
        off_t at = 0;
        // pread takes its own offset and leaves the descriptor's alone, so looking at the content
        // does not move the point where SetEndOfFile cuts.
        while ((n = ::pread(fd_, buf, sizeof buf, at)) > 0) {
            s.append(buf, static_cast<size_t>(n));
            at += n;
        }
        return s;
    }

private:
    char path_[32] = "/tmp/cf_platform_XXXXXX";
    int fd_ = -1;
};

TEST(Files, WriteAtPositionThenTruncate) {
    TempFile f("0123456789");
    HANDLE h = fileHandleFromFd(f.fd());
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_NE(reinterpret_cast<intptr_t>(h), f.fd());

    ASSERT_EQ(::lseek(f.fd(), 3, SEEK_SET), 3);
    DWORD written = 99;
    EXPECT_EQ(WriteFile(h, "ab", 2, &written, nullptr), TRUE);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(f.content(), "012ab56789");
    // Two bytes written at offset 3 leave the offset at 5, so the cut keeps "012ab".
    EXPECT_EQ(SetEndOfFile(h), TRUE);
    EXPECT_EQ(f.content(), "012ab");
    EXPECT_EQ(WriteFile(h, "", 0, &written, nullptr), TRUE);
    EXPECT_EQ(written, 0u);

    releaseFileHandle(h);
    // The descriptor is still the caller's.
    EXPECT_EQ(::write(f.fd(), "!", 1), 1);
    EXPECT_EQ(f.content(), "012ab!");
    // A released handle is no file any more.
    EXPECT_EQ(WriteFile(h, "x", 1, &written, nullptr), FALSE);
    EXPECT_EQ(SetEndOfFile(h), FALSE);
}

TEST(Files, ReadOnlyDescriptorFails) {
    TempFile f("abc");
    const int ro = ::open(f.path(), O_RDONLY);
    ASSERT_GE(ro, 0);
    // Offset 1 lies inside the file, so a truncation that wrongly went through would leave "a".
    ASSERT_EQ(::lseek(ro, 1, SEEK_SET), 1);
    HANDLE h = fileHandleFromFd(ro);
    DWORD written = 7;
    EXPECT_EQ(WriteFile(h, "zz", 2, &written, nullptr), FALSE);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(SetEndOfFile(h), FALSE);
    EXPECT_EQ(f.content(), "abc");
    releaseFileHandle(h);
    ::close(ro);
}

TEST(Files, HandlesThatAreNoFileFail) {
    int local = 0;
    DWORD written = 5;
    for (HANDLE h : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, static_cast<HANDLE>(&local)}) {
        EXPECT_EQ(WriteFile(h, "x", 1, &written, nullptr), FALSE);
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(SetEndOfFile(h), FALSE);
    }
}

}  // namespace
}  // namespace cssfilter::platform
