#pragma once
// Global memory blocks as a host holds them: owned handles freed on every path, and a
// lock held for one scope.
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace cssfilter::cli {

class GlobalBlock {
public:
    GlobalBlock() = default;
    explicit GlobalBlock(HGLOBAL handle) : handle_(handle) {}
    ~GlobalBlock() {
        if (handle_) GlobalFree(handle_);
    }
    GlobalBlock(const GlobalBlock&) = delete;
    GlobalBlock& operator=(const GlobalBlock&) = delete;

    HGLOBAL get() const { return handle_; }
    // The place a filter stores a new block's handle.
    HGLOBAL* receive() { return &handle_; }

private:
    HGLOBAL handle_ = nullptr;
};

class BlockLock {
public:
    explicit BlockLock(HGLOBAL handle)
        : handle_(handle), data_(static_cast<uint8_t*>(GlobalLock(handle))), size_(data_ ? GlobalSize(handle) : 0) {}
    ~BlockLock() {
        if (data_) GlobalUnlock(handle_);
    }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    HGLOBAL handle_;
    uint8_t* data_;
    size_t size_;
};

}  // namespace cssfilter::cli
