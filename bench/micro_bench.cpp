// Micro-benchmarks of the stages that carry the cost of an import or an export: the scanner,
// the declaration block, value validation, the merge, record emission, record conversion
// and the CSS writer; then whole QV_Import and QV_Export calls against input size, whose
// cost per selector or per style should stay flat from a thousand to the largest inputs.
// The real-sheet cases read bench/corpus/frameworks.css (bench/fetch-corpus.sh) and fall
// back to a synthetic sheet when it is missing.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/distinct_sheet.h"
#include "bench/inputs.h"
#include "css/reader/custom_properties.h"
#include "css/reader/reader.h"
#include "css/reader/reader_internal.h"
#include "export/export_driver.h"
#include "export/export_internal.h"
#include "channel/channels.h"
#include "filter/exports.h"
#include "hostformat/block_readers.h"
#include "import/import_internal.h"
#include "platform/native_host.h"

namespace {

using namespace cssfilter;

const std::string& corpusSheet() {
    static const std::string text = [] {
        std::ifstream in(std::string(CSSFILTER_SOURCE_DIR) + "/bench/corpus/frameworks.css", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return bytes.empty() ? bench::syntheticSheet(12000) : bytes;
    }();
    return text;
}

struct Chunks {
    std::vector<std::string> selectors;
    std::vector<std::string> blocks;  // the block of each rule, after its selector chunk
};

// The chunks of the corpus as the scanner cuts them.
const Chunks& corpusChunks() {
    static const Chunks chunks = [] {
        Chunks out;
        reader::ReaderState state;
        state.input = corpusSheet();
        bool afterSelector = false;
        do {
            reader::nextChunk(state);
            if (state.scanState == reader::ScanState::SelectorChunk) {
                out.selectors.emplace_back(state.chunk.view());
                afterSelector = true;
            } else if (state.scanState == reader::ScanState::BlockChunk) {
                if (afterSelector) out.blocks.emplace_back(state.chunk.view());
                afterSelector = false;
                state.scanState = reader::ScanState::SeekSelector;
            }
        } while (!state.atEnd());
        return out;
    }();
    return chunks;
}

void scanner(benchmark::State& state) {
    const std::string& text = corpusSheet();
    size_t chunks = 0;
    for (auto _ : state) {
        reader::ReaderState reading;
        reading.input = text;
        do {
            reader::nextChunk(reading);
            ++chunks;
            benchmark::DoNotOptimize(reading.chunk.data());
            if (reading.scanState == reader::ScanState::BlockChunk) reading.scanState = reader::ScanState::SeekSelector;
        } while (!reading.atEnd());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["chunks/s"] = benchmark::Counter(static_cast<double>(chunks), benchmark::Counter::kIsRate);
}
BENCHMARK(scanner)->Unit(benchmark::kMillisecond);

// The first pass on a sheet of distinct selectors: the custom property definitions gathered
// before the sheet is read; beside it, the test that a sheet without var() or rem skips it.
void firstPass(benchmark::State& state) {
    static const std::string css = bench::distinctSheet(corpusSheet(), 8);
    size_t definitions = 0;
    for (auto _ : state) {
        const reader::SheetDefinitions sheet(css);
        definitions = sheet.properties.size();
        benchmark::DoNotOptimize(definitions);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * css.size()));
    state.counters["definitions"] = static_cast<double>(definitions);
}
BENCHMARK(firstPass)->Unit(benchmark::kMillisecond);

void firstPassNeeded(benchmark::State& state) {
    const std::string css = bench::syntheticSheet(100000);
    for (auto _ : state) benchmark::DoNotOptimize(reader::needsSheetDefinitions(css));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * css.size()));
}
BENCHMARK(firstPassNeeded)->Unit(benchmark::kMillisecond);

void selectorList(benchmark::State& state) {
    const Chunks& chunks = corpusChunks();
    size_t bytes = 0;
    for (const std::string& chunk : chunks.selectors) bytes += chunk.size();
    for (auto _ : state) {
        for (const std::string& chunk : chunks.selectors) benchmark::DoNotOptimize(reader::parseSelectorList(chunk));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * chunks.selectors.size()));
}
BENCHMARK(selectorList)->Unit(benchmark::kMillisecond);

void declarationBlock(benchmark::State& state) {
    const Chunks& chunks = corpusChunks();
    size_t bytes = 0;
    for (const std::string& chunk : chunks.blocks) bytes += chunk.size();
    for (auto _ : state) {
        for (const std::string& chunk : chunks.blocks) benchmark::DoNotOptimize(reader::parseDeclarationBlock(chunk));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * chunks.blocks.size()));
}
BENCHMARK(declarationBlock)->Unit(benchmark::kMillisecond);

