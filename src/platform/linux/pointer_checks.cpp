#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/native_host.h"
#include "platform/platform.h"

// The checks consult the process's own mapping table instead of touching the memory, so a
// probe never faults and never writes.
namespace {

enum class Access { Read, Write };

// The table is asked a mapping at a time where the system can: writing the whole of it out as
// text costs some ten times as much, and an import probes the host's text a few dozen times.
// The layout is the system's (linux/fs.h, from 6.11), which older headers lack.
struct MapsQuery {
    uint64_t size;
    uint64_t queryFlags;
    uint64_t queryAddress;
    uint64_t start;
    uint64_t end;
    uint64_t flags;
    uint64_t pageSize;
    uint64_t offset;
    uint64_t inode;
    uint32_t deviceMajor;
    uint32_t deviceMinor;
    uint32_t nameSize;
    uint32_t buildIdSize;
    uint64_t nameAddress;
    uint64_t buildIdAddress;
};
constexpr unsigned long kMapsQuery = _IOWR('f', 17, MapsQuery);
constexpr uint64_t kMappingReadable = 0x01;
constexpr uint64_t kMappingWritable = 0x02;

std::atomic<bool> gQueryKnown{true};  // cleared once the system turns the query down as unknown
std::atomic<bool> gTextOnly{false};

// How far memory with `access` reaches from `start` up to `limit`, asked of the system a
// mapping at a time; false when it cannot be asked, and the text is to be read instead.
bool queriedReach(uintptr_t start, uintptr_t limit, Access access, uintptr_t& reach) {
    if (gTextOnly.load(std::memory_order_relaxed) || !gQueryKnown.load(std::memory_order_relaxed)) return false;
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const uint64_t needed = access == Access::Read ? kMappingReadable : kMappingWritable;
    bool answered = true;
    reach = start;
    while (reach < limit) {
        MapsQuery query{};
        query.size = sizeof query;
        query.queryAddress = reach;
        if (::ioctl(fd, kMapsQuery, &query) != 0) {
            if (errno == EINTR) continue;
            if (errno == ENOENT) break;  // no mapping holds `reach`: a hole
            if (errno == ENOTTY) gQueryKnown.store(false, std::memory_order_relaxed);
            answered = false;
            break;
        }
        if ((query.flags & needed) == 0 || query.end <= reach) break;
        reach = static_cast<uintptr_t>(query.end);
    }
    ::close(fd);
    return answered;
}

std::string readMaps() {
    std::string text;
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

uintptr_t parseHex(const std::string& s, size_t& at) {
    uintptr_t v = 0;
    for (; at < s.size(); ++at) {
        const char c = s[at];
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else break;
        v = (v << 4) | d;
    }
    return v;
}

// How far memory with `access` reaches without a gap from `start`, looking no further than
// `limit`: the answer is `start` when the byte at `start` itself is not accessible.
uintptr_t accessibleUpTo(uintptr_t start, uintptr_t limit, Access access) {
    uintptr_t reach = start;
    if (queriedReach(start, limit, access, reach)) return reach < limit ? reach : limit;
    const std::string maps = readMaps();
    reach = start;
    size_t at = 0;
    while (at < maps.size() && reach < limit) {
        const uintptr_t lo = parseHex(maps, at);
        ++at;  // '-'
        const uintptr_t hi = parseHex(maps, at);
        ++at;  // ' '
        const bool readable = at < maps.size() && maps[at] == 'r';
        const bool writable = at + 1 < maps.size() && maps[at + 1] == 'w';
        const size_t eol = maps.find('\n', at);
        at = eol == std::string::npos ? maps.size() : eol + 1;
        if (hi <= reach) continue;
        if (lo > reach) break;  // a hole before the next mapping
        if (!(access == Access::Read ? readable : writable)) break;
        reach = hi;
    }
    return reach < limit ? reach : limit;
}

bool isBadRange(const void* p, UINT_PTR bytes, Access access) {
    if (bytes == 0) return false;
    const auto start = reinterpret_cast<uintptr_t>(p);
    if (p == nullptr || start + bytes < start) return true;
    return accessibleUpTo(start, start + bytes, access) < start + bytes;
}

}  // namespace

namespace cssfilter::platform {

void readMappingTableAsText(bool textOnly) { gTextOnly.store(textOnly); }

bool mappingTableQueried() {
    uintptr_t reach = 0;
    int probe = 0;
    const auto at = reinterpret_cast<uintptr_t>(&probe);
    return !gTextOnly.load() && queriedReach(at, at + 1, Access::Read, reach) && reach == at + 1;
}

}  // namespace cssfilter::platform

BOOL IsBadReadPtr(const void* p, UINT_PTR bytes) { return isBadRange(p, bytes, Access::Read) ? TRUE : FALSE; }

BOOL IsBadWritePtr(void* p, UINT_PTR bytes) { return isBadRange(p, bytes, Access::Write) ? TRUE : FALSE; }

BOOL IsBadStringPtrA(LPCSTR p, UINT_PTR maxChars) {
    if (maxChars == 0) return FALSE;
    if (p == nullptr) return TRUE;
    const auto start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t limit = start + maxChars < start ? UINTPTR_MAX : start + maxChars;
    uintptr_t readable = start;
    uintptr_t at = start;
    while (at < limit) {
        if (at == readable) {
            readable = accessibleUpTo(at, limit, Access::Read);
            if (readable == at) return TRUE;
        }
        if (*reinterpret_cast<const char*>(at) == '\0') return FALSE;
        ++at;
    }
    return FALSE;
}
