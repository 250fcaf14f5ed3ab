#include "cli/output_file.h"

#include <cstring>
#include <vector>

#include "cli/cli.h"
#include "cli/io.h"

#ifdef _WIN32
#include <atomic>
#else
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/native_host.h"
#endif

namespace cssfilter::cli {

std::string Output::name() const { return path_.empty() ? std::string("standard output") : "'" + path_ + "'"; }

#ifdef _WIN32

namespace {

constexpr size_t kChunk = 65536;  // the most one WriteFile call is given

// The temporary file of this run, for the console handler, which runs on a thread of its own.
char gTempPath[MAX_PATH * 4];
std::atomic<bool> gTempPathSet{false};

BOOL WINAPI removeTempOnBreak(DWORD) {
    if (gTempPathSet.load()) DeleteFileA(gTempPath);
    return FALSE;  // the default handler ends the process with the usual status
}

void installBreakHandler() {
    static bool installed = false;
    if (!installed) installed = SetConsoleCtrlHandler(removeTempOnBreak, TRUE) != 0;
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

std::string uniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    return ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

// The path of the file an open handle is on, links followed; "" when the system cannot say.
std::string finalPath(HANDLE file) {
    char buffer[MAX_PATH * 4] = {};
    const DWORD n = GetFinalPathNameByHandleA(file, buffer, sizeof buffer, FILE_NAME_NORMALIZED);
    if (n == 0 || n >= sizeof buffer) return {};
    return std::string(buffer, n);
}

bool sameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION x{};
    BY_HANDLE_FILE_INFORMATION y{};
    if (!GetFileInformationByHandle(a, &x) || !GetFileInformationByHandle(b, &y)) return false;
    return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
           x.nFileIndexLow == y.nFileIndexLow;
}

bool isInput(HANDLE out, const std::string& inputPath) {
    if (inputPath.empty() || inputPath == "-") {
        const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        return GetFileType(in) == FILE_TYPE_DISK && sameFile(out, in);
    }
    const HANDLE in = CreateFileA(inputPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    const bool same = sameFile(out, in);
    CloseHandle(in);
    return same;
}

}  // namespace

Output::Output(const std::string& path, const std::string& inputPath, OutputContent content)
    : path_(path == "-" ? std::string() : path) {
    if (path_.empty()) return;
    target_ = path_;
    // A read-only file is refused as the system refuses to open it for writing, for every user.
    const DWORD attributes = GetFileAttributesA(path_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        outputFailure("cannot write " + name() + ": it is a directory");
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        outputFailure("cannot write " + name() + ": " + systemErrorText(ERROR_ACCESS_DENIED));
    }
    // Opening for writing without truncating tells what OUT is and whether the user may write it.
    const HANDLE existing = CreateFileA(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) outputFailure("cannot write " + name() + ": " + systemErrorText(error));
    } else {
        existed_ = true;
        if (GetFileType(existing) != FILE_TYPE_DISK) {
            // A device, a pipe or the console: written in place, never replaced.
            DWORD consoleMode = 0;
            if (content == OutputContent::Binary && GetConsoleMode(existing, &consoleMode)) {
                CloseHandle(existing);
                outputFailure("cannot write " + name() + ": the output is binary and it is a console");
            }
            targetHandle_ = existing;
            mode_ = Mode::InPlace;
            openSpool();
            return;
        }
        const bool same = isInput(existing, inputPath);
        const std::string followed = finalPath(existing);
        CloseHandle(existing);
        if (same) outputFailure(name() + " is the input file itself: give another OUT");
        if (!followed.empty()) target_ = followed;
    }
    installBreakHandler();
    for (int attempt = 0; attempt < 100 && file_ == INVALID_HANDLE_VALUE; ++attempt) {
        tempPath_ = target_ + uniqueSuffix();
        if (tempPath_.size() >= sizeof gTempPath) break;
        std::memcpy(gTempPath, tempPath_.c_str(), tempPath_.size() + 1);
        gTempPathSet.store(true);
        // Shared for deletion, so that the console handler can remove it while it is open.
        file_ = CreateFileA(tempPath_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) gTempPathSet.store(false);
        if (file_ == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file_ == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        tempPath_.clear();
        outputFailure("cannot create " + name() + ": " + systemErrorText(error));
    }
    mode_ = Mode::Replace;
}

Output::~Output() {
    releaseHostFileHandle();
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    if (targetHandle_ != INVALID_HANDLE_VALUE) CloseHandle(targetHandle_);
    if (!committed_ && !tempPath_.empty()) {
        DeleteFileA(tempPath_.c_str());
        gTempPathSet.store(false);
    }
}

void Output::write(const void* data, size_t size) {
    HANDLE target = mode_ == Mode::StandardOutput ? GetStdHandle(STD_OUTPUT_HANDLE) : file_;
    if (!writeAll(target, data, size)) outputFailure("cannot write " + name() + ": " + systemErrorText(GetLastError()));
}

void Output::openSpool() {
    char directory[MAX_PATH + 1] = {};
    char spool[MAX_PATH + 1] = {};
    if (GetTempPathA(sizeof directory, directory) == 0 || GetTempFileNameA(directory, "cf", 0, spool) == 0) {
        outputFailure("cannot create a temporary file: " + systemErrorText(GetLastError()));
    }
    file_ = CreateFileA(spool, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        DeleteFileA(spool);
        outputFailure("cannot create a temporary file: " + systemErrorText(error));
    }
    spooled_ = true;
}

HANDLE Output::hostFileHandle() {
    if (hostHandle_) return hostHandle_;
    if (mode_ != Mode::StandardOutput) return hostHandle_ = file_;
    // The filter's first step on the handle is SetEndOfFile; where that fails (a pipe, a
    // console, a handle without the right access), the text goes through a spool file.
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (GetFileType(out) == FILE_TYPE_DISK && SetEndOfFile(out)) return hostHandle_ = out;
    openSpool();
    return hostHandle_ = file_;
}

void Output::releaseHostFileHandle() { hostHandle_ = nullptr; }

void Output::copySpoolToTarget() {
    if (SetFilePointer(file_, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        outputFailure("cannot read the temporary file: " + systemErrorText(GetLastError()));
    }
    const std::vector<uint8_t> text = readAll(file_, "the temporary file");
    const HANDLE target = mode_ == Mode::InPlace ? targetHandle_ : GetStdHandle(STD_OUTPUT_HANDLE);
    if (!writeAll(target, text.data(), text.size())) {
        outputFailure("cannot write " + name() + ": " + systemErrorText(GetLastError()));
    }
}

void Output::commit() {
    releaseHostFileHandle();
    if (mode_ != Mode::Replace) {
        if (spooled_) copySpoolToTarget();
        committed_ = true;
        return;
    }
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    // ReplaceFile keeps the replaced file's attributes and security; a new OUT is only moved.
    const bool replaced =
        existed_ && ReplaceFileA(target_.c_str(), tempPath_.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                 nullptr);
    if (!replaced && !MoveFileExA(tempPath_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        outputFailure("cannot write " + name() + ": " + systemErrorText(GetLastError()));
    }
    gTempPathSet.store(false);
    committed_ = true;
}

#else  // POSIX

namespace {

// The temporary file of this run, for the signal handlers: a fixed buffer, as a handler may
// not allocate.
char gTempPath[PATH_MAX + 16];
volatile sig_atomic_t gTempPathSet = 0;
// SIGXFSZ too: a file-size limit ends the run inside the write or the reservation that passes it.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

extern "C" void removeTempAndDie(int signal) {
    removeTemporaryFileInSignal();
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered on return, with the default action: the usual status
}

void installCleanupHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (const int sig : kCleanupSignals) {
        struct sigaction current {};
        if (::sigaction(sig, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;  // as under nohup
        struct sigaction action {};
        action.sa_handler = removeTempAndDie;
        sigemptyset(&action.sa_mask);
        for (const int other : kCleanupSignals) sigaddset(&action.sa_mask, other);
        ::sigaction(sig, &action, nullptr);
    }
}

}  // namespace

void removeTemporaryFileInSignal() noexcept {
    if (gTempPathSet) ::unlink(gTempPath);
}

namespace {

// Holds the cleanup signals while a temporary file and its registration change together.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (const int sig : kCleanupSignals) sigaddset(&set, sig);
        ::sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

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

// `path` with every symbolic link along its last component followed, so that the link stays
// and the file it names (existing or not) is the one replaced.
std::string followLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::vector<char> buffer(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0 || static_cast<size_t>(n) >= buffer.size()) return path;
        std::string link(buffer.data(), static_cast<size_t>(n));
        const size_t slash = path.rfind('/');
        path = (link.starts_with('/') || slash == std::string::npos) ? link : path.substr(0, slash + 1) + link;
    }
    errno = ELOOP;
    return {};
}

bool isInput(const struct stat& out, const std::string& inputPath) {
    struct stat in {};
    const bool known = (inputPath.empty() || inputPath == "-") ? ::fstat(STDIN_FILENO, &in) == 0
                                                                : ::stat(inputPath.c_str(), &in) == 0;
    return known && S_ISREG(in.st_mode) && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

}  // namespace

Output::Output(const std::string& path, const std::string& inputPath, OutputContent content)
    : path_(path == "-" ? std::string() : path) {
    if (path_.empty()) return;
    target_ = followLinks(path_);
    if (target_.empty()) outputFailure("cannot write " + name() + ": " + systemErrorText(errno));
    struct stat existing {};
    existed_ = ::stat(target_.c_str(), &existing) == 0;
    if (!existed_ && errno != ENOENT) outputFailure("cannot write " + name() + ": " + systemErrorText(errno));
    if (existed_ && S_ISDIR(existing.st_mode)) outputFailure("cannot write " + name() + ": it is a directory");
    if (existed_ && isInput(existing, inputPath)) outputFailure(name() + " is the input file itself: give another OUT");

    const auto writeInPlace = [&] {
        targetFd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (targetFd_ < 0) outputFailure("cannot write " + name() + ": " + systemErrorText(errno));
        if (content == OutputContent::Binary && ::isatty(targetFd_) == 1) {
            outputFailure("cannot write " + name() + ": the output is binary and it is a terminal");
        }
        mode_ = Mode::InPlace;
        openSpool();
    };
    // A device, a FIFO or a socket is written as it is, never replaced by a file.
    if (existed_ && !S_ISREG(existing.st_mode)) {
        writeInPlace();
        return;
    }
    if (existed_) {
        // A file the user may not write stays refused, whatever its directory allows.
        const int probe = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        if (probe < 0) outputFailure("cannot write " + name() + ": " + systemErrorText(errno));
        ::close(probe);
    }

    installCleanupHandlers();
    const std::string pattern = target_ + ".tmp-XXXXXX";
    if (pattern.size() >= sizeof gTempPath) outputFailure("cannot create " + name() + ": " + systemErrorText(ENAMETOOLONG));
    int error = 0;
    {
        const SignalsHeld held;
        std::memcpy(gTempPath, pattern.c_str(), pattern.size() + 1);
        fd_ = ::mkstemp(gTempPath);
        error = errno;
        if (fd_ >= 0) {
            tempPath_ = gTempPath;
            gTempPathSet = 1;
        }
    }
    if (fd_ < 0) {
        // A writable OUT in a directory that takes no new file is written in place.
        if (existed_ && (error == EACCES || error == EPERM || error == EROFS)) {
        writeInPlace();
        return;
    }
        outputFailure("cannot create " + name() + ": " + systemErrorText(error));
    }
    mode_ = Mode::Replace;
    if (!existed_) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
        return;
    }
    // The owner first: changing it clears the set-user-ID and set-group-ID bits.
    if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) &&
        ::fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
        // A replacement would change the owner: OUT is rewritten in place instead.
        ::close(fd_);
        fd_ = -1;
        {
            const SignalsHeld held;
            ::unlink(tempPath_.c_str());
            gTempPathSet = 0;
        }
        tempPath_.clear();
        {
        writeInPlace();
        return;
    }
    }
    ::fchmod(fd_, existing.st_mode & 07777);
}

Output::~Output() {
    releaseHostFileHandle();
    if (fd_ >= 0) ::close(fd_);
    if (targetFd_ >= 0) ::close(targetFd_);
    if (!committed_ && !tempPath_.empty()) {
        const SignalsHeld held;
        ::unlink(tempPath_.c_str());
        gTempPathSet = 0;
    }
}

void Output::write(const void* data, size_t size) {
    written_ = true;
    const int fd = mode_ == Mode::StandardOutput ? STDOUT_FILENO : fd_;
    if (!writeAll(fd, data, size)) outputFailure("cannot write " + name() + ": " + systemErrorText(errno));
}

void Output::openSpool() {
    const char* directory = std::getenv("TMPDIR");
    std::string pattern = std::string(directory && *directory ? directory : "/tmp") + "/cssfilter-XXXXXX";
    const SignalsHeld held;  // named for no longer than it takes to unlink it
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) outputFailure("cannot create a temporary file: " + systemErrorText(errno));
    ::unlink(pattern.c_str());
    spooled_ = true;
}

