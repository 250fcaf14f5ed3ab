// Runs a fuzz target without libFuzzer: over every file of the corpus directories (or files)
// named on the command line, each whole and cut short at a few places, so that every build
// replays the seeds and the regression inputs. A failed check aborts with the input named.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void runOne(const std::vector<uint8_t>& bytes, size_t size) {
    // A copy of exactly `size` bytes, so that a read past the input is a read past a heap block.
    std::vector<uint8_t> input(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path path(argv[i]);
        std::error_code error;
        if (fs::is_directory(path, error)) {
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path, error))
                if (entry.is_regular_file()) files.push_back(entry.path());
        } else if (fs::is_regular_file(path, error)) {
            files.push_back(path);
        }
        if (error) {
            std::fprintf(stderr, "cannot read %s: %s\n", argv[i], error.message().c_str());
            return 2;
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR_OR_FILE...  (no input found)\n", argc > 0 ? argv[0] : "seed_runner");
        return 2;
    }

    size_t runs = 0;
    for (const fs::path& file : files) {
        const std::vector<uint8_t> bytes = readFile(file);
        std::fprintf(stderr, "%s (%zu bytes)\n", file.string().c_str(), bytes.size());
        std::fflush(stderr);
        const size_t cuts[] = {bytes.size(), bytes.size() - bytes.size() / 3, bytes.size() / 2, bytes.size() > 0 ? bytes.size() - 1 : 0};
        for (size_t i = 0; i < std::size(cuts); ++i) {
            if (i > 0 && std::find(cuts, cuts + i, cuts[i]) != cuts + i) continue;
            runOne(bytes, cuts[i]);
            ++runs;
        }
    }
    std::printf("%zu inputs from %zu files ran clean\n", runs, files.size());
    return 0;
}
