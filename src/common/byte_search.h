#pragma once
// Finding and counting one byte value in long texts, and comparing two runs of bytes, sixteen
// bytes at a time where SSE2 is there. Both builds run this same code: the Win32 C runtime's
// memchr and memcmp go byte by byte.
#include <cstddef>
#include <string_view>

namespace cssfilter {

// The position of the first `c` at or after `from`, or npos.
size_t findByte(std::string_view text, size_t from, char c);

// The position of the first byte from 0x80 up at or after `from`, or npos.
size_t findHighByte(std::string_view text, size_t from);

// How many bytes of `text` are `c`.
size_t countByte(std::string_view text, char c);

// Whether the `size` bytes at `a` and at `b` are the same.
bool sameBytes(const char* a, const char* b, size_t size);

}  // namespace cssfilter
