#pragma once
// Files for the command-line tool: whole-file input from a path or standard input. Output
// is in cli/output_file.h.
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
bool stderrIsTerminal();
// The size of the file at `path`, 0 when it has none (a pipe, a missing file).
uint64_t fileSize(const std::string& path);
// Wipes the progress line written on standard error (a terminal).
void clearProgressLine();

// The system's reason for an error code, as one line without a final full stop.
#ifdef _WIN32
std::string systemErrorText(DWORD error);
// Everything that is left to read from `file`.
std::vector<uint8_t> readAll(HANDLE file, const std::string& name);
#else
std::string systemErrorText(int error);
std::vector<uint8_t> readAll(int fd, const std::string& name);

// The named input open for reading, closed with this; an unreadable file or a directory is a
// file failure.
class OpenInput {
public:
    OpenInput(const std::string& path, const std::string& name);
    ~OpenInput();
    OpenInput(const OpenInput&) = delete;
    OpenInput& operator=(const OpenInput&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};
#endif

}  // namespace cssfilter::cli

#include "cli/output_file.h"  // IWYU pragma: export
