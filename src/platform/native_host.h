#pragma once
// What the native (Linux) platform layer offers beyond the Win32 calls: file handles
// made from descriptors, a view of the current cursor and of live global blocks, and
// fault injection so that tests can drive every failure path of the filter.
#ifndef _WIN32
#include <cstddef>

#include "platform/platform.h"

namespace cssfilter::platform {

// A HANDLE that WriteFile and SetEndOfFile act on; the descriptor stays the caller's.
HANDLE fileHandleFromFd(int fd);
void releaseFileHandle(HANDLE file);

// The cursor that SetCursor last set on this thread (null before any call).
HCURSOR currentCursor();

// Global blocks allocated and not yet freed, over all threads.
size_t liveBlockCount();

enum class FaultPoint { GlobalAlloc, GlobalReAlloc, GlobalLock, WriteFile };

// Makes the n-th call (counting from 1, from now on, on this thread) of `point` fail.
// For WriteFile, `shortWrite` makes that call succeed but report one byte fewer.
void failNthCall(FaultPoint point, int n, bool shortWrite = false);
// Calls of `point` made on this thread since the last reset.
int callCount(FaultPoint point);
// Disarms every fault and zeroes the call counts of this thread.
void resetFaults();

}  // namespace cssfilter::platform
#endif
