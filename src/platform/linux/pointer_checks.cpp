#include <cstdint>
#include <cstring>

#include "platform/platform.h"

// Placeholder until the mapping probe lands: only null counts as bad.
BOOL IsBadReadPtr(const void* p, UINT_PTR bytes) { return (bytes != 0 && p == nullptr) ? TRUE : FALSE; }
BOOL IsBadWritePtr(void* p, UINT_PTR bytes) { return (bytes != 0 && p == nullptr) ? TRUE : FALSE; }
BOOL IsBadStringPtrA(LPCSTR p, UINT_PTR maxChars) { return (maxChars != 0 && p == nullptr) ? TRUE : FALSE; }
