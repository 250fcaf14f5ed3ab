/*
 * Starts a program in a child process with chosen standard streams, waits for it and gathers its
 * exit status, output and peak memory for the tests. Standard error goes through a file in a
 * scratch TempDir, and so does standard output unless the options ask for a pipe or an appended
 * file. The parent drains a pipe before it waits and reads the files after the child has ended,
 * when they are complete. The file helpers move whole contents as raw bytes, and a file that
 * cannot be opened reads as empty.
 */
#include "cli_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace cssfilter::test {

namespace {

std::string readAllFd(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal may interrupt the read before any byte arrives, so EINTR is retried. Any other
        // error ends the loop like end of file, keeping what was read.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    TempDir scratch;
    const std::string outPath = scratch.file("stdout");
    const std::string errPath = scratch.file("stderr");
    int pipeFds[2] = {-1, -1};
    if (options.stdoutKind == StdoutKind::Pipe && ::pipe(pipeFds) != 0) throw std::runtime_error("pipe");

    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // The pointers refer into the strings of argv, so argv must not grow or change from here until
    // execv.
    for (std::string& arg : argv) cargv.push_back(arg.data());
    cargv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        const int in = ::open(options.stdinPath.c_str(), O_RDONLY);
        int out = -1;
        switch (options.stdoutKind) {
            case StdoutKind::File: out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); break;
            case StdoutKind::Pipe: out = pipeFds[1]; ::close(pipeFds[0]); break;
            case StdoutKind::AppendToFile: out = ::open(options.appendPath.c_str(), O_WRONLY | O_APPEND); break;
        }
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The child leaves through _exit, so the parent's destructors and buffered output do not
        // run twice. Here 127 means a stream could not be opened, below that execv failed.
        if (in < 0 || out < 0 || err < 0) ::_exit(127);
        // Groups go first and the user last: once setuid has given up root, the process may no
        // longer change its groups.
        if (options.user >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(options.user)) != 0 ||
                                  ::setuid(static_cast<uid_t>(options.user)) != 0)) {
            ::_exit(126);
        }
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(program.c_str(), cargv.data());
        ::_exit(127);
    }
    RunResult result;
    if (options.stdoutKind == StdoutKind::Pipe) {
        ::close(pipeFds[1]);
        // Reading to the end before wait4 matters: a child with more output than the pipe holds
        // would block in write and never exit.
        result.out = readAllFd(pipeFds[0]);
        ::close(pipeFds[0]);
    }
    int status = 0;
    struct rusage usage {};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.peakKilobytes = usage.ru_maxrss;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (options.stdoutKind == StdoutKind::File) result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

RunResult runCli(const std::vector<std::string>& args, const RunOptions& options) {
    return runProgram(CSSFILTER_CLI, args, options);
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/cssfilter-cli-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The overload with an error code keeps remove_all from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::entriesOf(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    // Directory order is unspecified, so sorting lets two listings be compared directly.
    std::sort(names.begin(), names.end());
    return names;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void writeFile(const std::string& path, const Bytes& bytes) { writeFile(path, std::string(bytes.begin(), bytes.end())); }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes readBytes(const std::string& path) {
    const std::string text = readFile(path);
    return Bytes(text.begin(), text.end());
}

}  // namespace cssfilter::test
