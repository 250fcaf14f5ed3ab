// The observers cost the filter nothing: a sheet imported with an observer gives the same
// StyleList bytes as QV_Import, which never has one, and the reader builds the same sheet.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "css/reader/reader.h"
#include "channel/channels.h"
#include "channel/errors.h"
#include "filter/exports.h"
#include "import/import_driver.h"
#include "import/import_observer.h"

namespace cssfilter {
namespace {

namespace fs = std::filesystem;
using importing::ImportObserver;
using importing::importStyles;
using importing::NoRecord;
using importing::RecordContent;

// Counts every report, so that the test also knows the observer was called.
class CountingObserver final : public ImportObserver {
public:
    // One total for all kinds of report: a test can tell that some came, not which.
    size_t reports = 0;
    void skipped(ReaderSkip, size_t, std::string_view) override { ++reports; }
    void selectorsRead(const SelectorList*, size_t) override { ++reports; }
    void declarationRead(std::string_view, std::string_view, size_t) override { ++reports; }
    void declarationKept(PropertyId, std::string_view) override { ++reports; }
    void declarationDropped(ReaderDrop, PropertyId, std::string_view) override { ++reports; }
    void ruleRead(bool) override { ++reports; }
    void recordBegun(const Selector&, uint32_t) override { ++reports; }
    void recordRefused(const Selector&, NoRecord) override { ++reports; }
    void recordFilled(RecordContent, uint32_t, uint16_t) override { ++reports; }
    void propertyRead(PropertyId) override { ++reports; }
};

// Binary mode keeps line ends and 8-bit bytes as they are on disk. A file that cannot be opened
// gives an empty string, not an error.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What one import gave, by either route. The result stays 0 when the observed route throws no
// FilterError.
struct Imported {
    WORD result = 0;
    std::vector<uint8_t> bytes;
};

// Takes the block over: it is freed here, so the caller must not use the handle again. A null
// handle, as an import that made no block leaves it, gives no bytes. The whole of GlobalSize is
// copied, so a difference in the block's size shows as well as one in its content.
std::vector<uint8_t> blockBytes(HGLOBAL block) {
    std::vector<uint8_t> bytes;
    if (block == nullptr) return bytes;
    const auto* data = static_cast<const uint8_t*>(GlobalLock(block));
    bytes.assign(data, data + GlobalSize(block));
    GlobalUnlock(block);
    GlobalFree(block);
    return bytes;
}

Imported throughTheExport(const std::string& css) {
    HGLOBAL block = nullptr;
    Imported imported;
    imported.result = QV_Import(0, 0, css.c_str(), &block, 0, 0);
    imported.bytes = blockBytes(block);
    return imported;
}

// Does by hand what throughTheExport() asks of QV_Import, with the same zero arguments, so that an
// observer can be passed. The code of a FilterError becomes the result, which lets sheets that
// fail be compared too; any other exception goes on to the test. The inner scope ends the importer
// before its block is read and freed.
Imported observed(const std::string& css, CountingObserver& observer) {
    HGLOBAL block = nullptr;
    Imported imported;
    {
        CssImporter importer(0, 0, css.c_str(), &block, 0, 0);
        try {
            importStyles(importer, &observer);
        } catch (const FilterError& error) {
            imported.result = error.code;
        }
    }
    imported.bytes = blockBytes(block);
    return imported;
}

// The sheets of examples/ and a few that exercise every report.
std::vector<std::pair<std::string, std::string>> sheets() {
    // Names with ".roundtrip." in them are left out, so a sheet such as a.css is taken and
    // a.roundtrip.css is not.
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& entry : fs::directory_iterator(fs::path(CSSFILTER_SOURCE_DIR) / "examples")) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".css" && name.find(".roundtrip.") == std::string::npos)
            found.emplace_back(name, readText(entry.path()));
    }
    found.emplace_back("odd", "<!-- @import url(a.css); , { color: red } { color: blue } p{} stray ;\n"
                              "h1 { colour: red; margin: 1pt 2pt 3pt 4pt 5pt; border: 1px solid red wobbly; color: ; }\n"
                              "h1 { color: green; padding: 2pt; text-indent: 1em } col { display: table-column; color: red }"
                              "\n--> /* end */ p.last { font: bold 12pt/foo Arial; background: url(x) #fff; list-style: "
                              "url(a) square inside x; text-decoration: underline blink");
    // One selector of 40000 letters with an ordinary rule after it.
    found.emplace_back("long name", std::string(40000, 'p') + " { color: red } h1 { color: blue }");
    // The only rule stands inside an @media block.
    found.emplace_back("no rule", "@media print { p { color: red } }");
    return found;
}

TEST(Observer, AnObservedImportGivesTheBytesOfQvImport) {
    for (const auto& [name, css] : sheets()) {
        SCOPED_TRACE(name);
        CountingObserver observer;
        const Imported plain = throughTheExport(css);
        const Imported seen = observed(css, observer);
        EXPECT_EQ(seen.result, plain.result);
        EXPECT_EQ(seen.bytes, plain.bytes);
        // Without this, the equal bytes above would prove nothing if the observer were never
        // called.
        EXPECT_GT(observer.reports, 0u);
    }
}

