// -o OUT on what a user may name: links, FIFOs, devices, read-only files, the input itself, and
// runs ended by a signal. OUT is never replaced by something else and no temporary file stays.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"

namespace cssfilter::test {
namespace {

constexpr const char* kSheet = "p { color: red; margin-left: 1cm }\nh1 { font-weight: bold }\n";
constexpr int kNobody = 65534;

bool hasTemporaryFile(const std::vector<std::string>& names) {
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& name) { return name.find(".tmp-") != std::string::npos; });
}

struct stat statOf(const std::string& path, bool followLinks = true) {
    struct stat info {};
    const int rc = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    EXPECT_EQ(rc, 0) << path << ": " << std::strerror(errno);
    return info;
}

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        sheet = dir.file("sheet.css");
        writeFile(sheet, std::string(kSheet));
        const RunResult r = runCli({"roundtrip", sheet, "-o", dir.file("expected.css")});
        ASSERT_EQ(r.status, 0) << r.err;
        expected = readFile(dir.file("expected.css"));
        ASSERT_FALSE(expected.empty());
        ::unlink(dir.file("expected.css").c_str());
    }

    TempDir dir;
    std::string sheet;
    std::string expected;  // what roundtrip writes for the sheet
};

TEST_F(OutputFileTest, ALinkIsFollowedAndStays) {
    struct Case {
        const char* name;
        std::string link;       // what OUT is
        std::string pointsTo;  // what it names
        std::string replaced;  // the file that gets the output
        bool replacedExists;
    };
    ::mkdir(dir.file("sub").c_str(), 0755);
    writeFile(dir.file("sub/target.css"), std::string("old\n"));
    const Case cases[] = {
        {"relative link", dir.file("rel.css"), "sub/target.css", dir.file("sub/target.css"), true},
        {"absolute link", dir.file("abs.css"), dir.file("sub/target.css"), dir.file("sub/target.css"), true},
        {"link to a link", dir.file("chain.css"), "rel.css", dir.file("sub/target.css"), true},
        {"dangling link", dir.file("dangling.css"), "sub/new.css", dir.file("sub/new.css"), false},
        {"link out of a directory", dir.file("sub/up.css"), "../plain.css", dir.file("plain.css"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::symlink(c.pointsTo.c_str(), c.link.c_str()), 0) << std::strerror(errno);
        if (c.replacedExists) writeFile(c.replaced, std::string("old\n"));
        const RunResult r = runCli({"roundtrip", sheet, "-o", c.link});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(S_ISLNK(statOf(c.link, false).st_mode)) << "the link was replaced";
        EXPECT_EQ(readFile(c.replaced), expected);
        EXPECT_FALSE(hasTemporaryFile(dir.entries()));
        EXPECT_FALSE(hasTemporaryFile(TempDir::entriesOf(dir.file("sub"))));
    }
}

TEST_F(OutputFileTest, AFifoIsWrittenInPlace) {
    const std::string fifo = dir.file("out.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    for (const char* command : {"roundtrip", "export"}) {
        SCOPED_TRACE(command);
        std::string input = sheet;
        if (std::string(command) == "export") {
            ASSERT_EQ(runCli({"import", sheet, "-o", dir.file("s.lst")}).status, 0);
            ASSERT_EQ(runCli({"wrap", dir.file("s.lst"), "-o", dir.file("s.blk")}).status, 0);
            input = dir.file("s.blk");
        }
        std::string received;
        std::thread reader([&] { received = readFile(fifo); });
        const RunResult r = runCli({command, input, "-o", fifo});
        reader.join();
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(received, expected);
        EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode)) << "the FIFO was replaced";
        EXPECT_FALSE(hasTemporaryFile(dir.entries()));
    }
}

