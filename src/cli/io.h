#pragma once
// Files for the command-line tool: whole-file input from a path or standard input, and
// output that reaches its destination only when the command succeeds (a temporary file
// next to OUT, renamed over it on commit).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace cssfilter::cli {

// "" or "-" read standard input. An unreadable file or a directory is a file failure.
std::vector<uint8_t> readInput(const std::string& path);
// How messages name an input or output: the path, or "standard input"/"standard output".
std::string inputName(const std::string& path);

bool stdoutIsTerminal();

class Output {
public:
    // "" or "-" write standard output. For a path, the temporary file is created here, so a
    // destination that cannot be written fails before any work is done.
    explicit Output(const std::string& path);
    ~Output();  // without commit: the temporary file is removed and OUT stays as it was
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool toStandardOutput() const { return path_.empty(); }
    std::string name() const;

    void write(const void* data, size_t size);
    void write(const std::string& text) { write(text.data(), text.size()); }

    // A handle the filter writes through, as a host passes one to the export. Standard
    // output that is not a plain file (a pipe, a terminal) cannot be truncated, so text
    // for it is spooled in an anonymous temporary file and copied over on commit.
    HANDLE hostFileHandle();
    void releaseHostFileHandle();

    // Moves the output into place; a failure here is a file failure.
    void commit();

private:
    void copySpoolToStandardOutput();

    std::string path_;
    std::string tempPath_;
#ifdef _WIN32
    HANDLE file_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
    bool spooled_ = false;
    HANDLE hostHandle_ = nullptr;
    bool committed_ = false;
};

}  // namespace cssfilter::cli
