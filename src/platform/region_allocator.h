#pragma once
// An allocator for large tables that grow as a sheet is read: from a few megabytes up, each
// table is a region of pages of its own (which the system may back with large pages, and
// which goes back whole when freed); below that, the heap.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/platform.h"

namespace cssfilter {

inline constexpr size_t kRegionBytes = size_t{4} << 20;

template <typename T>
struct RegionAllocator {
    using value_type = T;

    RegionAllocator() = default;
    template <typename U>
    RegionAllocator(const RegionAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        const size_t bytes = n * sizeof(T);
        if (bytes < kRegionBytes) return static_cast<T*>(::operator new(bytes));
        void* region = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (region == nullptr) throw std::bad_alloc();
        return static_cast<T*>(region);
    }
    void deallocate(T* p, size_t n) noexcept {
        if (n * sizeof(T) < kRegionBytes) {
            ::operator delete(p);
        } else {
            VirtualFree(p, 0, MEM_RELEASE);
        }
    }

    friend bool operator==(const RegionAllocator&, const RegionAllocator&) { return true; }
};

template <typename T>
using RegionVector = std::vector<T, RegionAllocator<T>>;

}  // namespace cssfilter
