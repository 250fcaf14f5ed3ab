#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>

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
    int file = -1;      // placed in a file: its bytes are the file's, mapped shared
    size_t mapped = 0;  // placed in a file: the bytes mapped at data, whole pages
    cssfilter::platform::FileBackedBlockScope* placement = nullptr;  // while it lives: told of failures
};

using cssfilter::platform::FileBackedBlockScope;

// The scope whose file takes the next block made on this thread.
thread_local FileBackedBlockScope* tPlacement = nullptr;

size_t mappedSize(size_t bytes) {
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

// Reserves the file's blocks for [from, to): a full disk fails here and not as a fault on a
// later store through the mapping. fallocate itself, not posix_fallocate, which would write
// zeros where the file system cannot reserve.
int reserve(int file, size_t from, size_t to) {
    if (to <= from) return 0;
    for (;;) {
        if (::fallocate(file, 0, static_cast<off_t>(from), static_cast<off_t>(to - from)) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

// Puts the end of the file back where the block ends after a growth that failed part way.
// Should that fail too, the failure that is reported is the growth's.
void restoreFileSize(const Block& block) {
    if (::ftruncate(block.file, static_cast<off_t>(block.size)) != 0) return;
}

// Maps the first `length` bytes of the block's file (whole pages) as its bytes, where they
// were or elsewhere; 0 unmaps them. False, with the block as it was, when that fails.
bool mapBlock(Block& block, size_t length) {
    if (length == block.mapped) return true;
    void* data = nullptr;
    if (length == 0) {
        ::munmap(block.data, block.mapped);
    } else if (block.mapped == 0) {
        data = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, block.file, 0);
    } else {
        data = ::mremap(block.data, block.mapped, length, MREMAP_MAYMOVE);
    }
    if (data == MAP_FAILED) return false;
    block.data = static_cast<unsigned char*>(data);
    block.mapped = length;
    return true;
}

// Gives a file-backed block `bytes` bytes (none: no mapping); the file's size follows. Bytes
// the block gains read as zeros. Returns 0, or the errno of the failure with the block as it was.
int resizeInFile(Block& block, size_t bytes) {
    const size_t wanted = mappedSize(bytes);
    if (bytes > block.size) {
        if (const int error = reserve(block.file, block.size, bytes); error != 0) {
            restoreFileSize(block);
            return error;
        }
        if (wanted > block.mapped && !mapBlock(block, wanted)) {
            const int error = errno;
            restoreFileSize(block);
            return error;
        }
        // The old last page's tail reads as zeros wherever the file's size is kept in step;
        // cleared here all the same, as the block's bytes past its end were never promised.
        const size_t tail = std::min(bytes, mappedSize(block.size));
        if (block.size > 0 && tail > block.size) std::memset(block.data + block.size, 0, tail - block.size);
    } else if (bytes < block.size) {
        // The mapping shrinks before the file does: a file cut under its mapped pages leaves the
        // process with more pages resident than the block ever had. A mapping that cannot
        // shrink keeps its pages past the end until the block goes.
        const size_t held = block.mapped;
        if (wanted < held) mapBlock(block, wanted);
        if (::ftruncate(block.file, static_cast<off_t>(bytes)) != 0) {
            const int error = errno;
            // The bytes are still in the file: mapped again, the block is as it was.
            if (!mapBlock(block, held)) block.size = bytes;  // else it keeps what is still mapped
            return error;
        }
    }
    block.size = bytes;
    return 0;
}

// Makes `block` the content of `file`, dropping what the file held so that the block starts
// as zeros. A file system that cannot reserve space or map the file leaves it an ordinary
// block, to be filled by the caller: nothing is lost but the copy saved.
int placeInFile(Block& block, int file, size_t bytes) {
    if (::ftruncate(file, 0) != 0) return errno;
    block.file = file;
    const int error = resizeInFile(block, bytes);
    if (error == 0) return 0;
    block.file = -1;
    return error == EOPNOTSUPP || error == ENODEV ? 0 : error;
}

void releaseBytes(Block& block) {
    if (block.file < 0) {
        std::free(block.data);
    } else if (block.mapped != 0) {
        ::munmap(block.data, block.mapped);
        block.mapped = 0;
    }
    block.data = nullptr;
}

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
    FileBackedBlockScope* placement = tPlacement;
    if (placement != nullptr) {
        tPlacement = placement->outer_;  // one block a file
        placement->error_ = placeInFile(*block, placement->fd_, bytes);
        if (placement->error_ != 0) {
            delete block;
            return nullptr;
        }
        if (block->file >= 0) {
            placement->placed_ = block;
            block->placement = placement;
            if (placement->whenPlaced_ != nullptr) std::exchange(placement->whenPlaced_, nullptr)(placement->whenPlacedContext_);
        }
    }
    if (block->file < 0 && bytes > 0) {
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
        releaseBytes(*block);
        delete block;
        if (placement != nullptr) placement->placed_ = nullptr;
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
    if (block->file >= 0) {
        const int error = resizeInFile(*block, bytes);
        if (error == 0) return mem;
        if (block->placement != nullptr) block->placement->error_ = error;
        return nullptr;
    }
    if (bytes == 0) {
        releaseBytes(*block);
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
    releaseBytes(*block);
    delete block;
    return nullptr;
}

namespace cssfilter::platform {

FileBackedBlockScope::FileBackedBlockScope(int fd) : fd_(fd), outer_(tPlacement) {
    if (fd_ >= 0) tPlacement = this;
}

FileBackedBlockScope::~FileBackedBlockScope() {
    if (tPlacement == this) tPlacement = outer_;
    if (placed_ == nullptr) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    if (Block* block = findLocked(r, const_cast<void*>(placed_)); block != nullptr && block->placement == this) {
        block->placement = nullptr;
    }
}

bool FileBackedBlockScope::holds(HGLOBAL mem) const {
    if (placed_ == nullptr || mem != placed_) return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    const Block* block = findLocked(r, mem);
    return block != nullptr && block->file == fd_;
}

size_t liveBlockCount() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    return r.live.size();
}

}  // namespace cssfilter::platform
