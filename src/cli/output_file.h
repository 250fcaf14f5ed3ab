#pragma once
// Output of the command-line tool that reaches OUT only when the command succeeds, and never
// destroys what OUT is: a regular file is replaced through a temporary file beside it (the
// file a link points to, keeping its mode and owner); a device, a FIFO or a socket is written
// in place; a file the user may not write, or the input itself, is refused. An interrupted
// run removes its temporary file.
#include <cstddef>
#include <string>

#include "platform/platform.h"

namespace cssfilter::cli {

enum class OutputContent { Text, Binary };

class Output {
public:
    // "" or "-" write standard output. For a path, OUT is checked and the temporary file made
    // here, before the input is read: a destination that cannot be written, or one that is the
    // input file `inputPath` ("" or "-" for standard input) under any name, fails before any
    // work is done. Binary content is refused on a terminal.
    explicit Output(const std::string& path, const std::string& inputPath = "-",
                    OutputContent content = OutputContent::Text);
    ~Output();  // without commit: the temporary file is removed and OUT stays as it was
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool toStandardOutput() const { return path_.empty(); }
    std::string name() const;

    void write(const void* data, size_t size);
    void write(const std::string& text) { write(text.data(), text.size()); }

    // A handle the filter writes through, as a host passes one to the export. What cannot be
    // truncated (a pipe, a terminal, a device) gets the text through an anonymous spool file,
    // copied over on commit.
    HANDLE hostFileHandle();
    void releaseHostFileHandle();

#ifndef _WIN32
    // The temporary file that replaces OUT, where a block that is to be OUT's bytes may be put
    // instead of being written; -1 when OUT is not replaced through one (standard output, in
    // place) or once something was written.
    int replacementFile() const { return mode_ == Mode::Replace && !written_ ? fd_ : -1; }
#endif

    // Moves the output into place; a failure here is a file failure.
    void commit();

private:
    enum class Mode { StandardOutput, Replace, InPlace };

    void openSpool();
    void copySpoolToTarget();

    std::string path_;    // as the user gave it, for messages
    std::string target_;  // the file that is replaced or written: path_ with its links followed
    std::string tempPath_;
    Mode mode_ = Mode::StandardOutput;
    bool existed_ = false;
#ifdef _WIN32
    HANDLE file_ = INVALID_HANDLE_VALUE;          // the temporary file, or the spool
    HANDLE targetHandle_ = INVALID_HANDLE_VALUE;   // in place: OUT itself
#else
    int fd_ = -1;         // the temporary file, or the spool
    int targetFd_ = -1;   // in place: OUT itself
#endif
    bool spooled_ = false;
    bool written_ = false;
    HANDLE hostHandle_ = nullptr;
    bool committed_ = false;
};

#ifndef _WIN32
// For a handler of a signal that ends the run: removes this run's temporary file, if it has
// one. Safe in a signal handler.
void removeTemporaryFileInSignal() noexcept;
#endif

}  // namespace cssfilter::cli
