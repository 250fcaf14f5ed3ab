#pragma once
// Runs the built cssfilter program as a child process and collects what it gives back.
#include <cstdint>
#include <string>
#include <vector>

namespace cssfilter::test {

using Bytes = std::vector<uint8_t>;

enum class StdoutKind { File, Pipe, AppendToFile };

struct RunResult {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
    long peakKilobytes = 0;  // the child's largest resident set
};

struct RunOptions {
    std::string stdinPath = "/dev/null";
    StdoutKind stdoutKind = StdoutKind::File;
    std::string appendPath;  // for AppendToFile: standard output is this file opened for appending
    int user = -1;           // when >= 0 (and the tests run as root): the program runs as this user and group
};

RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});
RunResult runCli(const std::vector<std::string>& args, const RunOptions& options = {});

// A fresh directory, removed with its contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // The names of the entries, sorted.
    std::vector<std::string> entries() const { return entriesOf(path_); }
    static std::vector<std::string> entriesOf(const std::string& directory);

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& bytes);
void writeFile(const std::string& path, const Bytes& bytes);
std::string readFile(const std::string& path);
Bytes readBytes(const std::string& path);

}  // namespace cssfilter::test
