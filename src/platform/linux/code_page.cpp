#include <array>

#include "platform/platform.h"

namespace {

// Windows-1252 bytes 0x80..0x9F; the five the code page leaves undefined map to the C1
// control of the same value, as Windows maps them.
constexpr std::array<char16_t, 32> kHighRow = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t byteToUnit(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F) return kHighRow[b - 0x80];
    return b;
}

// False when the code page has no byte for `u`.
bool unitToByte(char16_t u, unsigned char& out) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
        out = static_cast<unsigned char>(u);
        return true;
    }
    for (size_t i = 0; i < kHighRow.size(); ++i) {
        if (kHighRow[i] == u) {
            out = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcBytes, LPWSTR dest, int destUnits) {
    if (codePage != CP_ACP || flags != 0 || src == nullptr || srcBytes == 0 || srcBytes < -1 || destUnits < 0 ||
        (destUnits > 0 && dest == nullptr)) {
        return 0;
    }
    size_t count = 0;
    if (srcBytes == -1) {
        while (src[count] != '\0') ++count;
        ++count;  // the terminating NUL is converted too
    } else {
        count = static_cast<size_t>(srcBytes);
    }
    if (count > 0x7FFFFFFF) return 0;
    if (destUnits == 0) return static_cast<int>(count);
    if (count > static_cast<size_t>(destUnits)) return 0;
    for (size_t i = 0; i < count; ++i) dest[i] = byteToUnit(static_cast<unsigned char>(src[i]));
    return static_cast<int>(count);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcUnits, LPSTR dest, int destBytes,
                        LPCSTR defaultChar, LPBOOL usedDefault) {
    if (codePage != CP_ACP || flags != 0 || src == nullptr || srcUnits == 0 || srcUnits < -1 || destBytes < 0 ||
        (destBytes > 0 && dest == nullptr)) {
        return 0;
    }
    size_t count = 0;
    if (srcUnits == -1) {
        while (src[count] != 0) ++count;
        ++count;
    } else {
        count = static_cast<size_t>(srcUnits);
    }
    if (count > 0x7FFFFFFF) return 0;
    const auto fallback = static_cast<unsigned char>(defaultChar != nullptr ? defaultChar[0] : '?');
    bool defaulted = false;
    if (destBytes > 0 && count > static_cast<size_t>(destBytes)) return 0;
    for (size_t i = 0; i < count; ++i) {
        unsigned char b = 0;
        // One byte per unit: each half of a surrogate pair has no byte of its own.
        if (!unitToByte(src[i], b)) {
            b = fallback;
            defaulted = true;
        }
        if (destBytes > 0) dest[i] = static_cast<char>(b);
    }
    if (usedDefault != nullptr) *usedDefault = defaulted ? TRUE : FALSE;
    return static_cast<int>(count);
}
