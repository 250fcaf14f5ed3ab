#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "faults_internal.h"
#include "platform/native_host.h"

namespace {

using cssfilter::platform::FaultPoint;
using cssfilter::platform::detail::countCall;
using cssfilter::platform::detail::FaultKind;

struct Block {
    unsigned char* data = nullptr;  // null while the block holds no bytes
    size_t size = 0;
    unsigned locks = 0;
};

// The live handles; a handle is only ever dereferenced after it is found here.
struct Registry {
    std::mutex mutex;
    std::unordered_set<const void*> live;
};

Registry& registry() {
    static Registry r;
    return r;
}

// Caller holds the registry mutex.
Block* findLocked(Registry& r, HGLOBAL mem) {
    if (mem == nullptr || r.live.find(mem) == r.live.end()) return nullptr;
    return static_cast<Block*>(mem);
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (countCall(FaultPoint::GlobalAlloc) != FaultKind::None) return nullptr;
    auto* block = new (std::nothrow) Block;
    if (block == nullptr) return nullptr;
    if (bytes > 0) {
        block->data = static_cast<unsigned char*>((flags & GMEM_ZEROINIT) ? std::calloc(bytes, 1) : std::malloc(bytes));
        if (block->data == nullptr) {
            delete block;
            return nullptr;
        }
        block->size = bytes;
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    try {
        r.live.insert(block);
    } catch (const std::bad_alloc&) {
        // Out of heap is a null handle, as on Windows; the call must not throw or keep the block.
        std::free(block->data);
        delete block;
        return nullptr;
    }
    return block;
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
    if (countCall(FaultPoint::GlobalReAlloc) != FaultKind::None) return nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    Block* block = findLocked(r, mem);
    if (block == nullptr) return nullptr;
    if (bytes == 0) {
        std::free(block->data);
        block->data = nullptr;
        block->size = 0;
        return mem;
    }
    auto* grown = static_cast<unsigned char*>(std::realloc(block->data, bytes));
    if (grown == nullptr) return nullptr;
    if ((flags & GMEM_ZEROINIT) && bytes > block->size) std::memset(grown + block->size, 0, bytes - block->size);
    block->data = grown;
    block->size = bytes;
    return mem;
}

LPVOID GlobalLock(HGLOBAL mem) {
    if (countCall(FaultPoint::GlobalLock) != FaultKind::None) return nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    Block* block = findLocked(r, mem);
    // A block of no bytes has nothing to point at, as with a discarded block.
    if (block == nullptr || block->data == nullptr) return nullptr;
    ++block->locks;
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL mem) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    Block* block = findLocked(r, mem);
    if (block == nullptr || block->locks == 0) return FALSE;
    --block->locks;
    return block->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL mem) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    Block* block = findLocked(r, mem);
    return block == nullptr ? 0 : block->size;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    Block* block = findLocked(r, mem);
    if (block == nullptr) return mem;
    r.live.erase(mem);
    std::free(block->data);
    delete block;
    return nullptr;
}

namespace cssfilter::platform {

size_t liveBlockCount() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    return r.live.size();
}

}  // namespace cssfilter::platform
