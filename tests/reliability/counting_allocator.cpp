/*
 * Replaces the global new and delete so that a test can count a thread's allocations and make a
 * chosen one fail. Between arm and disarm, allocate counts each request of that thread and throws
 * at the chosen number; a mark in front of the memory tells release whether the block was counted.
 * The counting state belongs to the thread, while the number of outstanding blocks is shared by
 * all threads. The wrapped host calls at the end raise a depth that keeps their own allocations
 * out of the count unless arm asked for them.
 */
#include "counting_allocator.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/platform.h"

namespace cssfilter::reliability::heap {
namespace {

struct State {
    bool armed = false;
    bool alsoInHostCalls = false;
    // The number of the allocation to fail, counting from 1. With 0 no allocation matches, so the
    // run only counts.
    long failAt = 0;
    long count = 0;
    bool failed = false;
    int hostDepth = 0;
};

thread_local State tState;
// Atomic and not per thread, because a counted block may be released on another thread than the
// one that allocated it.
std::atomic<long> gOutstanding{0};

// Every allocation carries a head saying whether it was counted, so that its release is too.
constexpr size_t kHead = 16;
// Two distinct marks, so that release can tell counted blocks from plain ones and stop at memory
// that carries neither.
constexpr uint32_t kCounted = 0xC0C0A11C;
constexpr uint32_t kPlain = 0x9A1A9A1A;

// The head takes `align` bytes (at least kHead) before the memory handed out; its mark is in
// the last kHead of them.
void* allocate(size_t size, size_t align = kHead) {
    State& s = tState;
    bool counted = false;
    if (s.armed && (s.hostDepth == 0 || s.alsoInHostCalls)) {
        counted = true;
        // Equality makes exactly one allocation fail: with failAt 3 the third throws and the
        // fourth succeeds again. The throw comes before gOutstanding is raised, so the failed
        // request leaves no trace there.
        if (++s.count == s.failAt) {
            s.failed = true;
            throw std::bad_alloc();
        }
    }
    const size_t head = align < kHead ? kHead : align;
    // Adds the head and rounds up to a multiple of it, as aligned_alloc requires: size 20 with a
    // head of 16 gives 48, and size 100 with a head of 64 gives 192. Stepping over a whole head
    // keeps the returned pointer aligned.
    const size_t total = (size + head + head - 1) / head * head;
    void* raw = head == kHead ? std::malloc(total) : std::aligned_alloc(head, total);
    if (raw == nullptr) throw std::bad_alloc();
    unsigned char* user = static_cast<unsigned char*>(raw) + head;
    *reinterpret_cast<uint32_t*>(user - kHead) = counted ? kCounted : kPlain;
    if (counted) ++gOutstanding;
    return user;
}

void release(void* p, size_t align = kHead) noexcept {
    if (p == nullptr) return;
    unsigned char* user = static_cast<unsigned char*>(p);
    const uint32_t mark = *reinterpret_cast<uint32_t*>(user - kHead);
    // Goes by the mark and not by the armed state, so a counted block released after disarm, or
    // inside a host call, is still taken off.
    if (mark == kCounted) --gOutstanding;
    else if (mark != kPlain) std::abort();  // not one of ours: a mismatched release
    // The start of the raw memory is found from align alone, so it must be the value given at
    // allocation. The mark is always 16 bytes before the pointer, but with an alignment of 64 the
    // memory begins 64 bytes before it.
    std::free(user - (align < kHead ? kHead : align));
}

// Turns the exception, an injected one included, into the null that the nothrow forms of new
// promise.
void* allocateNoThrow(size_t size, size_t align = kHead) noexcept {
    try {
        return allocate(size, align);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Marks the calling thread as inside one of the host's calls for the guard's lifetime.
struct InHostCall {
    // A depth and not a flag, so that the end of a nested guard does not end the outer one.
    InHostCall() { ++tState.hostDepth; }
    ~InHostCall() { --tState.hostDepth; }
};

}  // namespace

void arm(long failAt, bool alsoInHostCalls) {
    State& s = tState;
    // Clears the host depth too, so arm must not be called while an InHostCall guard is alive on
    // this thread.
    s = State{};
    s.armed = true;
    s.alsoInHostCalls = alsoInHostCalls;
    s.failAt = failAt;
    gOutstanding = 0;
}

Tally disarm() {
    State& s = tState;
    // The outstanding figure is the counted blocks not yet released at this moment, so anything
    // the tested call should have freed must be gone before disarm.
    Tally t{s.count, s.failed, gOutstanding.load()};
    s.armed = false;
    return t;
}

}  // namespace cssfilter::reliability::heap

using cssfilter::reliability::heap::allocate;
using cssfilter::reliability::heap::allocateNoThrow;
using cssfilter::reliability::heap::InHostCall;
using cssfilter::reliability::heap::release;

// Every form, so that none comes from a sanitizer's runtime beside ours.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow(size); }
void* operator new(std::size_t size, std::align_val_t align) { return allocate(size, static_cast<size_t>(align)); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocate(size, static_cast<size_t>(align)); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return allocateNoThrow(size, static_cast<size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return allocateNoThrow(size, static_cast<size_t>(align));
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
// The sized forms ignore the size, since the head already tells all that release needs.
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
// The alignment has to be passed on here, because release needs it to find the start of the
// memory.
void operator delete(void* p, std::align_val_t align) noexcept { release(p, static_cast<size_t>(align)); }
void operator delete[](void* p, std::align_val_t align) noexcept { release(p, static_cast<size_t>(align)); }
void operator delete(void* p, std::size_t, std::align_val_t align) noexcept { release(p, static_cast<size_t>(align)); }
void operator delete[](void* p, std::size_t, std::align_val_t align) noexcept { release(p, static_cast<size_t>(align)); }
void operator delete(void* p, std::align_val_t align, const std::nothrow_t&) noexcept {
    release(p, static_cast<size_t>(align));
}
void operator delete[](void* p, std::align_val_t align, const std::nothrow_t&) noexcept {
    release(p, static_cast<size_t>(align));
}

// The host's calls that allocate, reached through the linker's --wrap of their symbols.
extern "C" {
// The names carry the C++ mangled symbols, parameter types included, so changing a host call's
// signature changes the name to wrap as well. With --wrap, calls to a symbol arrive at __wrap_ and
// the genuine function is reached as __real_.
HGLOBAL __real__Z11GlobalAllocjm(UINT flags, SIZE_T bytes);
HGLOBAL __real__Z13GlobalReAllocPvmj(HGLOBAL mem, SIZE_T bytes, UINT flags);
HGLOBAL __real__Z10GlobalFreePv(HGLOBAL mem);
BOOL __real__Z12IsBadReadPtrPKvm(const void* p, UINT_PTR bytes);
BOOL __real__Z13IsBadWritePtrPvm(void* p, UINT_PTR bytes);
BOOL __real__Z15IsBadStringPtrAPKcm(LPCSTR p, UINT_PTR maxChars);

HGLOBAL __wrap__Z11GlobalAllocjm(UINT flags, SIZE_T bytes) {
    const InHostCall inside;
    return __real__Z11GlobalAllocjm(flags, bytes);
}
HGLOBAL __wrap__Z13GlobalReAllocPvmj(HGLOBAL mem, SIZE_T bytes, UINT flags) {
    const InHostCall inside;
    return __real__Z13GlobalReAllocPvmj(mem, bytes, flags);
}
HGLOBAL __wrap__Z10GlobalFreePv(HGLOBAL mem) {
    const InHostCall inside;
    return __real__Z10GlobalFreePv(mem);
}
BOOL __wrap__Z12IsBadReadPtrPKvm(const void* p, UINT_PTR bytes) {
    const InHostCall inside;
    return __real__Z12IsBadReadPtrPKvm(p, bytes);
}
BOOL __wrap__Z13IsBadWritePtrPvm(void* p, UINT_PTR bytes) {
    const InHostCall inside;
    return __real__Z13IsBadWritePtrPvm(p, bytes);
}
BOOL __wrap__Z15IsBadStringPtrAPKcm(LPCSTR p, UINT_PTR maxChars) {
    const InHostCall inside;
    return __real__Z15IsBadStringPtrAPKcm(p, maxChars);
}
}
