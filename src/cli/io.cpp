/*
 * Reads a whole input into one byte vector, and answers small questions about terminals, file
 * sizes and error codes, once for Windows and once for POSIX. readInput picks and opens the
 * source, readAll asks for its size, and readUntilEnd loops over a lambda that does one system
 * read. The size is only a hint for the buffer: the loop goes on until a read gives 0. Read errors
 * go to fileFailure, and readAll leaves the handle for its caller to close.
 */
#include "cli/io.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/cli.h"

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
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
    // Smaller buffers get no advice; from 4 MiB up, the rounded range below cannot be empty.
    if (size < (size_t{4} << 20)) return;
    // The start goes up and the end down to a page boundary, since madvise wants an aligned start
    // and the range must stay inside the buffer: 0x10010 becomes 0x11000.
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
    // Must stand between reserve and resize: resize fills with zeros and so touches the pages,
    // after which the advice comes too late.
    adviseLargeBuffer(bytes.data(), bytes.capacity());
    bytes.resize(expected);
    size_t filled = 0;
    while (filled < expected) {
        const size_t got = readSome(bytes.data() + filled, expected - filled);
        // The input ended before its stated size, so the zeros not overwritten are cut off.
        if (got == 0) {
            bytes.resize(filled);
            return bytes;
        }
        filled += got;
    }
    // With an expected size of 0 everything comes through here; otherwise one more read confirms
    // the end.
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

#ifdef _WIN32

std::string systemErrorText(DWORD error) {
    char buffer[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, buffer,
                             sizeof buffer, nullptr);
    // System messages usually end in a full stop and a line break: "Access is denied.\r\n" loses
    // three characters.
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r' || buffer[n - 1] == ' ' || buffer[n - 1] == '.')) {
        buffer[--n] = 0;
    }
    if (n == 0) return "system error " + std::to_string(error);
    return buffer;
}

std::vector<uint8_t> readAll(HANDLE file, const std::string& name) {
    size_t expected = 0;
    LARGE_INTEGER size{};
    // Only a disk file has a usable size. It counts from the file's start, so a handle already 40
    // bytes into 100 expects 100, gets 60 and is trimmed. The upper limit keeps the added slack
    // from overflowing.
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
        static_cast<unsigned long long>(size.QuadPart) < SIZE_MAX / 2) {
        expected = static_cast<size_t>(size.QuadPart);
    }
    return readUntilEnd(expected, [&](uint8_t* into, size_t room) -> size_t {
        DWORD got = 0;
        const DWORD piece = room > 0x40000000u ? 0x40000000u : static_cast<DWORD>(room);
        if (!ReadFile(file, into, piece, &got, nullptr)) {
            const DWORD error = GetLastError();
            // A pipe whose writer has closed reports an error, which here is the normal end.
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
            fileFailure("cannot read " + name + ": " + systemErrorText(error));
        }
        return got;
    });
}

std::vector<uint8_t> readInput(const std::string& path) {
    const std::string name = inputName(path);
    if (path.empty() || path == "-") return readAll(GetStdHandle(STD_INPUT_HANDLE), name);
    // Asked first, because CreateFileA on a directory would fail with a misleading access error.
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

bool stderrIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

uint64_t fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
    // A high half of 1 and a low half of 0 make 4294967296 bytes.
    return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

void clearProgressLine() { std::fputs("\r                                                                      \r", stderr); }

#else  // POSIX

std::string systemErrorText(int error) { return std::strerror(error); }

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
            // A signal interrupted the read before it took a byte; it is tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fileFailure("cannot read " + name + ": " + systemErrorText(errno));
            return static_cast<size_t>(n);
        }
    });
}

OpenInput::OpenInput(const std::string& path, const std::string& name)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) fileFailure("cannot read " + name + ": " + systemErrorText(errno));
    struct stat info {};
    // Opening a directory read-only succeeds, so it has to be caught here. The destructor does not
    // run for an unfinished constructor, hence the close by hand.
    if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd_);
        fileFailure("cannot read " + name + ": it is a directory");
    }
}

OpenInput::~OpenInput() { ::close(fd_); }

std::vector<uint8_t> readInput(const std::string& path) {
    const std::string name = inputName(path);
    // Standard input stays open; only a named file goes through OpenInput and is closed.
    if (path.empty() || path == "-") return readAll(STDIN_FILENO, name);
    const OpenInput input(path, name);
    return readAll(input.fd(), name);
}

bool stdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

uint64_t fileSize(const std::string& path) {
    struct stat info {};
    // Links are followed, and what is not a regular file counts as 0.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return static_cast<uint64_t>(info.st_size);
}

void clearProgressLine() { std::fputs("\r\033[K", stderr); }

#endif

}  // namespace cssfilter::cli
