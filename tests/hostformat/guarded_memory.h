#pragma once
// Test memory with a no-access page right after it, so that any read or write past the
// end faults at once; and single pages that cannot be read or cannot be written.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace cssfilter::test {

constexpr size_t kPage = 4096;

enum class Access { None, ReadOnly, ReadWrite };

inline void* mapPages(size_t bytes) {
#ifdef _WIN32
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
#endif
}

inline void protectPages(void* p, size_t bytes, Access access) {
#ifdef _WIN32
    DWORD old = 0;
    const DWORD mode = access == Access::None ? PAGE_NOACCESS : access == Access::ReadOnly ? PAGE_READONLY : PAGE_READWRITE;
    VirtualProtect(p, bytes, mode, &old);
#else
    const int mode = access == Access::None ? PROT_NONE : access == Access::ReadOnly ? PROT_READ : PROT_READ | PROT_WRITE;
    mprotect(p, bytes, mode);
#endif
}

inline void unmapPages(void* p, size_t bytes) {
#ifdef _WIN32
    (void)bytes;
    VirtualFree(p, 0, MEM_RELEASE);
#else
    munmap(p, bytes);
#endif
}

// `size` bytes that end exactly where a no-access page begins.
class GuardedBytes {
public:
    explicit GuardedBytes(size_t size) : size_(size) {
        const size_t dataPages = (size + kPage - 1) / kPage;
        mapped_ = (dataPages + 1) * kPage;
        base_ = static_cast<uint8_t*>(mapPages(mapped_));
        protectPages(base_ + dataPages * kPage, kPage, Access::None);
        data_ = base_ + dataPages * kPage - size;
    }
    GuardedBytes(const std::vector<uint8_t>& bytes) : GuardedBytes(bytes.size()) {
        if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~GuardedBytes() { unmapPages(base_, mapped_); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    // The first byte past the end: never readable.
    uint8_t* end() const { return data_ + size_; }

private:
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;
};

// One page with the given access, filled with `fill` before protection.
class ProtectedPage {
public:
    ProtectedPage(Access access, uint8_t fill = 0) : base_(static_cast<uint8_t*>(mapPages(kPage))) {
        std::memset(base_, fill, kPage);
        protectPages(base_, kPage, access);
    }
    ~ProtectedPage() { unmapPages(base_, kPage); }
    ProtectedPage(const ProtectedPage&) = delete;
    ProtectedPage& operator=(const ProtectedPage&) = delete;

    uint8_t* data() const { return base_; }

private:
    uint8_t* base_;
};

}  // namespace cssfilter::test
