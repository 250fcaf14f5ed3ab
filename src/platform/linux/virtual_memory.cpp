#include <map>
#include <mutex>

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

// Regions of this size and up ask for huge pages: the model of a large sheet fills them in
// order, and taking them 4 KiB at a time costs a fifth of a large import in page faults.
constexpr size_t kHugePage = size_t{2} << 20;

// Release takes only the address, as on Windows; munmap needs the length too.
struct Regions {
    std::mutex mutex;
    std::map<const void*, size_t> sizes;
};

Regions& regions() {
    static Regions r;
    return r;
}

}  // namespace

LPVOID VirtualAlloc(LPVOID address, SIZE_T bytes, DWORD type, DWORD protect) {
    if (address != nullptr || bytes == 0 || type != (MEM_RESERVE | MEM_COMMIT) || protect != PAGE_READWRITE) {
        return nullptr;
    }
    void* region = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    if (bytes >= kHugePage) ::madvise(region, bytes, MADV_HUGEPAGE);
#endif
    Regions& r = regions();
    const std::lock_guard<std::mutex> lock(r.mutex);
    r.sizes[region] = bytes;
    return region;
}

namespace {

// The whole pages inside [address, address + bytes) of one region go back to the system.
BOOL decommit(LPVOID address, SIZE_T bytes) {
    const auto from = reinterpret_cast<uintptr_t>(address);
    if (address == nullptr || bytes == 0 || bytes > UINTPTR_MAX - from) return FALSE;
    {
        Regions& r = regions();
        const std::lock_guard<std::mutex> lock(r.mutex);
        auto holder = r.sizes.upper_bound(address);
        if (holder == r.sizes.begin()) return FALSE;
        --holder;
        const auto start = reinterpret_cast<uintptr_t>(holder->first);
        if (from - start > holder->second || bytes > holder->second - (from - start)) return FALSE;
    }
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = (from + page - 1) / page * page;
    const uintptr_t end = (from + bytes) / page * page;
    if (end <= first) return TRUE;
    // A huge page partly inside is split, so only its pages inside go.
    return ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED) == 0 ? TRUE : FALSE;
}

}  // namespace

BOOL VirtualFree(LPVOID address, SIZE_T bytes, DWORD type) {
    if (type == MEM_DECOMMIT) return decommit(address, bytes);
    if (address == nullptr || bytes != 0 || type != MEM_RELEASE) return FALSE;
    size_t size = 0;
    {
        Regions& r = regions();
        const std::lock_guard<std::mutex> lock(r.mutex);
        const auto found = r.sizes.find(address);
        if (found == r.sizes.end()) return FALSE;
        size = found->second;
        r.sizes.erase(found);
    }
    return ::munmap(address, size) == 0 ? TRUE : FALSE;
}
