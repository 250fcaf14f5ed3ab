#include "channel/converted_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "channel/errors.h"
#include "platform/region_allocator.h"

namespace cssfilter {

namespace {

#ifdef _WIN32
// Room for the list as well as the text: a list takes about twice its sheet's text. Pages of
// it that are never written cost the system nothing but address space.
constexpr size_t kListRoom = 5;  // halves of the text
// A larger text is given just its own room, as the whole would take much of a 32-bit host's
// address space at once; its list gets a block of its own.
constexpr size_t kLargestWithRoom = size_t{64} << 20;
#endif

}  // namespace

ConvertedText::~ConvertedText() {
    freeMemory();
#ifdef _WIN32
    if (kept_ != nullptr) GlobalFree(kept_);
#endif
}

const char* ConvertedText::c_str() {
    if (data_ == nullptr) return "";
    data_[size_] = '\0';
    return data_;
}

void ConvertedText::reserve(size_t bytes) {
    if (bytes >= capacity_) grow(bytes);
}

void ConvertedText::resize(size_t bytes) {
    if (bytes >= capacity_) grow(bytes > SIZE_MAX / 2 ? bytes : std::max(bytes, capacity_ * 2));
    size_ = bytes;
}

void ConvertedText::append(const char* from, size_t bytes) {
    if (bytes > SIZE_MAX - 1 - size_) throw std::bad_alloc();
    const size_t at = size_;
    resize(size_ + bytes);
    if (bytes != 0) std::memcpy(data_ + at, from, bytes);
}

void ConvertedText::grow(size_t bytes) {
    if (bytes > SIZE_MAX - 1) throw std::bad_alloc();
    const size_t capacity = bytes + 1;
#ifdef _WIN32
    const size_t blockBytes = capacity <= kLargestWithRoom ? capacity / 2 * kListRoom + 1 : capacity;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, blockBytes);
    char* data = block == nullptr ? nullptr : static_cast<char*>(GlobalLock(block));
    if (data == nullptr) {
        if (block != nullptr) GlobalFree(block);
        fail(kErrHostMemory);
    }
    if (size_ != 0) std::memcpy(data, data_, size_);
    freeMemory();
    block_ = block;
    data_ = data;
    capacity_ = blockBytes;
#else
    auto* data = static_cast<char*>(platform::allocateTable(capacity));
    if (size_ != 0) std::memcpy(data, data_, size_);
    freeMemory();
    data_ = data;
    capacity_ = capacity;
#endif
}

void ConvertedText::freeMemory() noexcept {
    if (data_ == nullptr) return;
#ifdef _WIN32
    GlobalUnlock(block_);
    GlobalFree(block_);
    block_ = nullptr;
#else
    platform::releaseTable(data_, capacity_);
#endif
    data_ = nullptr;
    capacity_ = 0;
}

void ConvertedText::release() {
#ifdef _WIN32
    if (data_ != nullptr) {
        GlobalUnlock(block_);
        if (kept_ != nullptr) GlobalFree(kept_);
        kept_ = block_;
        block_ = nullptr;
        data_ = nullptr;
        capacity_ = 0;
    }
#else
    freeMemory();
#endif
    size_ = 0;
}

HGLOBAL ConvertedText::takeBlock([[maybe_unused]] size_t bytes) {
#ifdef _WIN32
    HGLOBAL block = kept_;
    kept_ = nullptr;
    if (block != nullptr && GlobalSize(block) < bytes) {
        GlobalFree(block);
        block = nullptr;
    }
    return block;
#else
    return nullptr;
#endif
}

}  // namespace cssfilter