HANDLE Output::hostFileHandle() {
    if (hostHandle_) return hostHandle_;
    int fd = fd_;
    if (mode_ == Mode::StandardOutput) {
        struct stat info {};
        if (::fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
            // An appending descriptor reports position 0 until it is written: truncating
            // there would wipe what the file already holds.
            const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
            if (flags >= 0 && (flags & O_APPEND)) ::lseek(STDOUT_FILENO, 0, SEEK_END);
            fd = STDOUT_FILENO;
        } else {
            openSpool();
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

void Output::copySpoolToTarget() {
    if (::lseek(fd_, 0, SEEK_SET) < 0) outputFailure("cannot read the temporary file: " + systemErrorText(errno));
    const std::vector<uint8_t> text = readAll(fd_, "the temporary file");
    const int target = mode_ == Mode::InPlace ? targetFd_ : STDOUT_FILENO;
    struct stat info {};
    // A regular file written in place gets the new text only, from its start.
    if (mode_ == Mode::InPlace && ::fstat(target, &info) == 0 && S_ISREG(info.st_mode) &&
        (::ftruncate(target, 0) != 0 || ::lseek(target, 0, SEEK_SET) < 0)) {
        outputFailure("cannot write " + name() + ": " + systemErrorText(errno));
    }
    if (!writeAll(target, text.data(), text.size())) outputFailure("cannot write " + name() + ": " + systemErrorText(errno));
}

void Output::commit() {
    releaseHostFileHandle();
    if (mode_ != Mode::Replace) {
        if (spooled_) copySpoolToTarget();
        if (targetFd_ >= 0) {
            const int fd = targetFd_;
            targetFd_ = -1;
            if (::close(fd) != 0) outputFailure("cannot write " + name() + ": " + systemErrorText(errno));
        }
        committed_ = true;
        return;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) outputFailure("cannot write " + name() + ": " + systemErrorText(errno));
    const SignalsHeld held;
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0) {
        outputFailure("cannot write " + name() + ": " + systemErrorText(errno));
    }
    gTempPathSet = 0;
    committed_ = true;
}

#endif

}  // namespace cssfilter::cli