void validation(benchmark::State& state) {
    // The kinds of value real sheets give the properties the filter knows, as the reader
    // hands them over (trimmed), valid and not.
    static const std::pair<PropertyId, std::string_view> kCases[] = {
        {prop::kColor, "#212529"},
        {prop::kColor, "rgba(0, 0, 0, 0.5)"},
        {prop::kColor, "var(--bs-body-color)"},
        {prop::kBackgroundColor, "transparent"},
        {prop::kBackgroundColor, "WhiteSmoke"},
        {prop::kBorderTopColor, "currentcolor"},
        {prop::kDisplay, "inline-block"},
        {prop::kDisplay, "table-cell"},
        {prop::kMarginTop, "0"},
        {prop::kMarginLeft, "-0.75rem"},
        {prop::kPaddingRight, "1.5em"},
        {prop::kWidth, "100%"},
        {prop::kHeight, "auto"},
        {prop::kLineHeight, "1.5"},
        {prop::kFontWeight, "700"},
        {prop::kFontWeight, "bold"},
        {prop::kFontStyle, "italic"},
        {prop::kTextAlign, "center"},
        {prop::kVerticalAlign, "middle"},
        {prop::kBorderTopStyle, "solid"},
        {prop::kBorderTopWidth, "thin"},
        {prop::kPosition, "absolute"},
        {prop::kZIndex, "1000"},
        {prop::kOpacity, ".65"},
        {prop::kWhiteSpace, "nowrap"},
        {prop::kOverflow, "hidden"},
        {prop::kListStyleType, "none"},
        {prop::kTextTransform, "uppercase"},
        {prop::kFontSize, "calc(1.375rem + 1.5vw)"},
        {prop::kFontFamily, "system-ui"},
    };
    for (auto _ : state) {
        for (const auto& [id, value] : kCases) benchmark::DoNotOptimize(reader::isValidValue(id, value));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * std::size(kCases)));
}
BENCHMARK(validation);

// Every selector text of a sheet, in document order, duplicates kept.
std::vector<std::string> selectorTexts(const Stylesheet& sheet) {
    std::vector<std::string> names;
    for (const auto& rule : sheet.rules())
        for (const auto& selector : rule->selectors()) names.emplace_back(selector->text());
    return names;
}

void merge(benchmark::State& state) {
    const std::string& text = corpusSheet();
    size_t names = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto sheet = std::make_unique<Stylesheet>();
        parseStylesheet(text.c_str(), *sheet);
        const std::vector<std::string> texts = selectorTexts(*sheet);
        state.ResumeTiming();
        for (const std::string& name : texts) benchmark::DoNotOptimize(&sheet->mergedStyle(name));
        names += texts.size();
        state.PauseTiming();
        sheet.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(names));
}
BENCHMARK(merge)->Unit(benchmark::kMillisecond);

// Records of every selector of a parsed sheet into the output block: the emission alone,
// each name merged as the import merges it, the sheet read beforehand.
void emitAll(benchmark::State& state, const std::string& text) {
    uint64_t records = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        HGLOBAL styles = nullptr;
        auto importer = std::make_unique<CssImporter>(0, 0, text.c_str(), &styles, 0, 0);
        importer->decodeInputText();
        parseStylesheet(importer->text(), importer->stylesheet);
        importing::ImportState emission(*importer, nullptr);
        state.ResumeTiming();
        importing::emitRecords(emission);
        state.PauseTiming();
        records += importer->recordCount;
        bytes += importer->usedSize;
        importer.reset();
        GlobalFree(styles);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(records));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void recordEmission(benchmark::State& state) { emitAll(state, corpusSheet()); }
BENCHMARK(recordEmission)->Unit(benchmark::kMillisecond);

// The same on the corpus renamed per copy (see importDistinct): every name a new record.
void recordEmissionDistinct(benchmark::State& state) {
    static const std::string css = bench::distinctSheet(corpusSheet(), 8);
    emitAll(state, css);
}
BENCHMARK(recordEmissionDistinct)->Unit(benchmark::kMillisecond);

// The UTF-16 names of every distinct selector text of the corpus renamed per copy, as the
// emission converts them before it begins each record.
void nameConversion(benchmark::State& state) {
    static const std::string css = bench::distinctSheet(corpusSheet(), 8);
    static Stylesheet* const sheet = [] {
        auto* made = new Stylesheet;
        parseStylesheet(css.c_str(), *made);
        return made;
    }();
    HGLOBAL styles = nullptr;
    CssImporter importer(0, 0, "p{}", &styles, 0, 0);
    importing::ImportState emission(importer, nullptr);
    size_t units = 0;
    for (auto _ : state) {
        for (const std::string_view text : sheet->namesInOrder()) {
            if (importing::convertName(emission, text)) units += emission.selectorTextW.size();
        }
    }
    benchmark::DoNotOptimize(units);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * sheet->namesInOrder().size()));
}
BENCHMARK(nameConversion)->Unit(benchmark::kMillisecond);