// A converted copy of the text goes once the sheet is read, unless an observer may read it
// afterwards; the host's own bytes are never let go. The records are the same either way.
TEST(Observer, OnlyAnObservedImportKeepsAConvertedCopyOfTheText) {
    const struct {
        const char* what;
        std::string css;
        // Whether the importer has to make its own copy of the text: of these three, only the
        // sheet with UTF-8 sequences beyond ASCII needs one. There C3 A9 becomes the single byte
        // E9.
        bool converted;
    } cases[] = {
        {"UTF-8 declared, with an accented name",
         "@charset \"UTF-8\";\n.caf\xC3\xA9, p { color: red }\n.caf\xC3\xA9 { margin-top: 1pt }\nh1 { color: blue }", true},
        {"UTF-8 with its mark, all ASCII", "\xEF\xBB\xBFp { color: red }", false},
        {"8-bit text", "h\xE9 { color: red }", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool observe : {false, true}) {
            HGLOBAL block = nullptr;
            CountingObserver observer;
            CssImporter importer(0, 0, c.css.c_str(), &block, 0, 0);
            importStyles(importer, observe ? &observer : nullptr);
            // A null text() is the sign that the copy is gone. It is expected in one of the six
            // runs, the converted sheet without an observer; the other five must still have their
            // text.
            EXPECT_EQ(importer.text() == nullptr, c.converted && !observe) << "observed: " << observe;
            if (c.converted && !observe) {
                // With its copy gone, the sheet reads the host's UTF-8 where the bytes agree: on
                // the lines after the accented ones; on those, copies of the converted bytes.
                std::string views, copies;
                // Tells views from copies by address: a selector whose text starts inside the
                // bytes of c.css is a view of them, and any other has storage of its own. The p is
                // plain ASCII but shares its line with an accented name, so it counts among the
                // copies; h1, on the last line, is the one view.
                for (const auto& rule : importer.stylesheet.rules()) {
                    for (const auto& selector : rule->selectors()) {
                        const char* at = selector->text().data();
                        const bool view = at >= c.css.data() && at < c.css.data() + c.css.size();
                        (view ? views : copies) += std::string(selector->text()) + ' ';
                    }
                }
                EXPECT_EQ(views, "h1 ");
                EXPECT_EQ(copies, ".caf\xE9 p .caf\xE9 ");
            }
            // For the observed run this lets the kept copy go; for the unobserved one it is a
            // second release, which must do no harm. Text that was never converted has to stay, so
            // the expected value no longer depends on the observer.
            importer.releaseConvertedText();
            EXPECT_EQ(importer.text() == nullptr, c.converted);
            // blockBytes() also frees the block, so this runs once for each import.
            EXPECT_EQ(blockBytes(block), throughTheExport(c.css).bytes);
        }
    }
}

// Writes a sheet as text, one line for each rule: the kind and text of its selectors, then the
// property id and value of its declarations, in the sheet's order. Two sheets with equal
// descriptions agree in these and in their order; anything else they hold is not compared.
std::string describe(const Stylesheet& sheet) {
    std::ostringstream out;
    for (const auto& rule : sheet.rules()) {
        for (const auto& selector : rule->selectors()) out << selector->kind() << ':' << selector->text() << ',';
        out << '{';
        for (const auto& declaration : rule->declarations())
            out << declaration->propertyId() << '=' << declaration->value() << ';';
        out << "}\n";
    }
    return out.str();
}

TEST(Observer, TheReaderBuildsTheSameSheetWithAnObserver) {
    for (const auto& [name, css] : sheets()) {
        SCOPED_TRACE(name);
        Stylesheet plain;
        Stylesheet seen;
        CountingObserver observer;
        // Each call fills a sheet of its own, so the order in which the two arguments are
        // evaluated does not matter. The results must agree as well as the sheets.
        EXPECT_EQ(parseStylesheet(css.c_str(), seen, &observer), parseStylesheet(css.c_str(), plain));
        EXPECT_EQ(describe(seen), describe(plain));
    }
}

// Only tools pass the import an observer: the entry points and the channels never name one.
TEST(Observer, TheExportsNeverSetOne) {
    // Reads the program's sources as text when the test runs, so the source tree has to be there,
    // with each folder named below: directory_iterator throws for one that is gone. Subfolders are
    // not entered.
    const fs::path src = fs::path(CSSFILTER_SOURCE_DIR) / "src";
    size_t read = 0;
    for (const char* folder : {"filter", "channel", "import", "export", "css/reader", "css/model", "hostformat"}) {
        for (const auto& entry : fs::directory_iterator(src / folder)) {
            if (entry.path().extension() != ".cpp") continue;
            const std::string text = readText(entry.path());
            ++read;
            EXPECT_EQ(text.find("importer.observer ="), std::string::npos) << entry.path();
            EXPECT_EQ(text.find("->observer ="), std::string::npos) << entry.path();
            // In these two folders the bare word is refused, even in a comment; the others may
            // speak of observers but not assign one in the forms above.
            if (std::string(folder) == "filter" || std::string(folder) == "channel") {
                EXPECT_EQ(text.find("observer"), std::string::npos) << entry.path();
            }
        }
    }
    // Keeps the test from passing on folders that hold hardly any .cpp files: at least 21 must
    // have been read.
    EXPECT_GT(read, 20u);
}

}  // namespace
}  // namespace cssfilter
