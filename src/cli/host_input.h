#pragma once
// The sheet an import is handed: the input's bytes followed by zero bytes, as the host passes
// its text. A regular file is mapped from the system's file cache rather than copied into
// fresh memory, whose pages cost a large import more than reading them does.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cssfilter::cli {

class HostInput {
public:
    // Zero bytes that follow the input's bytes at least: the NUL of 8-bit text, or a whole
    // UTF-16 NUL after an odd last byte.
    static constexpr size_t kZeros = 4;

    // Bytes already read; the zeros are appended.
    explicit HostInput(std::vector<uint8_t> bytes);
    HostInput(HostInput&& other) noexcept;
    ~HostInput();
    HostInput(const HostInput&) = delete;
    HostInput& operator=(const HostInput&) = delete;
    HostInput& operator=(HostInput&&) = delete;

    // The input's bytes, without the zeros.
    std::span<const uint8_t> bytes() const { return {data_, size_}; }
    // The text as the host passes it, ending at a NUL in every encoding.
    const char* text() const { return reinterpret_cast<const char*>(data_); }
    // Whether the bytes are the file's pages, mapped, rather than a copy.
    bool mapped() const { return mapping_ != nullptr; }
    // Drops the mapped file's pages from the process's memory, all but the last one (which
    // holds the zeros); they are read again from the file's cache where they are used again.
    // A copy keeps its bytes.
    void releaseCachedPages() const;

private:
    friend HostInput readHostInput(const std::string& path);
    HostInput(void* mapping, size_t mappingSize, size_t size);

    std::vector<uint8_t> read_;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    void* mapping_ = nullptr;  // the file's pages and the zeros after them
    size_t mappingSize_ = 0;
};

// The bytes of the file at `path` ("" or "-": standard input) for an import. A regular file,
// named or redirected to standard input (none of it read yet), is mapped. Failures as
// readInput's. Should a mapped file be cut short while it is read, the run ends with a file
// failure's message and status instead of a crash, and leaves no temporary file.
HostInput readHostInput(const std::string& path);

}  // namespace cssfilter::cli
