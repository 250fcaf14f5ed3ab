// The second yardstick of the import benchmark: what no import of a file can avoid. It takes
// the file as count_pass does and stores BYTES bytes (the StyleList's size) in OUT the way
// `cssfilter import -o OUT` makes its StyleList: the file's space reserved, the file mapped
// shared and every byte stored once, copied from the input, which is so read at least once.
// The import's time less this one is the time of the filter's own work.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "yardstick_input.h"

namespace {

int fail(const char* what, const char* name) {
    std::fprintf(stderr, "write_pass: %s %s: %s\n", what, name, std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: write_pass FILE BYTES OUT\n", stderr);
        return 2;
    }
    char* end = nullptr;
    const unsigned long long wanted = std::strtoull(argv[2], &end, 10);
    if (end == argv[2] || *end != 0 || wanted == 0) {
        std::fputs("write_pass: BYTES must be a positive number\n", stderr);
        return 2;
    }
    const size_t outSize = static_cast<size_t>(wanted);

    YardstickInput input;
    if (!input.open(argv[1])) return fail("cannot read", argv[1]);
    const uint8_t* text = input.text();
    const size_t size = input.size();
    if (size == 0) {
        std::fprintf(stderr, "write_pass: %s is empty\n", argv[1]);
        return 1;
    }

    const int out = ::open(argv[3], O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return fail("cannot write", argv[3]);
    if (::fallocate(out, 0, 0, static_cast<off_t>(outSize)) != 0) return fail("cannot reserve", argv[3]);
    void* stored = ::mmap(nullptr, outSize, PROT_READ | PROT_WRITE, MAP_SHARED, out, 0);
    if (stored == MAP_FAILED) return fail("cannot map", argv[3]);
    // The input's bytes, over and over: every byte of the output stored once.
    auto* to = static_cast<uint8_t*>(stored);
    for (size_t at = 0; at < outSize;) {
        const size_t n = std::min(outSize - at, size);
        std::memcpy(to + at, text, n);
        at += n;
    }
    ::munmap(stored, outSize);
    if (::close(out) != 0) return fail("cannot write", argv[3]);
    std::printf("stored %zu bytes of %zu\n", outSize, size);
    return 0;
}
