#pragma once
// An allocator for large tables that grow as a sheet is read: from a few megabytes up, each
// table is a region of pages of its own (which the system may back with large pages, and
// which goes back whole when freed); below that, the heap.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/platform.h"

namespace cssfilter::platform {

inline constexpr size_t kRegionBytes = size_t{4} << 20;

// `bytes` of memory: a region of pages of its own from kRegionBytes up, the heap below.
inline void* allocateTable(size_t bytes) {
    if (bytes < kRegionBytes) return ::operator new(bytes);
    void* region = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (region == nullptr) throw std::bad_alloc();
    return region;
}
// Gives back what allocateTable gave for the same `bytes`.
inline void releaseTable(void* p, size_t bytes) noexcept {
    if (bytes < kRegionBytes) {
        ::operator delete(p);
    } else {
        VirtualFree(p, 0, MEM_RELEASE);
    }
}

// Gives back the pages wholly inside [from, from + bytes) of a table allocateTable gave for
// `tableBytes`, which the caller uses no more; a table on the heap keeps them.
inline void releaseUnusedPages(size_t tableBytes, void* from, size_t bytes) noexcept {
    if (tableBytes < kRegionBytes || bytes == 0) return;
    constexpr uintptr_t kPage = 4096;
    const auto start = reinterpret_cast<uintptr_t>(from);
    const uintptr_t first = (start + kPage - 1) / kPage * kPage;
    const uintptr_t end = (start + bytes) / kPage * kPage;
    if (end > first) VirtualFree(reinterpret_cast<void*>(first), end - first, MEM_DECOMMIT);
}

template <typename T>
struct RegionAllocator {
    using value_type = T;

    RegionAllocator() = default;
    template <typename U>
    RegionAllocator(const RegionAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(allocateTable(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { releaseTable(p, n * sizeof(T)); }

    friend bool operator==(const RegionAllocator&, const RegionAllocator&) { return true; }
};

template <typename T>
using RegionVector = std::vector<T, RegionAllocator<T>>;

}  // namespace cssfilter::platform
