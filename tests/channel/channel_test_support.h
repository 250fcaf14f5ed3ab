#pragma once
// Shared pieces of the native channel and call-frame tests: host blocks, temporary output files, the
// failure code of a channel call, and the host pointers each case passes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../hostformat/guarded_memory.h"
#include "../support/style_block_builder.h"
#include "channel/errors.h"
#include "platform/native_host.h"

namespace cssfilter::test {

using Bytes = std::vector<uint8_t>;
using test::putU16;
using test::putU32;

// The code a piece of channel work fails with, 0 when it succeeds.
inline int codeOf(const std::function<void()>& work) {
    try {
        work();
        return 0;
    } catch (const FilterError& e) {
        return e.code;
    }
}

// Disarms faults on entry and exit, so a case never leaks its fault into the next.
struct FaultScope {
    FaultScope() { platform::resetFaults(); }
    ~FaultScope() { platform::resetFaults(); }
};

// True when no lock is held on `h` (a lock and an unlock leave the count at zero).
inline bool isUnlocked(HGLOBAL h) {
    if (GlobalLock(h) == nullptr) return false;
    return GlobalUnlock(h) == FALSE;
}

// A temporary file holding `content`, its position set to `position`, with a handle on it.
class TempFile {
public:
    TempFile(const std::string& content, off_t position, bool readOnly = false) {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir != nullptr ? dir : "/tmp") + "/cssfilter_channel_XXXXXX";
        fd_ = mkstemp(path_.data());
        if (!content.empty() && ::write(fd_, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
            ADD_FAILURE() << "cannot prepare " << path_;
        if (readOnly) {
            ::close(fd_);
            fd_ = ::open(path_.c_str(), O_RDONLY);
        }
        ::lseek(fd_, position, SEEK_SET);
        handle_ = platform::fileHandleFromFd(fd_);
    }
    ~TempFile() {
        platform::releaseFileHandle(handle_);
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    HANDLE handle() const { return handle_; }
    std::string contents() const {
        std::string out;
        const int fd = ::open(path_.c_str(), O_RDONLY);
        char chunk[4096];
        for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<size_t>(n));
        ::close(fd);
        return out;
    }
    off_t position() const { return ::lseek(fd_, 0, SEEK_CUR); }

private:
    std::string path_;
    int fd_ = -1;
    HANDLE handle_ = nullptr;
};

// Where a host pointer argument points.
enum class Place { Valid, Null, ReadOnly, NoAccess, HalfBeforeGuard };

// Host memory for one pointer argument, pre-filled with a sentinel so that any write shows.
class HostSlot {
public:
    static constexpr uint8_t kSentinel = 0xCD;
    explicit HostSlot(Place place)
        : place_(place), page_(place == Place::ReadOnly ? Access::ReadOnly : place == Place::NoAccess ? Access::None
                                                                                                      : Access::ReadWrite,
                               kSentinel),
          guarded_(4) {
        std::memset(guarded_.data(), kSentinel, guarded_.size());
    }
    void* get() const {
        switch (place_) {
            case Place::Valid: return page_.data();
            case Place::Null: return nullptr;
            case Place::ReadOnly:
            case Place::NoAccess: return page_.data();
            case Place::HalfBeforeGuard: return guarded_.data() + 2;
        }
        return nullptr;
    }
    // True when no byte of the slot was written (a no-access page cannot have been).
    bool untouched() const {
        if (place_ == Place::NoAccess || place_ == Place::Null) return true;
        const uint8_t* p = place_ == Place::HalfBeforeGuard ? guarded_.data() : page_.data();
        const size_t n = place_ == Place::HalfBeforeGuard ? guarded_.size() : sizeof(void*);
        for (size_t i = 0; i < n; ++i)
            if (p[i] != kSentinel) return false;
        return true;
    }
    template <typename T>
    T value() const {
        T v;
        std::memcpy(&v, page_.data(), sizeof v);
        return v;
    }

private:
    Place place_;
    ProtectedPage page_;
    GuardedBytes guarded_;
};

// An accepted StyleBlock whose style section holds no styles.
inline Bytes emptyStyleBlock(uint16_t version = 1000) {
    return test::StyleBlockBuilder().version(version).sectionLength(48).bytes();
}

}  // namespace cssfilter::test
