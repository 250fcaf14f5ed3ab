// The DLL's memcpy, memmove, memset and memcmp: ours, linked in ahead of the system runtime's,
// whose versions go through an import thunk and byte loops on the short runs the filter
// moves and compares most.
#include <cstddef>
#include <cstring>

#include "common/memory_ops.h"

extern "C" {

void* memcpy(void* to, const void* from, size_t n) { return cssfilter::moveBytes(to, from, n); }

void* memmove(void* to, const void* from, size_t n) { return cssfilter::moveBytes(to, from, n); }

void* memset(void* to, int value, size_t n) { return cssfilter::fillBytes(to, static_cast<unsigned char>(value), n); }

int memcmp(const void* a, const void* b, size_t n) { return cssfilter::compareBytes(a, b, n); }

}  // extern "C"
