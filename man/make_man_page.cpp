// cssfilter_make_man_page CSSFILTER SOURCE_DATE_EPOCH OUTPUT
// Runs cssfilter for its version, its help and each listed command's help, and writes the
// man page set from them.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "man_page.h"

namespace {

// The standard output of PROGRAM ARGS; fails unless it exits with 0.
std::string capture(const std::string& program, const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The child's standard output becomes the pipe's write end. Its standard error is left
        // alone, so its messages still reach the user.
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // execv does not search PATH, so the program must be given as a usable path. It returns
        // only when it fails.
        execv(program.c_str(), argv.data());
        // _exit leaves the stdio buffers copied from the parent unflushed. The status 127 makes
        // the parent report the command as failed.
        _exit(127);
    }
    // While the parent held the write end open, read would never report the end of the output.
    close(fds[1]);
    std::string out;
    char buffer[4096];
    // The pipe is drained before waitpid; a child with more output than the pipe holds would
    // otherwise block on writing while the parent waited for it to exit.
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::string command = program;
    for (const std::string& arg : args) command += " " + arg;
    // A child killed by a signal has no exit status and counts as failed too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(command + " failed");
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: cssfilter_make_man_page CSSFILTER SOURCE_DATE_EPOCH OUTPUT\n", stderr);
        return 2;
    }
    try {
        const std::string cli = argv[1];
        cssfilter::man::HelpTexts texts;
        // "cssfilter 1.0.0"
        std::string version = capture(cli, {"--version"});
        while (!version.empty() && (version.back() == '\n' || version.back() == '\r')) version.pop_back();
        // Takes what follows the last space: at index 9 in "cssfilter 1.0.0", giving "1.0.0".
        // Without a space, npos + 1 wraps to 0 and the whole text is kept.
        texts.version = version.substr(version.rfind(' ') + 1);
        texts.toolHelp = capture(cli, {"--help"});
        // The command names come from the tool's own help, so that has to be captured before the
        // help of each command.
        texts.commands = cssfilter::man::listedCommands(texts.toolHelp);
        if (texts.commands.empty()) throw std::runtime_error(cli + " --help lists no commands");
        for (cssfilter::man::CommandHelp& command : texts.commands) command.help = capture(cli, {"help", command.name});

        const std::time_t epoch = static_cast<std::time_t>(std::strtoll(argv[2], nullptr, 10));
        std::tm utc{};
        // UTC keeps the date on the page independent of the time zone of the machine that builds
        // it.
        gmtime_r(&epoch, &utc);
        char date[16];
        std::strftime(date, sizeof date, "%Y-%m-%d", &utc);

        const std::string output = argv[3];
        // The page is written beside the output and renamed over it only after a successful flush,
        // so a failed write leaves an existing output as it was. The inner scope closes the stream
        // before the rename.
        const std::string temporary = output + ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << cssfilter::man::renderManPage(texts, date);
            if (!out.flush()) throw std::runtime_error("cannot write " + temporary);
        }
        if (std::rename(temporary.c_str(), output.c_str()) != 0) throw std::runtime_error("cannot write " + output);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cssfilter_make_man_page: %s\n", error.what());
        return 1;
    }
    return 0;
}
