/*
 * Checks how the export's writer gathers rule text in its buffer, when it passes the text on, and
 * that no byte is lost or moved on the way. The first tests drive the writer directly on an
 * exporter opened for memory output and watch its fill and totalWritten; rules are added, written,
 * and only then collected, because collecting finishes the export. The later tests run whole
 * exports with very long names or many rules and compare memory output with file output.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "export/export_internal.h"
#include "export_harness.h"
#include "channel/channels.h"

namespace cssfilter::test {
namespace {

namespace rec = hostformat::rec;

// An exporter with its checks done and memory output open, so that the writer can be driven
// with rules made here and its buffer watched.
class OpenExporter {
public:
    // The invalid file handle selects memory output. input_ is declared before exporter, so its
    // handle exists by the time the exporter is built from it.
    OpenExporter() : input_(blockOf({})), exporter(input_.get(), INVALID_HANDLE_VALUE, &text_, nullptr, &count_) {
        // Has to run before any rule is written, as it leaves the memory output open.
        exporter.checkArguments();
    }
    ~OpenExporter() {
        // The block belongs to this class once the exporter has stored its handle in text_; until
        // then there is nothing to free.
        if (text_ != nullptr) GlobalFree(text_);
    }

    // Adds a rule of one colour declaration and gives its text.
    std::string addRule(const std::string& selector, const std::string& color = "#000000") {
        // Only queues the rule; nothing reaches the exporter until write(). The returned text lets
        // a test build its expected output as it goes.
        rules_.push_back({selector, color});
        return ruleText(selector, color);
    }
    // Converts and writes the rules one at a time, as the export's walk does.
    void write() {
        exporting::RuleText text;
        for (const auto& [selector, color] : rules_) {
            text.beginRule(selector);
            exporting::appendDeclaration(text, prop::kColor, color);
            text.endRule();
            exporting::writeStylesheet(exporter, text);
            // Without this the next rule would be added behind the one already written, and that
            // one would go out twice.
            text.clear();
        }
    }
    static std::string ruleText(const std::string& selector, const std::string& color = "#000000") {
        return selector + " {\r\n\tcolor: " + color + ";\r\n}\r\n";
    }
    // A selector that makes the rule exactly `bytes` long.
    static std::string selectorFor(size_t bytes) { return std::string(bytes - ruleText("").size(), 's'); }

    // Finishes the export, which hands the block over through text_, and drops the closing NUL.
    // Read fill and totalWritten before calling it.
    std::string handedOverText() {
        exporter.finishExport();
        const test::Bytes bytes = test::globalBlockBytes(text_);
        return std::string(bytes.begin(), bytes.end() - 1);
    }

private:
    GlobalBlock input_;
    std::vector<std::pair<std::string, std::string>> rules_;
    HGLOBAL text_ = nullptr;
    DWORD count_ = 0;

public:
    CssExporter exporter;
};

// The limit is checked after each rule against what the buffer then holds: 5999 bytes stay, 6000
// go out. With four rules of 2000, the third brings the buffer to 6000 and empties it, so the
// fourth is left as a fill of 2000.
TEST(ExportWriter, ARuleLeavingMoreThan5999BytesIsFlushed) {
    const struct {
        std::vector<size_t> rules;  // lengths
        size_t fill;
        size_t passedOn;
    } cases[] = {
        {{5999}, 5999, 0},
        {{6000}, 0, 6000},
        {{3000, 2999}, 5999, 0},
        {{3000, 3000}, 0, 6000},
        {{6001, 100}, 100, 6001},
        {{7999}, 0, 7999},
        {{8000}, 0, 8000},
        {{2000, 2000, 2000, 2000}, 2000, 6000},
    };
    for (const auto& c : cases) {
        OpenExporter open;
        std::string expected;
        for (size_t length : c.rules) expected += open.addRule(OpenExporter::selectorFor(length));
        open.write();
        // Both counters are compared before the text is collected, since finishing the export
        // passes on what is still in the buffer.
        EXPECT_EQ(open.exporter.fill, c.fill) << c.rules.front() << " x " << c.rules.size();
        EXPECT_EQ(open.exporter.totalWritten, c.passedOn) << c.rules.front() << " x " << c.rules.size();
        EXPECT_EQ(open.handedOverText(), expected);
    }
}

TEST(ExportWriter, APieceThatDoesNotFitGoesOutAfterAFlush) {
    OpenExporter open;
    std::string expected = open.addRule(OpenExporter::selectorFor(5000));  // leaves 5000 bytes, not flushed
    expected += open.addRule(std::string(4000, 'x'), "#010203");           // its head does not fit in the rest
    open.write();
    EXPECT_EQ(open.exporter.totalWritten, 5000u);
    // The second rule is 4000 + 25 = 4025 bytes. It stays in the buffer, being below the flush
    // limit.
    EXPECT_EQ(open.exporter.fill, expected.size() - 5000);
    EXPECT_EQ(open.handedOverText(), expected);
}

// The 20000-character selector sits between two tiny rules, so text still buffered from the first
// must go out before it and the last must follow it.
TEST(ExportWriter, APieceLongerThanTheBufferGoesOutWholeAndInOrder) {
    OpenExporter open;
    std::string expected = open.addRule("a");
    expected += open.addRule(std::string(20000, 'L'), "#ffffff");
    expected += open.addRule("z");
    open.write();
    EXPECT_EQ(open.handedOverText(), expected);
}

// Long style names keep their " {" and everything after them, in memory and in a file.
TEST(ExportLongPieces, LongStyleNamesAreWrittenWhole) {
    for (const size_t length : {1019u, 1020u, 1021u, 1100u, 1200u, 7998u, 8000u, 20000u, 32766u}) {
        const std::string name(length, 'N');
        const Bytes block = blockOf({RecordBuilder("Before", rec::kStyleCharacter).charFlags(rec::kCharItalic),
                                     RecordBuilder(name, rec::kStyleCharacter).charFlags(rec::kCharItalic).italic(1),
                                     RecordBuilder("After", rec::kStyleCharacter).charFlags(rec::kCharItalic)});
        // Setting the italic flag without a value gives normal, and italic(1) gives italic, so
        // each rule can be told from its neighbours.
        const std::string expected = "Before {\r\n\tfont-style: normal;\r\n}\r\n" + name +
                                     " {\r\n\tfont-style: italic;\r\n}\r\nAfter {\r\n\tfont-style: normal;\r\n}\r\n";
        const MemoryResult memory = exportToMemory(block);
        ASSERT_EQ(memory.code, 0) << length;
        EXPECT_EQ(memory.text, expected) << length;
        // The reported count leaves out the closing NUL.
        EXPECT_EQ(memory.count, expected.size()) << length;
        const FileResult file = exportToFile(block);
        ASSERT_EQ(file.code, 0) << length;
        EXPECT_EQ(file.contents, expected) << length;
    }
}

TEST(ExportLongPieces, ManyRulesComeOutIdenticallyToMemoryAndFile) {
    std::vector<RecordBuilder> records;
    for (int i = 0; i < 400; ++i) {
        const std::string name = "Style " + std::to_string(i);
        records.push_back(RecordBuilder(name).spaceBefore(static_cast<int16_t>(i)).borderFlags(15).borderWidth(15));
    }
    const Bytes block = blockOf(records);
    const MemoryResult memory = exportToMemory(block);
    ASSERT_EQ(memory.code, 0);
    EXPECT_EQ(parseRules(memory.text).size(), 400u);
    // Makes sure the output really fills the buffer several times over; a smaller sheet would not
    // test repeated flushing.
    EXPECT_GT(memory.text.size(), 3 * CssExporter::kTextBufferSize);
    const FileResult file = exportToFile(block, "head", 4);
    ASSERT_EQ(file.code, 0);
    EXPECT_EQ(file.contents, "head" + memory.text);
    // The count covers only the exported text, not the four bytes already in the file.
    EXPECT_EQ(file.count, memory.text.size());
}

}  // namespace
}  // namespace cssfilter::test
