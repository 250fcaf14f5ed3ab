#include <cerrno>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.h"

// The checks consult the process's own mapping table instead of touching the memory, so a
// probe never faults and never writes.
namespace {

enum class Access { Read, Write };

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
    const std::string maps = readMaps();
    uintptr_t reach = start;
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
