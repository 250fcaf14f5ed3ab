#pragma once
// Little-endian access to a block of bytes. Every read and write is checked against the
// block's size; a field that would reach past the end throws OutOfBlock, so nothing is
// ever read or written outside the block, whatever the block's own counts claim.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cssfilter {

struct OutOfBlock {
    size_t offset;
    size_t width;
};

class ByteView {
public:
    ByteView() = default;
    ByteView(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    // True when `width` bytes from `offset` lie inside the block (overflow-safe).
    bool contains(size_t offset, size_t width) const { return offset <= size_ && width <= size_ - offset; }

    uint8_t u8(size_t off) const { check(off, 1); return data_[off]; }
    uint16_t u16(size_t off) const {
        check(off, 2);
        return static_cast<uint16_t>(data_[off] | (data_[off + 1] << 8));
    }
    uint32_t u32(size_t off) const {
        check(off, 4);
        return static_cast<uint32_t>(data_[off]) | (static_cast<uint32_t>(data_[off + 1]) << 8) |
               (static_cast<uint32_t>(data_[off + 2]) << 16) | (static_cast<uint32_t>(data_[off + 3]) << 24);
    }
    int16_t i16(size_t off) const { return static_cast<int16_t>(u16(off)); }
    int32_t i32(size_t off) const { return static_cast<int32_t>(u32(off)); }
    void copyTo(size_t off, void* dest, size_t width) const {
        check(off, width);
        if (width) std::memcpy(dest, data_ + off, width);
    }
    // The sub-block [off, off + width), checked.
    ByteView sub(size_t off, size_t width) const { check(off, width); return ByteView(data_ + off, width); }

private:
    void check(size_t off, size_t width) const {
        if (!contains(off, width)) throw OutOfBlock{off, width};
    }
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

class ByteSpan {
public:
    ByteSpan() = default;
    ByteSpan(void* data, size_t size) : data_(static_cast<uint8_t*>(data)), size_(size) {}

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    ByteView view() const { return ByteView(data_, size_); }

    void putU8(size_t off, uint8_t v) const { check(off, 1); data_[off] = v; }
    void putU16(size_t off, uint16_t v) const {
        check(off, 2);
        data_[off] = static_cast<uint8_t>(v);
        data_[off + 1] = static_cast<uint8_t>(v >> 8);
    }
    void putU32(size_t off, uint32_t v) const {
        check(off, 4);
        for (int i = 0; i < 4; ++i) data_[off + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void putI16(size_t off, int16_t v) const { putU16(off, static_cast<uint16_t>(v)); }
    void putI32(size_t off, int32_t v) const { putU32(off, static_cast<uint32_t>(v)); }
    void putBytes(size_t off, const void* src, size_t width) const {
        check(off, width);
        if (width) std::memcpy(data_ + off, src, width);
    }

private:
    void check(size_t off, size_t width) const {
        if (!(off <= size_ && width <= size_ - off)) throw OutOfBlock{off, width};
    }
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace cssfilter
