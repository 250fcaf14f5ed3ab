#pragma once
// Byte classes of the filter's 8-bit texts. Bytes 0x80..0xFF belong to no class,
// so a letter of the system code page is never taken for punctuation or space.

namespace cssfilter {

constexpr bool isSpaceByte(unsigned char c) { return c == 0x20 || (c >= 0x09 && c <= 0x0D); }
constexpr bool isControlByte(unsigned char c) { return c <= 0x1F || c == 0x7F; }
constexpr bool isDigitByte(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool isLetterByte(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool isAlnumByte(unsigned char c) { return isDigitByte(c) || isLetterByte(c); }
constexpr bool isHexDigitByte(unsigned char c) {
    return isDigitByte(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
constexpr unsigned char lowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }
constexpr unsigned char upperAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

}  // namespace cssfilter
