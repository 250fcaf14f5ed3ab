#include "cli/io.h"

#include <algorithm>
#include <cstring>

#include "cli/cli.h"

#ifdef _WIN32
#include <atomic>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/native_host.h"
#endif

namespace cssfilter::cli {

namespace {
constexpr size_t kChunk = 65536;
// Room past the end of a file read whole, for the terminator the host's text carries.
constexpr size_t kTerminatorSlack = 4;

#if defined(__linux__) && defined(MADV_HUGEPAGE)
// A large file's buffer is filled once, in order: huge pages spare most of its page faults.
void adviseLargeBuffer(uint8_t* data, size_t size) {
    constexpr uintptr_t kPage = 4096;
    if (size < (size_t{4} << 20)) return;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kPage - 1);
    ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}
#else
void adviseLargeBuffer(uint8_t*, size_t) {}
#endif

// Reads until `readSome` gives 0. A known size is read straight into place, with room left
// for the terminator, so a large file is neither copied nor grown; what comes past it (a
// file still growing, a pipe) is appended in chunks.
template <typename ReadSome>
std::vector<uint8_t> readUntilEnd(size_t expected, ReadSome readSome) {
    std::vector<uint8_t> bytes;
    bytes.reserve(expected + kTerminatorSlack);
    adviseLargeBuffer(bytes.data(), bytes.capacity());
    bytes.resize(expected);
    size_t filled = 0;
    while (filled < expected) {
        const size_t got = readSome(bytes.data() + filled, expected - filled);
        if (got == 0) {
            bytes.resize(filled);
            return bytes;
        }
        filled += got;
    }
    uint8_t chunk[kChunk];
    for (;;) {
        const size_t got = readSome(chunk, sizeof chunk);
        if (got == 0) return bytes;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

}  // namespace

std::string inputName(const std::string& path) {
    return (path.empty() || path == "-") ? std::string("standard input") : "'" + path + "'";
}

std::string Output::name() const { return path_.empty() ? std::string("standard output") : "'" + path_ + "'"; }

#ifdef _WIN32

namespace {

std::string systemErrorText(DWORD error) {
    char buffer[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, buffer,
                             sizeof buffer, nullptr);
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r' || buffer[n - 1] == ' ' || buffer[n - 1] == '.')) {
        buffer[--n] = 0;
    }
    if (n == 0) return "system error " + std::to_string(error);
    return buffer;
}

bool writeAll(HANDLE file, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const DWORD piece = size > kChunk ? static_cast<DWORD>(kChunk) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, bytes, piece, &written, nullptr) || written == 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

std::vector<uint8_t> readAll(HANDLE file, const std::string& name) {
    size_t expected = 0;
    LARGE_INTEGER size{};
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
        static_cast<unsigned long long>(size.QuadPart) < SIZE_MAX / 2) {
        expected = static_cast<size_t>(size.QuadPart);
    }
    return readUntilEnd(expected, [&](uint8_t* into, size_t room) -> size_t {
        DWORD got = 0;
        const DWORD piece = room > 0x40000000u ? 0x40000000u : static_cast<DWORD>(room);
        if (!ReadFile(file, into, piece, &got, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
            fileFailure("cannot read " + name + ": " + systemErrorText(error));
        }
        return got;
    });
}

std::string uniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    return ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

}  // namespace

std::vector<uint8_t> readInput(const std::string& path) {
    const std::string name = inputName(path);
    if (path.empty() || path == "-") return readAll(GetStdHandle(STD_INPUT_HANDLE), name);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        fileFailure("cannot read " + name + ": it is a directory");
    }
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) fileFailure("cannot read " + name + ": " + systemErrorText(GetLastError()));
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{file};
    return readAll(file, name);
}

bool stdoutIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

