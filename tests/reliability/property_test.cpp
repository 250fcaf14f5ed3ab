// Properties of the import's meaning, over the sheets of the fuzz corpus, the examples and
// generated sheets: a successful import has one record per distinct selector name it kept, in
// the order the names first appear; the same sheet as 8-bit text, UTF-16 in either byte order
// and UTF-8 with a mark gives the same block; explain, which runs the import with an
// observer, reports the records the import hands over.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cli/explain.h"
#include "common/bytes.h"
#include "common/charset_rule.h"
#include "common/utf8.h"
#include "hostformat/style_records.h"
#include "platform/platform.h"
#include "reliability_inputs.h"
#include "support/fuzz_support.h"

namespace cssfilter::reliability {
namespace {

namespace fs = std::filesystem;
namespace rec = hostformat::rec;

struct Sheet {
    std::string name;
    std::string text;  // 8-bit, up to its first NUL
};

// Every sheet of the corpus and the examples that the import reads as 8-bit text.
std::vector<Sheet> corpusSheets() {
    std::vector<Sheet> sheets;
    const std::string root = CSSFILTER_SOURCE_DIR;
    for (const char* dir : {"fuzz/corpus/import", "fuzz/corpus/roundtrip", "examples", "tests/differential/sheets"}) {
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(root + "/" + dir))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            text = text.substr(0, text.find('\0'));
            const auto starts = [&](std::string_view mark) { return text.compare(0, mark.size(), mark) == 0; };
            if (text.empty() || starts("\xFF\xFE") || starts("\xFE\xFF") || starts("\xEF\xBB\xBF")) continue;
            sheets.push_back({file.lexically_relative(root).string(), text});
        }
    }
    return sheets;
}

std::u16string unitsOf(const std::string& text) {
    std::u16string units(text.size(), u'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                      reinterpret_cast<LPWSTR>(units.data()), static_cast<int>(units.size()));
    units.resize(static_cast<size_t>(std::max(n, 0)));
    return units;
}

Bytes utf16(const std::u16string& units, bool bigEndian) {
    Bytes out;
    for (const char16_t u : std::u16string(1, u'\xFEFF') + units + u'\0') {
        const auto high = static_cast<uint8_t>(u >> 8), low = static_cast<uint8_t>(u & 0xFF);
        out.push_back(bigEndian ? high : low);
        out.push_back(bigEndian ? low : high);
    }
    return out;
}

Bytes utf8WithMark(const std::u16string& units) {
    Bytes out = {0xEF, 0xBB, 0xBF};
    for (const char16_t u : units) {  // units of a single-byte code page: no surrogates
        if (u < 0x80) {
            out.push_back(static_cast<uint8_t>(u));
        } else if (u < 0x800) {
            out.push_back(static_cast<uint8_t>(0xC0 | (u >> 6)));
            out.push_back(static_cast<uint8_t>(0x80 | (u & 0x3F)));
        } else {
            out.push_back(static_cast<uint8_t>(0xE0 | (u >> 12)));
            out.push_back(static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<uint8_t>(0x80 | (u & 0x3F)));
        }
    }
    out.push_back(0);
    return out;
}

std::vector<std::u16string> recordNames(const fuzz::Outcome& import) {
    std::vector<std::u16string> names;
    for (const ByteView& record : fuzz::styleListRecords(ByteView(import.bytes.data(), import.bytes.size())))
        names.push_back(fuzz::recordName(record));
    return names;
}

TEST(ImportMeaning, OneRecordPerDistinctSelectorNameInTheOrderTheNamesFirstAppear) {
    // As written, and the name the record gets: names that differ only in case, class or
    // combinator are different names; the blanks around a child combinator are not kept.
    const std::vector<std::pair<std::string, std::string>> pool = {
        {"p", "p"}, {"P", "P"}, {"h1", "h1"}, {"h2", "h2"}, {"p.note", "p.note"}, {"p.Note", "p.Note"},
        {"ul li", "ul li"}, {"ul > li", "ul>li"}, {"ul>li", "ul>li"}, {"td", "td"}, {"[NORMAL]", "[NORMAL]"},
        {"Heading 1", "Heading 1"}, {"body", "body"}, {"a:hover", "a:hover"}, {"*", "*"}, {"em", "em"},
        {"x-\xe9t\xe9", "x-\xe9t\xe9"}};
    std::mt19937 random(19);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string css;
        std::vector<std::string> expected;
        const int rules = 1 + static_cast<int>(random() % 12);
        for (int r = 0; r < rules; ++r) {
            const int selectors = 1 + static_cast<int>(random() % 4);
            for (int s = 0; s < selectors; ++s) {
                const auto& [written, name] = pool[random() % pool.size()];
                if (std::find(expected.begin(), expected.end(), name) == expected.end()) expected.push_back(name);
                css += (s ? std::string(random() % 2 ? ", " : " ,\n  ") : std::string()) + written;
            }
            css += random() % 3 ? " { color: red; margin-left: 2pt }\n" : "{font-weight:bold}\n/* between */ ";
        }
        const fuzz::Outcome import = fuzz::importThroughExport(hostText(css));
        ASSERT_EQ(import.code, 0u) << css;
        std::vector<std::u16string> want;
        for (const std::string& name : expected) want.push_back(unitsOf(name));
        EXPECT_EQ(recordNames(import), want) << css;
    }
}