// A StyleBlock of `styles` synthetic styles in a global block, as the host holds it.
HGLOBAL styleBlockOf(size_t styles) {
    const std::vector<uint8_t> bytes = bench::syntheticStyleBlock(styles);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// Every style of the block converted into rule text as the export's walk converts it, without
// reduction; the rules stay in `rules` when `keep` is set, else each is cleared after it is made.
void convertAll(CssExporter& exporter, exporting::RuleText& rules, bool keep) {
    const hostformat::StyleSectionView view =
        hostformat::readStyleBlock(ByteView(exporter.block(), exporter.blockBytes()));
    std::basic_string<WCHAR> wide;
    std::string selector;
    for (const ByteView& record : view.records) {
        namespace rec = hostformat::rec;
        exporting::FixedPart fixed;
        record.copyTo(0, fixed.data(), fixed.size());
        const ByteView name = record.sub(rec::kName, record.u16(rec::kNameSize));
        selector.clear();
        exporting::appendSelectorText(name, wide, selector);
        exporting::convertStyleRecord(exporter, {ByteView(fixed.data(), fixed.size()), name}, selector, rules);
        if (!keep) rules.clear();
    }
}

void recordConversion(benchmark::State& state) {
    HGLOBAL block = styleBlockOf(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        HGLOBAL text = nullptr;
        DWORD written = 0;
        auto exporter = std::make_unique<CssExporter>(block, INVALID_HANDLE_VALUE, &text, nullptr, &written);
        exporter->checkArguments();
        exporting::RuleText rules;
        state.ResumeTiming();
        convertAll(*exporter, rules, false);
        state.PauseTiming();
        exporter.reset();
        GlobalFree(text);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * state.range(0)));
    GlobalFree(block);
}
BENCHMARK(recordConversion)->Arg(10000)->Unit(benchmark::kMillisecond);

// The writer alone: the rule text of every style made beforehand, then printed and handed over.
void cssWriter(benchmark::State& state) {
    HGLOBAL block = styleBlockOf(static_cast<size_t>(state.range(0)));
    uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        HGLOBAL text = nullptr;
        DWORD written = 0;
        auto exporter = std::make_unique<CssExporter>(block, INVALID_HANDLE_VALUE, &text, nullptr, &written);
        exporter->checkArguments();
        exporting::RuleText rules;
        convertAll(*exporter, rules, true);
        state.ResumeTiming();
        exporting::writeStylesheet(*exporter, rules);
        exporter->finishExport();
        state.PauseTiming();
        bytes += written;
        exporter.reset();
        GlobalFree(text);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    GlobalFree(block);
}
BENCHMARK(cssWriter)->Arg(10000)->Unit(benchmark::kMillisecond);

// ---- whole calls ----

void importCall(benchmark::State& state, const std::string& css, int64_t n) {
    for (auto _ : state) {
        HGLOBAL styles = nullptr;
        if (QV_Import(0, 0, css.c_str(), &styles, 0, 0) != 0) {
            state.SkipWithError("the import failed");
            break;
        }
        GlobalFree(styles);
    }
    state.SetComplexityN(n);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * css.size()));
    state.SetItemsProcessed(state.iterations() * n);
}

void importSynthetic(benchmark::State& state) {
    const std::string css = bench::syntheticSheet(static_cast<size_t>(state.range(0)));
    importCall(state, css, state.range(0));
}
BENCHMARK(importSynthetic)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

void importCorpus(benchmark::State& state) { importCall(state, corpusSheet(), 1); }
BENCHMARK(importCorpus)->Unit(benchmark::kMillisecond);

// The corpus 8 times over with its class and id names renamed per copy: the records of every
// copy are new, as in a real sheet of that size, where the repeated corpus would merge.
void importDistinct(benchmark::State& state) {
    static const std::string css = bench::distinctSheet(corpusSheet(), 8);
    importCall(state, css, 1);
}
BENCHMARK(importDistinct)->Unit(benchmark::kMillisecond);

void exportCall(benchmark::State& state, bool toFile) {
    const auto styles = static_cast<size_t>(state.range(0));
    HGLOBAL block = styleBlockOf(styles);
    char path[] = "/tmp/cssfilter_bench_XXXXXX";
    const int fd = toFile ? ::mkstemp(path) : -1;
    if (fd >= 0) ::unlink(path);
    HANDLE file = fd >= 0 ? platform::fileHandleFromFd(fd) : INVALID_HANDLE_VALUE;
    uint64_t bytes = 0;
    for (auto _ : state) {
        HGLOBAL text = nullptr;
        DWORD written = 0;
        if (fd >= 0) ::lseek(fd, 0, SEEK_SET);
        if (QV_Export(block, file, toFile ? nullptr : &text, nullptr, &written) != 0) {
            state.SkipWithError("the export failed");
            break;
        }
        bytes += written;
        if (text != nullptr) GlobalFree(text);
    }
    if (fd >= 0) {
        platform::releaseFileHandle(file);
        ::close(fd);
    }
    GlobalFree(block);
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void exportToMemory(benchmark::State& state) { exportCall(state, false); }
void exportToFile(benchmark::State& state) { exportCall(state, true); }
BENCHMARK(exportToMemory)->Arg(1000)->Arg(10000)->Arg(65535)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(exportToFile)->Arg(1000)->Arg(10000)->Arg(65535)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