// A character device made here, never the system's own /dev/null or /dev/full.
TEST_F(OutputFileTest, ACharacterDeviceIsWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a character device needs root";
    const std::string null = dir.file("null");
    const std::string full = dir.file("full");
    ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
    ASSERT_EQ(::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0) << std::strerror(errno);

    ASSERT_EQ(runCli({"import", sheet, "-o", dir.file("s.lst")}).status, 0);
    ASSERT_EQ(runCli({"wrap", dir.file("s.lst"), "-o", dir.file("s.blk")}).status, 0);
    const std::string list = dir.file("s.lst");
    const std::string block = dir.file("s.blk");
    const std::vector<std::string> before = dir.entries();

    const RunResult toNull = runCli({"import", sheet, "-o", null});
    EXPECT_EQ(toNull.status, 0) << toNull.err;
    // A full device fails the write: every route gives the same status, and the device stays.
    struct Case {
        std::vector<std::string> args;
        bool toStandardOutput;  // standard output is the full device, opened for appending
    };
    const Case cases[] = {
        {{"roundtrip", sheet, "-o", full}, false},  {{"import", sheet, "-o", full}, false},
        {{"wrap", list, "-o", full}, false},        {{"export", block, "-o", full}, false},
        {{"export", block, "--memory", "-o", full}, false},
        {{"export", block}, true},                  {{"export", block, "--memory"}, true},
        {{"roundtrip", sheet}, true},               {{"explain", sheet}, true},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) shown += " " + arg;
        SCOPED_TRACE(shown);
        RunOptions options;
        if (c.toStandardOutput) {
            options.stdoutKind = StdoutKind::AppendToFile;
            options.appendPath = full;
        }
        const RunResult r = runCli(c.args, options);
        EXPECT_EQ(r.status, 5) << r.err;
        const std::string named = c.toStandardOutput ? "standard output" : "'" + full + "'";
        EXPECT_EQ(r.err, "cssfilter: cannot write " + named + ": No space left on device\n");
    }
    for (const std::string& device : {null, full}) {
        const struct stat info = statOf(device);
        EXPECT_TRUE(S_ISCHR(info.st_mode)) << device << " was replaced";
    }
    EXPECT_EQ(dir.entries(), before);
}

// Refused as open() refuses it, even where the directory would let a rename replace it. As
// root, who may write anything, the program runs as nobody.
TEST_F(OutputFileTest, AReadOnlyFileIsRefusedAndKept) {
    RunOptions options;
    if (::geteuid() == 0) {
        options.user = kNobody;
        ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
        ASSERT_EQ(::chmod(sheet.c_str(), 0644), 0);
    }
    const std::string out = dir.file("readonly.css");
    writeFile(out, std::string("kept\n"));
    ASSERT_EQ(::chmod(out.c_str(), 0444), 0);
    const std::vector<std::string> before = dir.entries();
    for (const char* command : {"roundtrip", "import"}) {
        SCOPED_TRACE(command);
        const RunResult r = runCli({command, sheet, "-o", out}, options);
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(r.err, "cssfilter: cannot write '" + out + "': Permission denied\n");
        EXPECT_EQ(readFile(out), "kept\n");
        EXPECT_EQ(statOf(out).st_mode & 07777, 0444u);
        EXPECT_EQ(dir.entries(), before);
    }
}