Output::Output(const std::string& path) : path_(path == "-" ? std::string() : path) {
    if (path_.empty()) return;
    for (int attempt = 0; attempt < 100 && file_ == INVALID_HANDLE_VALUE; ++attempt) {
        tempPath_ = path_ + uniqueSuffix();
        file_ = CreateFileA(tempPath_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file_ == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        tempPath_.clear();
        fileFailure("cannot create " + name() + ": " + systemErrorText(error));
    }
}

Output::~Output() {
    releaseHostFileHandle();
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    if (!committed_ && !tempPath_.empty()) DeleteFileA(tempPath_.c_str());
}

void Output::write(const void* data, size_t size) {
    HANDLE target = path_.empty() ? GetStdHandle(STD_OUTPUT_HANDLE) : file_;
    if (!writeAll(target, data, size)) fileFailure("cannot write " + name() + ": " + systemErrorText(GetLastError()));
}

HANDLE Output::hostFileHandle() {
    if (hostHandle_) return hostHandle_;
    if (!path_.empty()) return hostHandle_ = file_;
    // The filter's first step on the handle is SetEndOfFile; where that fails (a pipe, a
    // console, a handle without the right access), the text goes through a spool file.
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (GetFileType(out) == FILE_TYPE_DISK && SetEndOfFile(out)) return hostHandle_ = out;
    char directory[MAX_PATH + 1] = {};
    char spool[MAX_PATH + 1] = {};
    if (GetTempPathA(sizeof directory, directory) == 0 || GetTempFileNameA(directory, "cf", 0, spool) == 0) {
        fileFailure("cannot create a temporary file: " + systemErrorText(GetLastError()));
    }
    file_ = CreateFileA(spool, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        DeleteFileA(spool);
        fileFailure("cannot create a temporary file: " + systemErrorText(error));
    }
    spooled_ = true;
    return hostHandle_ = file_;
}

void Output::releaseHostFileHandle() { hostHandle_ = nullptr; }

void Output::copySpoolToStandardOutput() {
    if (SetFilePointer(file_, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        fileFailure("cannot read the temporary file: " + systemErrorText(GetLastError()));
    }
    const std::vector<uint8_t> text = readAll(file_, "the temporary file");
    write(text.data(), text.size());
}

void Output::commit() {
    releaseHostFileHandle();
    if (path_.empty()) {
        if (spooled_) copySpoolToStandardOutput();
        committed_ = true;
        return;
    }
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    if (!MoveFileExA(tempPath_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        fileFailure("cannot write " + name() + ": " + systemErrorText(GetLastError()));
    }
    committed_ = true;
}

#else  // POSIX

namespace {

std::string systemErrorText(int error) { return std::strerror(error); }

bool writeAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::vector<uint8_t> readAll(int fd, const std::string& name) {
    size_t expected = 0;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        static_cast<unsigned long long>(info.st_size) < SIZE_MAX / 2) {
        expected = static_cast<size_t>(info.st_size);
    }
    return readUntilEnd(expected, [&](uint8_t* into, size_t room) -> size_t {
        for (;;) {
            const ssize_t n = ::read(fd, into, std::min(room, size_t{0x40000000}));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fileFailure("cannot read " + name + ": " + systemErrorText(errno));
            return static_cast<size_t>(n);
        }
    });
}

// The mode a newly created OUT gets, or the mode of the OUT being replaced.
mode_t outputMode(const std::string& path) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) return existing.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::vector<uint8_t> readInput(const std::string& path) {
    const std::string name = inputName(path);
    if (path.empty() || path == "-") return readAll(STDIN_FILENO, name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fileFailure("cannot read " + name + ": " + systemErrorText(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) fileFailure("cannot read " + name + ": it is a directory");
    return readAll(fd, name);
}

bool stdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

Output::Output(const std::string& path) : path_(path == "-" ? std::string() : path) {
    if (path_.empty()) return;
    std::string pattern = path_ + ".tmp-XXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) fileFailure("cannot create " + name() + ": " + systemErrorText(errno));
    tempPath_ = pattern;
    ::fchmod(fd_, outputMode(path_));
}

Output::~Output() {
    releaseHostFileHandle();
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
}

void Output::write(const void* data, size_t size) {
    const int fd = path_.empty() ? STDOUT_FILENO : fd_;
    if (!writeAll(fd, data, size)) fileFailure("cannot write " + name() + ": " + systemErrorText(errno));
}

HANDLE Output::hostFileHandle() {
    if (hostHandle_) return hostHandle_;
    int fd = fd_;
    if (path_.empty()) {
        struct stat info {};
        if (::fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
            // An appending descriptor reports position 0 until it is written: truncating
            // there would wipe what the file already holds.
            const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
            if (flags >= 0 && (flags & O_APPEND)) ::lseek(STDOUT_FILENO, 0, SEEK_END);
            fd = STDOUT_FILENO;
        } else {
            const char* directory = std::getenv("TMPDIR");
            std::string pattern = std::string(directory && *directory ? directory : "/tmp") + "/cssfilter-XXXXXX";
            fd_ = ::mkstemp(pattern.data());
            if (fd_ < 0) fileFailure("cannot create a temporary file: " + systemErrorText(errno));
            ::unlink(pattern.c_str());
            spooled_ = true;
            fd = fd_;
        }
    }
    hostHandle_ = platform::fileHandleFromFd(fd);
    return hostHandle_;
}

void Output::releaseHostFileHandle() {
    if (hostHandle_) platform::releaseFileHandle(hostHandle_);
    hostHandle_ = nullptr;
}

void Output::copySpoolToStandardOutput() {
    if (::lseek(fd_, 0, SEEK_SET) < 0) fileFailure("cannot read the temporary file: " + systemErrorText(errno));
    const std::vector<uint8_t> text = readAll(fd_, "the temporary file");
    write(text.data(), text.size());
}

void Output::commit() {
    releaseHostFileHandle();
    if (path_.empty()) {
        if (spooled_) copySpoolToStandardOutput();
        committed_ = true;
        return;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fileFailure("cannot write " + name() + ": " + systemErrorText(errno));
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        fileFailure("cannot write " + name() + ": " + systemErrorText(errno));
    }
    committed_ = true;
}

#endif

}  // namespace cssfilter::cli
