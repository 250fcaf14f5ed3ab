// Import time against the number of distinct selectors: the cost per selector should stay
// flat from a thousand to a hundred thousand. Run with --benchmark_filter as needed.
#include <benchmark/benchmark.h>

#include <string>

#include "filter/exports.h"

namespace {

// `count` rules with distinct names, each with a few declarations, every tenth name repeated
// by a later rule so that duplicates are looked up too.
std::string sheetOf(int64_t count) {
    std::string css;
    for (int64_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        css += ".c" + n + " p, #i" + n + " { margin: " + std::to_string(i % 50) +
               "pt 2pt; color: #" + std::to_string(100000 + i % 800000) + "; font-family: Arial, sans-serif }\n";
        if (i % 10 == 9) css += ".c" + std::to_string(i / 2) + " p { font-weight: bold }\n";
    }
    return css;
}

void importSheet(benchmark::State& state) {
    const std::string css = sheetOf(state.range(0));
    for (auto _ : state) {
        HGLOBAL styles = nullptr;
        if (QV_Import(0, 0, css.c_str(), &styles, 0, 0) != 0) {
            state.SkipWithError("the import failed");
            break;
        }
        GlobalFree(styles);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(css.size()));
}

BENCHMARK(importSheet)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
