/*
 * Measures, compares and formats NUL-terminated strings, answering a null string, destination or
 * format without reading it.
 */
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

int lstrlenW(LPCWSTR s) {
    if (s == nullptr) return 0;
    int n = 0;
    while (s[n] != 0) ++n;
    return n;
}

int lstrlenA(LPCSTR s) { return s == nullptr ? 0 : static_cast<int>(std::strlen(s)); }

int lstrcmpA(LPCSTR a, LPCSTR b) {
    // Null equals null and sorts before every string, even an empty one: null against "" gives 0 -
    // 1 = -1.
    if (a == nullptr || b == nullptr) return (a == nullptr ? 0 : 1) - (b == nullptr ? 0 : 1);
    const int c = std::strcmp(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int wsprintfA(LPSTR dest, LPCSTR format, ...) {
    // wsprintf never stores more than 1024 bytes, the terminating NUL included.
    constexpr size_t kLimit = 1024;
    if (dest == nullptr || format == nullptr) return 0;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(dest, kLimit, format, args);
    va_end(args);
    if (n < 0) {
        dest[0] = '\0';
        return 0;
    }
    // vsnprintf returns the untruncated length, so 2000 becomes 1023, the characters really
    // stored.
    return n < static_cast<int>(kLimit) ? n : static_cast<int>(kLimit - 1);
}
