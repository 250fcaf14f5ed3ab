#pragma once
// Memory for the tables of one pass that all go when it ends: small pieces are cut in order
// from regions of pages, large ones are regions of their own, and every region goes back to
// the system whole. A heap would keep the pages of the freed tables for the rest of the call.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/platform.h"

namespace cssfilter::platform {

class ScratchRegions {
public:
    // Pieces from this size up are regions of their own, given back as soon as they are freed.
    static constexpr size_t kOwnRegion = size_t{64} << 10;

    ScratchRegions() = default;
    ~ScratchRegions() {
        while (last_ != nullptr) {
            Region* previous = last_->previous;
            VirtualFree(last_, 0, MEM_RELEASE);
            last_ = previous;
        }
    }
    ScratchRegions(const ScratchRegions&) = delete;
    ScratchRegions& operator=(const ScratchRegions&) = delete;

    // `bytes` at an address aligned to kAlignment.
    void* allocate(size_t bytes) {
        if (bytes >= kOwnRegion) return newRegion(bytes);
        bytes = (bytes + kAlignment - 1) / kAlignment * kAlignment;
        if (bytes > static_cast<size_t>(end_ - next_)) {
            auto* region = static_cast<Region*>(newRegion(kPieceRegion));
            region->previous = last_;
            last_ = region;
            next_ = reinterpret_cast<char*>(region) + kHeader;
            end_ = reinterpret_cast<char*>(region) + kPieceRegion;
        }
        void* at = next_;
        next_ += bytes;
        return at;
    }
    // A region of its own goes back now; a small piece stays until the regions go.
    void release(void* p, size_t bytes) noexcept {
        if (p != nullptr && bytes >= kOwnRegion) VirtualFree(p, 0, MEM_RELEASE);
    }

private:
    static constexpr size_t kAlignment = 16;
    static constexpr size_t kPieceRegion = size_t{256} << 10;
    struct Region {
        Region* previous;
    };
    static constexpr size_t kHeader = (sizeof(Region) + kAlignment - 1) / kAlignment * kAlignment;
    static_assert(kPieceRegion - kHeader >= kOwnRegion);

    static void* newRegion(size_t bytes) {
        void* region = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (region == nullptr) throw std::bad_alloc();
        return region;
    }

    Region* last_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
};

// A standard allocator of ScratchRegions: the containers of a pass made with it leave nothing
// on the heap. The regions must outlive the containers.
template <typename T>
class ScratchAllocator {
public:
    using value_type = T;

    ScratchAllocator(ScratchRegions& regions) noexcept : regions_(&regions) {}
    template <typename U>
    ScratchAllocator(const ScratchAllocator<U>& other) noexcept : regions_(other.regions()) {}

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(regions_->allocate(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { regions_->release(p, n * sizeof(T)); }
    ScratchRegions* regions() const noexcept { return regions_; }

    friend bool operator==(const ScratchAllocator& a, const ScratchAllocator& b) { return a.regions_ == b.regions_; }

private:
    ScratchRegions* regions_;
};

template <typename T>
using ScratchVector = std::vector<T, ScratchAllocator<T>>;

}  // namespace cssfilter::platform
