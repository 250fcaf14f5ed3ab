// The sheet an import is handed, read from a file: on this system a regular file is mapped,
// and what the filter sees must be the file's bytes and the zeros after them whatever the
// file's size, whatever happens to the file meanwhile.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <thread>

#include "cli/host_input.h"
#include "cli/output_file.h"
#include "cli_runner.h"

namespace cssfilter::test {
namespace {

using cli::HostInput;
using cli::readHostInput;

std::string patterned(size_t size) {
    std::string bytes(size, ' ');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

void expectBytesThenZeros(const HostInput& input, const std::string& bytes) {
    ASSERT_EQ(input.bytes().size(), bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), input.bytes().begin()));
    for (size_t k = 0; k < HostInput::kZeros; ++k) EXPECT_EQ(input.text()[bytes.size() + k], 0) << "zero " << k;
}

void appendTo(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

TEST(HostInputTest, AMappedFileGivesItsBytesThenZerosAtEverySizeAboutAPage) {
    TempDir dir;
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t sizes[] = {1, 3, page - 4, page - 3, page - 1, page, page + 1, 2 * page - 2, 2 * page, 3 * page + 5};
    for (const size_t size : sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        const std::string path = dir.file("sheet-" + std::to_string(size) + ".css");
        const std::string bytes = patterned(size);
        writeFile(path, bytes);
        const HostInput input = readHostInput(path);
        EXPECT_TRUE(input.mapped());
        expectBytesThenZeros(input, bytes);
        // Given back to the file's cache, the pages read the same when they are used again.
        input.releaseCachedPages();
        expectBytesThenZeros(input, bytes);
    }
}

// The file's last page is shared with the file until it is written: what the file gains
// after it was mapped must not show through where its end was.
TEST(HostInputTest, TheZerosStayWhenTheFileGrowsWhileMapped) {
    TempDir dir;
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    for (const size_t size : {size_t{10}, page - 2, 2 * page + 100}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const std::string path = dir.file("growing-" + std::to_string(size) + ".css");
        const std::string bytes = patterned(size);
        writeFile(path, bytes);
        const HostInput input = readHostInput(path);
        ASSERT_TRUE(input.mapped());
        appendTo(path, std::string(64, 'x'));
        expectBytesThenZeros(input, bytes);
        input.releaseCachedPages();
        expectBytesThenZeros(input, bytes);
    }
}

TEST(HostInputTest, WhatCannotBeMappedIsReadWithTheSameZeros) {
    TempDir dir;
    const std::string empty = dir.file("empty.css");
    writeFile(empty, std::string());
    const HostInput none = readHostInput(empty);
    EXPECT_FALSE(none.mapped());
    expectBytesThenZeros(none, std::string());

    const std::string fifo = dir.file("fifo.css");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string sheet = patterned(100000);
    std::thread writer([&] { writeFile(fifo, sheet); });
    const HostInput piped = readHostInput(fifo);
    writer.join();
    EXPECT_FALSE(piped.mapped());
    expectBytesThenZeros(piped, sheet);
    piped.releaseCachedPages();  // a copy keeps its bytes
    expectBytesThenZeros(piped, sheet);
}

// A file cut short under the mapping would end the run with SIGBUS where its pages are gone:
// it is a file that cannot be read instead, and the temporary file of the output goes.
TEST(HostInputDeathTest, AFileCutShortWhileMappedIsAReadFailure) {
    TempDir dir;
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const std::string path = dir.file("sheet.css");
    const std::string out = dir.file("out.lst");
    writeFile(path, patterned(3 * page));
    EXPECT_EXIT(
        {
            const cli::Output output(out, path, cli::OutputContent::Binary);
            const HostInput input = readHostInput(path);
            if (!input.mapped()) std::_Exit(3);
            if (::truncate(path.c_str(), 0) != 0) std::_Exit(4);
            volatile char first = input.text()[page];
            (void)first;
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(1), "cannot read '.*sheet.css': it was cut short while it was read");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"sheet.css"});
}

// The handler takes only the input's faults: another mapping cut short still ends the run
// with the signal, as it would without a mapped input.
TEST(HostInputDeathTest, AFaultElsewhereIsLeftAsItWas) {
    TempDir dir;
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const std::string path = dir.file("sheet.css");
    const std::string other = dir.file("other.bin");
    writeFile(path, patterned(page));
    writeFile(other, patterned(2 * page));
    EXPECT_EXIT(
        {
            // The earlier action is the default one, whatever a sanitizer put there.
            ::signal(SIGBUS, SIG_DFL);
            const HostInput input = readHostInput(path);
            const HostInput second = readHostInput(other);  // read, not mapped: one input is watched
            if (!input.mapped() || second.mapped()) std::_Exit(3);
            const int fd = ::open(other.c_str(), O_RDWR);
            void* mapped = ::mmap(nullptr, 2 * page, PROT_READ, MAP_SHARED, fd, 0);
            if (mapped == MAP_FAILED || ::ftruncate(fd, 0) != 0) std::_Exit(4);
            volatile char c = static_cast<const char*>(mapped)[page];
            (void)c;
            std::_Exit(5);
        },
        ::testing::KilledBySignal(SIGBUS), "");
}

}  // namespace
}  // namespace cssfilter::test
