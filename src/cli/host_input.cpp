#include "cli/host_input.h"

#include <algorithm>
#include <utility>

#include "cli/cli.h"
#include "cli/io.h"

#ifndef _WIN32
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cssfilter::cli {

HostInput::HostInput(std::vector<uint8_t> bytes) : read_(std::move(bytes)) {
    size_ = read_.size();
    read_.resize(size_ + kZeros, 0);
    data_ = read_.data();
}

HostInput::HostInput(HostInput&& other) noexcept
    : read_(std::move(other.read_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mappingSize_(std::exchange(other.mappingSize_, 0)) {}

HostInput::HostInput(void* mapping, size_t mappingSize, size_t size)
    : data_(static_cast<const uint8_t*>(mapping)), size_(size), mapping_(mapping), mappingSize_(mappingSize) {}

#ifdef _WIN32

HostInput::~HostInput() = default;

void HostInput::releaseCachedPages() const {}

HostInput readHostInput(const std::string& path) { return HostInput(readInput(path)); }

#else  // POSIX

namespace {

// The mapped input's pages, for the handler of SIGBUS: an access to a page the file no longer
// has (it was cut short while mapped) is a failure to read it, not a crash.
std::atomic<uintptr_t> gMappedFrom{0};
std::atomic<uintptr_t> gMappedTo{0};
// Made before the mapping: a handler may not allocate.
char gCutShortMessage[PATH_MAX + 128];
size_t gCutShortLength = 0;
struct sigaction gPreviousBusAction {};

extern "C" void inputCutShort(int, siginfo_t* info, void*) {
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    removeTemporaryFileInSignal();
    if (at >= gMappedFrom.load() && at < gMappedTo.load()) {
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, gCutShortMessage, gCutShortLength);
        ::_exit(kExitBadFile);
    }
    // Not the input's: returning repeats the access, which then meets the earlier action.
    ::sigaction(SIGBUS, &gPreviousBusAction, nullptr);
}

void watchMapping(const void* from, size_t bytes, const std::string& name) {
    const std::string message = "cssfilter: cannot read " + name + ": it was cut short while it was read\n";
    gCutShortLength = std::min(message.size(), sizeof gCutShortMessage);
    std::memcpy(gCutShortMessage, message.data(), gCutShortLength);
    gMappedFrom.store(reinterpret_cast<uintptr_t>(from));
    gMappedTo.store(reinterpret_cast<uintptr_t>(from) + bytes);
    struct sigaction action {};
    action.sa_sigaction = inputCutShort;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &gPreviousBusAction);
}

void unwatchMapping() {
    ::sigaction(SIGBUS, &gPreviousBusAction, nullptr);
    gMappedFrom.store(0);
    gMappedTo.store(0);
}

// The regular file open on `fd` mapped with kZeros zero bytes after it (the pages past its
// last one are anonymous), or nothing when it is not to be mapped as it stands.
void* mapWithZeros(int fd, size_t size, size_t& mappingSize, const std::string& name) {
    if (gMappedTo.load() != 0) return nullptr;  // one input is watched at a time: a second is read
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    mappingSize = (size + HostInput::kZeros + page - 1) / page * page;
    void* region = ::mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return nullptr;
    if (::mmap(region, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
        ::munmap(region, mappingSize);
        return nullptr;
    }
    // A file still growing is read to its end instead, as it would be without the mapping.
    char past = 0;
    ssize_t more = 0;
    do {
        more = ::pread(fd, &past, 1, static_cast<off_t>(size));
    } while (more < 0 && errno == EINTR);
    if (more != 0) {
        ::munmap(region, mappingSize);
        return nullptr;
    }
    watchMapping(region, mappingSize, name);
    // The bytes past the end in the file's last page are its own copy's: zero whatever the file gains.
    std::memset(static_cast<uint8_t*>(region) + size, 0, HostInput::kZeros);
    return region;
}

// The regular file open on `fd`, from its start, mapped as mapWithZeros maps it; nothing for
// anything else (a pipe, a device, an empty file).
void* mapRegularFile(int fd, const std::string& name, size_t& size, size_t& mappingSize) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<unsigned long long>(info.st_size) >= SIZE_MAX / 2) {
        return nullptr;
    }
    size = static_cast<size_t>(info.st_size);
    return mapWithZeros(fd, size, mappingSize, name);
}

}  // namespace

HostInput::~HostInput() {
    if (mapping_ == nullptr) return;
    unwatchMapping();
    ::munmap(mapping_, mappingSize_);
}

void HostInput::releaseCachedPages() const {
    if (mapping_ == nullptr || size_ == 0) return;
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    // Never the last page: the zeros past the file's end are this mapping's own.
    const size_t whole = (size_ - 1) / page * page;
    if (whole > 0) ::madvise(mapping_, whole, MADV_DONTNEED);
}

HostInput readHostInput(const std::string& path) {
    size_t size = 0;
    size_t mappingSize = 0;
    if (path.empty() || path == "-") {
        // Standard input redirected from a file is mapped too, when none of it was read before;
        // it is left at its end, where reading it would have left it.
        if (::lseek(STDIN_FILENO, 0, SEEK_CUR) == 0) {
            if (void* mapping = mapRegularFile(STDIN_FILENO, inputName(path), size, mappingSize)) {
                ::lseek(STDIN_FILENO, static_cast<off_t>(size), SEEK_SET);
                return HostInput(mapping, mappingSize, size);
            }
        }
        return HostInput(readInput(path));
    }
    const std::string name = inputName(path);
    const OpenInput input(path, name);
    if (void* mapping = mapRegularFile(input.fd(), name, size, mappingSize)) return HostInput(mapping, mappingSize, size);
    return HostInput(readAll(input.fd(), name));
}

#endif

}  // namespace cssfilter::cli
