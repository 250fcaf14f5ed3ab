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

// While it lives, the next global block that GlobalAlloc makes on this thread is the content
// of the file `fd` (open for reading and writing), mapped shared: what is stored in the block
// is in the file, and the file's size follows the block's through GlobalReAlloc, so a host
// that wants the block in that file need not write it. What the file held is dropped. Space
// is reserved as the block grows, so a full disk or a file that may not grow is a failed
// allocation (a null handle), never a fault on a store. Where the file system cannot reserve
// space or map the file, the block is an ordinary one and the file is left empty. GlobalFree unmaps the block
// and leaves the file as it is; the descriptor stays the caller's and must stay open while
// the block is resized. With fd -1 the scope places nothing.
class FileBackedBlockScope {
public:
    explicit FileBackedBlockScope(int fd);
    ~FileBackedBlockScope();
    FileBackedBlockScope(const FileBackedBlockScope&) = delete;
    FileBackedBlockScope& operator=(const FileBackedBlockScope&) = delete;

    // Whether `block` is live and is the block this scope placed in its file.
    bool holds(HGLOBAL block) const;
    // `act(context)` is called once, when the block is placed in the file: a host may give
    // back then what it holds for the call and can have again (the cached pages of its input).
    void whenPlaced(void (*act)(void*), void* context) {
        whenPlaced_ = act;
        whenPlacedContext_ = context;
    }
    // The errno of the last reservation or mapping that failed an allocation or a resize of
    // the block; 0 if none did.
    int error() const { return error_; }

private:
    friend HGLOBAL(::GlobalAlloc)(UINT flags, SIZE_T bytes);
    friend HGLOBAL(::GlobalReAlloc)(HGLOBAL mem, SIZE_T bytes, UINT flags);

    int fd_;
    FileBackedBlockScope* outer_;
    const void* placed_ = nullptr;
    int error_ = 0;
    void (*whenPlaced_)(void*) = nullptr;
    void* whenPlacedContext_ = nullptr;
};

// The pointer checks read the process's mapping table a mapping at a time where the system
// answers such a query, else as the whole table's text. For tests: `textOnly` makes them read
// the text, so that both ways can be held against each other; whether the query is used now.
void readMappingTableAsText(bool textOnly);
bool mappingTableQueried();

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
