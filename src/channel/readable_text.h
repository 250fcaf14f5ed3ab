#pragma once
// How far the host's text can be read: its NUL-terminated 8-bit form, or its UTF-16 form up to
// the first zero unit, found with pointer checks that never read past a readable page.
#include <cstddef>

namespace cssfilter {

// Units before the first zero unit (the byte-order mark counted), or -1 when unreadable memory
// or the int range of the conversion calls comes first. Units are read byte-wise: the host's
// text need not be aligned.
long readableUnitCount(const unsigned char* text);

// Whether the 8-bit text can be read up to its NUL, as IsBadStringPtrA tells; `length` is then
// the bytes before the NUL.
bool isReadableString(const char* text, size_t& length);

}  // namespace cssfilter