TEST_F(OutputFileTest, AReplacedFileKeepsItsModeAndOwner) {
    const std::string out = dir.file("shared.css");
    writeFile(out, std::string("old\n"));
    ASSERT_EQ(::chmod(out.c_str(), 0604), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(out.c_str(), kNobody, kNobody), 0);
    }
    const RunResult r = runCli({"roundtrip", sheet, "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(out), expected);
    const struct stat info = statOf(out);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    if (root) {
        EXPECT_EQ(info.st_uid, static_cast<uid_t>(kNobody));
        EXPECT_EQ(info.st_gid, static_cast<gid_t>(kNobody));
    }
    EXPECT_FALSE(hasTemporaryFile(dir.entries()));
}

// Whatever path names it, the input is refused as OUT before it is read, and stays as it was.
TEST_F(OutputFileTest, TheInputItselfIsRefusedAsOut) {
    ::mkdir(dir.file("sub").c_str(), 0755);
    ASSERT_EQ(::link(sheet.c_str(), dir.file("hard.css").c_str()), 0);
    ASSERT_EQ(::symlink("sheet.css", dir.file("soft.css").c_str()), 0);
    ASSERT_EQ(runCli({"import", sheet, "-o", dir.file("s.lst")}).status, 0);
    ASSERT_EQ(runCli({"wrap", dir.file("s.lst"), "-o", dir.file("s.blk")}).status, 0);
    const std::string list = readFile(dir.file("s.lst"));
    const std::string block = readFile(dir.file("s.blk"));
    const std::vector<std::string> before = dir.entries();

    struct Case {
        std::vector<std::string> args;
        std::string stdinPath;  // "" for none
        std::string out;        // as the message names it
    };
    const Case cases[] = {
        {{"roundtrip", sheet, "-o", sheet}, "", sheet},
        {{"import", sheet, "-o", dir.file("sub/../sheet.css")}, "", dir.file("sub/../sheet.css")},
        {{"roundtrip", sheet, "-o", dir.file("hard.css")}, "", dir.file("hard.css")},
        {{"roundtrip", dir.file("soft.css"), "-o", sheet}, "", sheet},
        {{"roundtrip", sheet, "-o", dir.file("soft.css")}, "", dir.file("soft.css")},
        {{"roundtrip", "-", "-o", sheet}, sheet, sheet},
        {{"roundtrip", "-o", sheet}, sheet, sheet},
        {{"wrap", dir.file("s.lst"), "-o", dir.file("s.lst")}, "", dir.file("s.lst")},
        {{"export", dir.file("s.blk"), "-o", dir.file("s.blk")}, "", dir.file("s.blk")},
        {{"export", dir.file("s.blk"), "--memory", "-o", dir.file("s.blk")}, "", dir.file("s.blk")},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) shown += " " + arg;
        SCOPED_TRACE(shown + (c.stdinPath.empty() ? "" : " < " + c.stdinPath));
        RunOptions options;
        if (!c.stdinPath.empty()) options.stdinPath = c.stdinPath;
        const RunResult r = runCli(c.args, options);
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(r.err, "cssfilter: '" + c.out + "' is the input file itself: give another OUT\n");
        EXPECT_EQ(readFile(sheet), kSheet);
        EXPECT_EQ(readFile(dir.file("s.lst")), list);
        EXPECT_EQ(readFile(dir.file("s.blk")), block);
        EXPECT_EQ(dir.entries(), before);
    }
}

TEST_F(OutputFileTest, ADirectoryIsRefusedAsOut) {
    ::mkdir(dir.file("folder").c_str(), 0755);
    const RunResult r = runCli({"roundtrip", sheet, "-o", dir.file("folder")});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, "cssfilter: cannot write '" + dir.file("folder") + "': it is a directory\n");
}

// The program is held reading a FIFO that the test keeps open without writing, while its
// temporary file exists; then the signal comes.
// A sheet whose records outgrow what the import plans for them, so that the StyleList grows
// while it is made.
std::string growingSheet() {
    std::string css;
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i);
        css += ".c" + n + " { color: #" + std::to_string(100000 + i) + "; margin: " + n + "px 2px 3px 4px; padding: 1pt " +
               n + "pt; border: 1px solid red; font: italic bold 12pt/14pt serif; text-indent: " + n +
               "px; background-color: blue; line-height: 1.5 }\n";
    }
    return css;
}

