#pragma once
// The memory of an import's converted text. In the DLL it is a movable global block, made
// with room for the list the text is likely to give, that the list's block takes over once
// the text is let go: the records are then written over pages the text faulted in already,
// instead of those going back while as many fresh ones fault in. Natively it is a table
// (see allocateTable), and nothing is handed on.
#include <cstddef>

#include "platform/platform.h"

namespace cssfilter {

class ConvertedText {
public:
    ConvertedText() = default;
    ~ConvertedText();
    ConvertedText(const ConvertedText&) = delete;
    ConvertedText& operator=(const ConvertedText&) = delete;

    const char* data() const { return data_; }
    char* data() { return data_; }
    size_t size() const { return size_; }
    // The text with a NUL after it; a text with no memory yet is the empty one.
    const char* c_str();

    // Empty, keeping the memory.
    void clear() { size_ = 0; }
    // Growing gives error 3 when the system refuses a block (a failing table natively throws).
    // Room for `bytes` and a NUL without moving the text.
    void reserve(size_t bytes);
    // `bytes` long: bytes gained are the caller's to write.
    void resize(size_t bytes);
    void append(const char* from, size_t bytes);

    // Gives the memory back; a global block is kept, unlocked, for takeBlock.
    void release();
    // The kept block, now the caller's, when it holds at least `bytes` (its content is not
    // the caller's: every byte handed on must be written); otherwise null, the block freed.
    HGLOBAL takeBlock(size_t bytes);

private:
    void grow(size_t bytes);
    void freeMemory() noexcept;

    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;  // with the NUL's byte
#ifdef _WIN32
    HGLOBAL block_ = nullptr;  // locked while data_ is in it
    HGLOBAL kept_ = nullptr;
#endif
};

}  // namespace cssfilter
