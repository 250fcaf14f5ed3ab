/*
 * Carries out Win32 file calls on POSIX descriptors. Each descriptor is wrapped in a heap object
 * whose address serves as the HANDLE, and a mutex-guarded set records which addresses are live.
 * WriteFile and SetEndOfFile look a handle up there before touching its descriptor, which
 * releasing the handle does not close.
 */
#include <cerrno>
#include <mutex>
#include <new>
#include <unordered_set>

#include <sys/types.h>
#include <unistd.h>

#include "faults_internal.h"
#include "platform/native_host.h"

namespace {

using cssfilter::platform::FaultPoint;
using cssfilter::platform::detail::countCall;
using cssfilter::platform::detail::FaultKind;

struct FileHandle {
    int fd;
};

// Handles made by fileHandleFromFd and not yet released; anything else is no file.
struct Registry {
    std::mutex mutex;
    std::unordered_set<const void*> live;
};

Registry& registry() {
    static Registry r;
    return r;
}

// The descriptor behind `file`, or -1 when it is no live handle.
int descriptorOf(HANDLE file) {
    if (file == nullptr || file == INVALID_HANDLE_VALUE) return -1;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    // Only the address is compared, so a pointer not in the set is refused without being
    // dereferenced.
    if (r.live.find(file) == r.live.end()) return -1;
    return static_cast<const FileHandle*>(file)->fd;
}

bool writeAll(int fd, const unsigned char* data, size_t bytes, size_t& done) {
    done = 0;
    while (done < bytes) {
        // A write may take fewer bytes than asked: if 4 of 10 go out, the next pass asks for 6
        // from offset 4.
        const ssize_t n = ::write(fd, data + done, bytes - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // No progress counts as failure, since retrying might never end.
        if (n == 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

BOOL WriteFile(HANDLE file, LPCVOID data, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped) {
    // Counted before the arguments are checked, so a refused call also uses up a count.
    const FaultKind fault = countCall(FaultPoint::WriteFile);
    if (written != nullptr) *written = 0;
    const int fd = descriptorOf(file);
    if (fd < 0 || overlapped != nullptr || (data == nullptr && bytes > 0)) return FALSE;
    if (fault == FaultKind::Fail) return FALSE;
    size_t ask = bytes;
    // Asked for 10 bytes, this writes and reports 9, and the call can still return TRUE.
    if (fault == FaultKind::ShortWrite && ask > 0) --ask;
    size_t done = 0;
    const bool ok = writeAll(fd, static_cast<const unsigned char*>(data), ask, done);
    // Set on failure too, so the caller learns how much went out before the error.
    if (written != nullptr) *written = static_cast<DWORD>(done);
    return ok ? TRUE : FALSE;
}

BOOL SetEndOfFile(HANDLE file) {
    const int fd = descriptorOf(file);
    if (fd < 0) return FALSE;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) return FALSE;
    return ::ftruncate(fd, at) == 0 ? TRUE : FALSE;
}

namespace cssfilter::platform {

HANDLE fileHandleFromFd(int fd) {
    if (fd < 0) return nullptr;
    auto* handle = new (std::nothrow) FileHandle{fd};
    if (handle == nullptr) return nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    r.live.insert(handle);
    return handle;
}

void releaseFileHandle(HANDLE file) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    // A second release finds nothing to erase, so the object is deleted once.
    if (file == nullptr || r.live.erase(file) == 0) return;
    delete static_cast<FileHandle*>(file);
}

}  // namespace cssfilter::platform
