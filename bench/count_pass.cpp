// The yardstick of the import benchmark: one plain pass over a file that counts "{", "}",
// ";" and ":". It takes the file the way `cssfilter import` does (a regular file mapped from
// the file cache, anything else read at its size into a buffer), so the two whole-process
// times differ by the work done on the text alone.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: count_pass FILE\n", stderr);
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "count_pass: cannot read %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
    const size_t expected = regular ? static_cast<size_t>(info.st_size) : 0;
    std::vector<uint8_t> bytes;
    const uint8_t* text = nullptr;
    size_t size = 0;
    void* mapping = regular ? ::mmap(nullptr, expected, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    if (mapping != MAP_FAILED) {
        text = static_cast<const uint8_t*>(mapping);
        size = expected;
    } else {
        bytes.resize(expected);
        size_t filled = 0;
        while (filled < expected) {
            const ssize_t n = ::read(fd, bytes.data() + filled, expected - filled);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            filled += static_cast<size_t>(n);
        }
        text = bytes.data();
        size = filled;
    }
    ::close(fd);

    uint64_t open = 0, close = 0, semicolon = 0, colon = 0;
    for (size_t i = 0; i < size; ++i) {
        switch (text[i]) {
            case '{': ++open; break;
            case '}': ++close; break;
            case ';': ++semicolon; break;
            case ':': ++colon; break;
            default: break;
        }
    }
    if (mapping != MAP_FAILED) ::munmap(mapping, expected);
    std::printf("{ %llu  } %llu  ; %llu  : %llu\n", static_cast<unsigned long long>(open),
                static_cast<unsigned long long>(close), static_cast<unsigned long long>(semicolon),
                static_cast<unsigned long long>(colon));
    return 0;
}
