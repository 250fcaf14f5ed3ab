#pragma once
// Moving, filling and comparing runs of bytes, sixteen at a time where SSE2 is there, touching
// no byte outside the runs named. The DLL takes these as its C runtime's memcpy, memmove,
// memset and memcmp: the system's go through an import thunk and a dispatch to byte loops on
// the short runs that strings, records and the model copy and compare millions of times.
#include <cstddef>

namespace cssfilter {

// memmove: the `n` bytes at `from` to `to`, which is returned; the two runs may overlap.
void* moveBytes(void* to, const void* from, size_t n);

// memset: `n` bytes at `to` set to `value`; returns `to`.
void* fillBytes(void* to, unsigned char value, size_t n);

// memcmp: below, at or above zero as the first byte that differs (as unsigned) is below or above
// in `a`, or zero when the `n` bytes are the same.
int compareBytes(const void* a, const void* b, size_t n);

}  // namespace cssfilter
