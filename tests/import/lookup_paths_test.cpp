// The import's shortcuts beside its plain lookups: with skipUndeclared off, every attribute
// group asks the merged view for every property it reads, as an observed import does, each
// record's declarations are fetched before anything else, and every colour and length text is
// parsed afresh instead of found among those parsed before. The records must come out byte for
// byte the same either way, whatever mix of properties, display kinds and merged rules a name has.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "css/reader/reader.h"
#include "channel/channels.h"
#include "import/import_internal.h"
#include "style_list_decoding.h"
#ifndef _WIN32
#include "platform/native_host.h"
#endif

namespace cssfilter::test {
namespace {

// The StyleList of `css` from the emission alone, with or without the shortcuts, its records
// written into the planned block or through the record buffer.
Bytes emitted(const std::string& css, bool shortcuts, bool intoBlock = true) {
    HGLOBAL styles = nullptr;
    {
        CssImporter importer(0, 0, css.c_str(), &styles, 0, 0);
        importer.decodeInputText();
        EXPECT_EQ(parseStylesheet(importer.sheetText(), importer.stylesheet, nullptr), 0);
        importing::ImportState state(importer, nullptr);
        state.skipUndeclared = shortcuts;
        state.recordsIntoBlock = intoBlock;
        importing::emitRecords(state);
        EXPECT_EQ(importer.plannedRecords, importer.stylesheet.namesInOrder().size());
    }
    if (styles == nullptr) return {};
    const auto* p = static_cast<const uint8_t*>(GlobalLock(styles));
    const Bytes bytes(p, p + GlobalSize(styles));
    GlobalUnlock(styles);
    GlobalFree(styles);
    return bytes;
}

std::string sourceFile(const std::string& relative) {
    std::ifstream in(std::string(CSSFILTER_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Declarations of every attribute group, their usable and unusable values, and some the
// groups never read.
const char* const kDeclarations[] = {
    "display: block", "display: inline", "display: list-item", "display: table-cell", "display: table-row",
    "display: none", "display: run-in", "display: table-column", "display: inline-block",
    "text-align: center", "text-align: justify", "page-break-inside: avoid", "page-break-after: avoid",
    "page-break-before: always", "page-break-before: left", "widows: 3", "orphans: 5", "line-height: 1.5em",
    "line-height: 14pt", "line-height: normal", "text-indent: -18pt", "text-indent: 2em", "text-indent: 10%",
    "border: 1px solid red", "border-top: 2px double #00f", "border-left-style: none", "border-right-width: thick",
    "border-bottom-color: green", "border-style: dotted", "margin: 1pt 2pt", "margin-left: 1cm", "margin-top: auto",
    "padding: 4px 8px 2px", "padding-left: 3pt", "padding-bottom: 1em", "vertical-align: middle",
    "width: 50%", "height: auto", "height: 2in", "position: relative", "top: 1pt", "right: 2em", "bottom: 3mm",
    "left: -1pt", "float: right", "white-space: nowrap", "white-space: pre", "list-style-type: square",
    "list-style-type: lower-roman", "list-style-type: none", "font-family: Georgia, serif", "font-size: 12pt",
    "font-size: larger", "font-size: 120%", "font-weight: bold", "font-weight: 300", "font-style: italic",
    "text-decoration: underline line-through", "text-decoration: none", "color: rgba(1, 2, 3, 0.5)",
    "color: #abc", "background-color: transparent", "background-color: hsl(120, 50%, 50%)", "z-index: 7",
    "opacity: 0.25", "font: italic bold 12pt/14pt Arial", "background: #fff", "cursor: pointer",
    "-webkit-transition: opacity .15s", "color: nonsense", "margin: 1pt 2pt 3pt 4pt 5pt",
    // Each of these alone, without a display, makes a table cell.
    "border-left: thin dashed", "border-right: 3pt solid", "border-bottom: medium groove blue",
    "padding-top: 1pt", "padding-right: 2px", "border-bottom-style: solid", "border-bottom-width: 2pt",
    "border-left-color: red", "border-left-width: 1px", "border-right-color: #123456", "border-right-style: ridge",
    "border-top-color: blue", "border-top-style: inset", "border-top-width: thin", "vertical-align: top",
};

// A name for each declaration alone and for each pair of them.
std::string singlesAndPairs() {
    constexpr size_t kDeclarationCount = std::size(kDeclarations);
    std::string css;
    for (size_t i = 0; i < kDeclarationCount; ++i) {
        css += ".s" + std::to_string(i) + " { " + kDeclarations[i] + " }\n";
        for (size_t j = 0; j < kDeclarationCount; ++j) {
            css += ".p" + std::to_string(i) + "_" + std::to_string(j) + " { " + kDeclarations[i] + "; " +
                   kDeclarations[j] + " }\n";
        }
    }
    return css;
}

// Rules over a few names, so that most names merge several rules, each with a few of the
// declarations above; now and then a rule with none. Deterministic.
std::string mixedSheet(size_t rules) {
    constexpr size_t kDeclarationCount = std::size(kDeclarations);
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    std::string css;
    for (size_t i = 0; i < rules; ++i) {
        css += ".n" + std::to_string(next(60));
        if (next(4) == 0) css += ", p.k" + std::to_string(next(20));
        css += " {";
        const uint32_t count = next(7);
        for (uint32_t d = 0; d < count; ++d) css += std::string(" ") + kDeclarations[next(kDeclarationCount)] + ";";
        css += " }\n";
    }
    return css;
}

TEST(ImportLookupPaths, TheShortcutsGiveTheRecordsOfThePlainLookups) {
    std::vector<std::pair<std::string, std::string>> sheets = {
        {"each declaration alone and with each other", singlesAndPairs()},
        {"mixed rules", mixedSheet(600)},
        {"cell properties without a display", "td { padding: 2pt } th { border-top: 1px solid } p { color: red }"},
        {"a display that ends the record", "col { display: table-column; color: red; margin: 1pt }"},
        {"rules without declarations", "p {} h1 {} p { } .x { color: red } .x {}"},
    };
    for (const char* example : {"examples/example.css", "examples/document.css", "examples/characters.css",
                                "examples/modern.css", "examples/dropped.css"}) {
        sheets.emplace_back(example, sourceFile(example));
        ASSERT_FALSE(sheets.back().second.empty()) << example;
    }
    for (const auto& [what, css] : sheets) {
        SCOPED_TRACE(what);
        const Bytes plain = emitted(css, false);
        const Bytes shortcut = emitted(css, true);
        ASSERT_GT(plain.size(), 12u);
        EXPECT_GT(decodeStyleList(plain).records.size(), 0u);
        EXPECT_TRUE(plain == shortcut) << "sizes " << plain.size() << " and " << shortcut.size();
    }
}

// Table cells carry their table format and an item a side: far more than the plan allows a
// record, so that the planned block grows on the way, once or more.
std::string tableCells(size_t count) {
    std::string css;
    for (size_t i = 0; i < count; ++i) {
        css += "td.c" + std::to_string(i) + " { padding: 1pt 2pt; border: 1px solid #" + std::to_string(100 + i % 900) +
               "; margin: 1pt 2pt 3pt 4pt; width: 5pt; height: 6pt; top: 1pt; left: 2pt; z-index: 3 }\n";
    }
    return css;
}

TEST(ImportLookupPaths, RecordsWrittenIntoThePlannedBlockAreTheRecordsOfTheBuffer) {
    enum Plan { kHolds, kShort, kEither };
    struct Sheet {
        std::string what;
        std::string css;
        Plan plan;
    };
    std::vector<Sheet> sheets = {
        {"each declaration alone and with each other", singlesAndPairs(), kHolds},
        // Names that merge ten rules each carry more items than the plan allows them.
        {"mixed rules", mixedSheet(600), kShort},
        {"table cells", tableCells(3000), kShort},
        {"one cell after paragraphs", singlesAndPairs() + tableCells(1), kHolds},
        {"one name", "p { color: red }", kHolds},
    };
    for (const char* example : {"examples/example.css", "examples/document.css", "examples/modern.css"}) {
        sheets.push_back({example, sourceFile(example), kEither});
        ASSERT_FALSE(sheets.back().css.empty()) << example;
    }
    for (const Sheet& sheet : sheets) {
        SCOPED_TRACE(sheet.what);
        const Bytes buffered = emitted(sheet.css, true, false);
#ifndef _WIN32
        platform::resetFaults();
#endif
        const Bytes inBlock = emitted(sheet.css, true, true);
#ifndef _WIN32
        // Only the cut to the list when the plan holds; growth on the way besides when it is short.
        const int reallocations = platform::callCount(platform::FaultPoint::GlobalReAlloc);
        if (sheet.plan == kHolds) {
            EXPECT_LE(reallocations, 1);
        } else if (sheet.plan == kShort) {
            EXPECT_GE(reallocations, 2);
        }
#endif
        ASSERT_GT(buffered.size(), 12u);
        EXPECT_TRUE(buffered == inBlock) << "sizes " << buffered.size() << " and " << inBlock.size();
    }
}

}  // namespace
}  // namespace cssfilter::test