TEST(ImportMeaning, EverySheetGivesTheSameBlockInEachEncoding) {
    const std::vector<Sheet> sheets = corpusSheets();
    ASSERT_GT(sheets.size(), 10u);
    size_t imported = 0;
    for (const Sheet& sheet : sheets) {
        SCOPED_TRACE(sheet.name);
        const fuzz::Outcome eightBit = fuzz::importThroughExport(hostText(sheet.text));
        // A sheet that opens with @charset "UTF-8" is UTF-8 even without a mark; any other
        // is in the single-byte code page, one unit a byte.
        const bool utf8 = declaresUtf8(sheet.text);
        const std::u16string units = utf8 ? utf16FromUtf8(sheet.text) : unitsOf(sheet.text);
        if (!utf8) {
            ASSERT_EQ(units.size(), sheet.text.size());
        }
        const struct {
            const char* what;
            Bytes text;
        } encodings[] = {
            {"UTF-16 little-endian", utf16(units, false)},
            {"UTF-16 big-endian", utf16(units, true)},
            {"UTF-8 with a mark", utf8WithMark(units)},
        };
        for (const auto& encoding : encodings) {
            const fuzz::Outcome other = fuzz::importThroughExport(encoding.text);
            EXPECT_EQ(other.code, eightBit.code) << encoding.what;
            EXPECT_EQ(other.bytes, eightBit.bytes) << encoding.what;
        }
        imported += eightBit.code == 0;
    }
    EXPECT_GT(imported, sheets.size() / 2);
}

TEST(ImportMeaning, ExplainReportsTheRecordsTheImportHandsOver) {
    const std::vector<Sheet> sheets = corpusSheets();
    ASSERT_GT(sheets.size(), 10u);
    for (const Sheet& sheet : sheets) {
        SCOPED_TRACE(sheet.name);
        const Bytes text = hostText(sheet.text);
        const fuzz::Outcome import = fuzz::importThroughExport(text);
        const cli::Explanation explained = cli::explainSheet(text);
        EXPECT_EQ(explained.result, import.code);
        if (import.code != 0) continue;

        const std::vector<ByteView> records = fuzz::styleListRecords(ByteView(import.bytes.data(), import.bytes.size()));
        EXPECT_EQ(explained.recordCount, records.size());
        std::vector<std::u16string> begun;
        std::set<std::u16string> distinct;
        for (const cli::ExplainRule& rule : explained.rules) {
            for (const cli::ExplainSelector& selector : rule.selectors) {
                const std::u16string name = unitsOf(selector.text);
                switch (selector.outcome) {
                    case cli::SelectorOutcome::Record:
                        begun.push_back(name);
                        ASSERT_EQ(selector.record, begun.size()) << selector.text;
                        ASSERT_LE(selector.record, records.size());
                        EXPECT_EQ(records[selector.record - 1].u16(rec::kStyleKind), selector.styleKind) << selector.text;
                        break;
                    case cli::SelectorOutcome::Duplicate:
                        ASSERT_GE(selector.record, 1u);
                        ASSERT_LE(selector.record, records.size());
                        EXPECT_EQ(fuzz::recordName(records[selector.record - 1]), name) << selector.text;
                        break;
                    case cli::SelectorOutcome::NameTooLong: EXPECT_GT(name.size(), 0x7FFFu); break;
                    case cli::SelectorOutcome::Unvisited: break;
                }
                if (selector.outcome == cli::SelectorOutcome::Record || selector.outcome == cli::SelectorOutcome::Duplicate)
                    distinct.insert(name);
            }
        }
        // One record per distinct name kept, and those names are the records' own.
        EXPECT_EQ(distinct.size(), records.size());
        EXPECT_EQ(begun, recordNames(import));
    }
}

}  // namespace
}  // namespace cssfilter::reliability