// -o OUT gets the StyleList made in the file that replaces OUT; standard output gets it written
// from memory, as before: the bytes are the same, and no temporary file stays.
TEST_F(OutputFileTest, AnImportMadeInTheReplacingFileHasTheBytesOfOneWritten) {
    struct Case {
        const char* name;
        std::string css;
        bool targetExists;
    };
    const Case cases[] = {{"small, new OUT", kSheet, false},
                          {"growing, new OUT", growingSheet(), false},
                          {"growing, OUT replaced", growingSheet(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string css = dir.file("in.css");
        const std::string out = dir.file("out.lst");
        writeFile(css, c.css);
        if (c.targetExists) writeFile(out, std::string(100000, 'x'));
        const RunResult written = runCli({"import", css});
        ASSERT_EQ(written.status, 0) << written.err;
        ASSERT_GT(written.out.size(), 16u);
        const RunResult made = runCli({"import", css, "-o", out});
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(made.out, "");
        EXPECT_EQ(readFile(out), written.out);
        EXPECT_FALSE(hasTemporaryFile(dir.entries()));
        ::unlink(out.c_str());
    }
}

// Whether the filter refuses the sheet or the file that would take its StyleList may not grow
// (standing for a full disk), OUT keeps its bytes and no temporary file stays.
TEST_F(OutputFileTest, AFailedImportLeavesOutAsItWasAndNoTemporaryFile) {
    const std::string out = dir.file("out.lst");
    const std::string refused = dir.file("page.html");
    const std::string large = dir.file("large.css");
    writeFile(refused, std::string("<html><body><p>no style here</p></body></html>\n"));
    writeFile(large, growingSheet());
    struct Case {
        const char* name;
        std::string shellPrefix;  // run under sh with this before the command, or directly when empty
        std::string input;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"refused by the filter", "", refused, 9, "failed with 9"},
        // A limit below the StyleList's size: the signal that would end the run is ignored, as a
        // shell may leave it, so that the failure comes back as a call's error.
        {"the file may not take the planned list", "trap '' XFSZ; ulimit -f 64; ", large, 5,
         "cannot write '" + out + "': File too large"},
        // 2100 blocks of 512 bytes: room for the list as planned, not for its growth.
        {"the file may not grow with the list", "trap '' XFSZ; ulimit -f 2100; ", large, 5,
         "cannot write '" + out + "': File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(out, std::string("previous\n"));
        const std::vector<std::string> before = dir.entries();
        const RunResult r =
            c.shellPrefix.empty()
                ? runCli({"import", c.input, "-o", out})
                : runProgram("/bin/sh", {"-c", c.shellPrefix + "exec '" + std::string(CSSFILTER_CLI) + "' import '" +
                                                   c.input + "' -o '" + out + "'"});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(readFile(out), "previous\n");
        EXPECT_EQ(dir.entries(), before);
    }
}

// A file-size limit that ends the run with its signal, in the StyleList made in the replacing
// file and in text written to it: the temporary file goes with the run.
TEST_F(OutputFileTest, AFileSizeLimitEndsTheRunWithoutATemporaryFile) {
    const std::string large = dir.file("large.css");
    const std::string out = dir.file("out");
    writeFile(large, growingSheet());
    for (const char* command : {"import", "roundtrip"}) {
        SCOPED_TRACE(command);
        writeFile(out, std::string("previous\n"));
        const std::vector<std::string> before = dir.entries();
        const RunResult r = runProgram(
            "/bin/sh", {"-c", "trap - XFSZ; ulimit -f 64; '" + std::string(CSSFILTER_CLI) + "' " + command + " '" + large +
                                  "' -o '" + out + "'; echo status $?"});
        // The shell reports a run ended by a signal as 128 and its number.
        EXPECT_NE(r.out.find("status " + std::to_string(128 + SIGXFSZ)), std::string::npos) << r.out << r.err;
        EXPECT_EQ(readFile(out), "previous\n");
        EXPECT_EQ(dir.entries(), before);
    }
}

TEST_F(OutputFileTest, ASignalRemovesTheTemporaryFileAndEndsTheRunWithTheSignal) {
    const std::string input = dir.file("in.fifo");
    const std::string out = dir.file("out.css");
    ASSERT_EQ(::mkfifo(input.c_str(), 0644), 0);
    writeFile(out, std::string("previous\n"));
    const std::vector<std::string> before = dir.entries();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const int holder = ::open(input.c_str(), O_RDWR);  // a writer that never writes: the read waits
        ASSERT_GE(holder, 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int devnull = ::open("/dev/null", O_RDWR);
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            ::execl(CSSFILTER_CLI, CSSFILTER_CLI, "import", input.c_str(), "-o", out.c_str(), nullptr);
            ::_exit(127);
        }
        bool started = false;
        for (int i = 0; i < 1000 && !started; ++i) {
            started = hasTemporaryFile(dir.entries());
            if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(started) << "no temporary file appeared";
        // Give the program time to reach its read of the FIFO.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(child, signal);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(holder);
        EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), signal);
        }
        EXPECT_EQ(dir.entries(), before);
        EXPECT_EQ(readFile(out), "previous\n");
    }
}

}  // namespace
}  // namespace cssfilter::test
