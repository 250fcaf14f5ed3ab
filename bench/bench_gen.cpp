// Inputs for the benchmarks, written to standard output:
//   bench_gen sheet N    a CSS sheet of N rules with N distinct selector names
//   bench_gen styles N   a StyleBlock of N styles (at most 65535, the section's 16-bit count)
//   bench_gen distinct N FILE   N copies of the sheet FILE, each with its class and id names
//                        renamed (bench/distinct_sheet.h)
// All are deterministic, so every run and every machine measures the same bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/distinct_sheet.h"
#include "bench/inputs.h"

namespace {

int usage() {
    std::fputs("usage: bench_gen sheet N | bench_gen styles N | bench_gen distinct N FILE   (writes to standard output)\n",
               stderr);
    return 2;
}

bool writeAll(const void* data, size_t size) { return std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    char* end = nullptr;
    const unsigned long n = std::strtoul(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || n == 0) return usage();
    if (std::strcmp(argv[1], "distinct") == 0 && argc == 4) {
        std::ifstream in(argv[3], std::ios::binary);
        const std::string sheet((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "bench_gen: cannot read %s\n", argv[3]);
            return 1;
        }
        if (sheet.empty()) {
            std::fprintf(stderr, "bench_gen: %s is empty or missing\n", argv[3]);
            return 1;
        }
        const std::string css = cssfilter::bench::distinctSheet(sheet, n);
        return writeAll(css.data(), css.size()) ? 0 : 1;
    }
    if (argc != 3) return usage();
    if (std::strcmp(argv[1], "sheet") == 0) {
        const std::string css = cssfilter::bench::syntheticSheet(n);
        return writeAll(css.data(), css.size()) ? 0 : 1;
    }
    if (std::strcmp(argv[1], "styles") == 0) {
        if (n > cssfilter::bench::kMaxStyles) {
            std::fprintf(stderr, "bench_gen: a StyleBlock holds at most %zu styles\n", cssfilter::bench::kMaxStyles);
            return 2;
        }
        const std::vector<uint8_t> block = cssfilter::bench::syntheticStyleBlock(n);
        return writeAll(block.data(), block.size()) ? 0 : 1;
    }
    return usage();
}
