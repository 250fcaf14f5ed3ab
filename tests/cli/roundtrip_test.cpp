// roundtrip: the CSS the host writes back holds what the sheet set and nothing it did not, and
// a round trip of that CSS gives the same rules again for every paragraph style.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "common/bytes.h"
#include "hostformat/block_readers.h"
#include "hostformat/style_records.h"

namespace cssfilter::test {
namespace {

namespace hf = cssfilter::hostformat;

std::string withoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// The rules of the export's CSS by selector: "name {\n...}\n" each.
std::map<std::string, std::string> rulesOf(const std::string& css) {
    std::map<std::string, std::string> rules;
    const std::string text = withoutCarriageReturns(css);
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find(" {\n", at);
        const size_t close = text.find("\n}\n", at);
        if (open == std::string::npos || close == std::string::npos || close < open) break;
        rules[text.substr(at, open - at)] = text.substr(open + 3, close - open - 3);
        at = close + 3;
    }
    return rules;
}

// The paragraph styles that the import of `sheet` gives, by name, with the element kind that
// their record carries (0 for none).
std::map<std::string, uint32_t> paragraphStyles(const std::string& sheet, const TempDir& dir) {
    const std::string list = dir.file("sheet.lst");
    const RunResult r = runCli({"import", sheet, "-o", list});
    EXPECT_EQ(r.status, 0) << r.err;
    const Bytes bytes = readBytes(list);
    std::map<std::string, uint32_t> styles;
    for (const ByteView& record : hf::readStyleList(ByteView(bytes.data(), bytes.size())).records) {
        if (record.u16(hf::rec::kStyleKind) != hf::rec::kStyleParagraph) continue;
        std::string name;
        for (size_t at = hf::rec::kName; at + 2 <= record.size(); at += 2) {
            const uint16_t unit = record.u16(at);
            if (unit == 0) break;
            name += unit < 0x80 ? static_cast<char>(unit) : '?';
        }
        uint32_t elementKind = 0;
        for (size_t at = hf::rec::kName + record.u16(hf::rec::kNameSize); at + hf::item::kHeadSize <= record.size();) {
            const uint32_t size = record.u32(at + hf::item::kItemSize);
            if (record.u32(at + hf::item::kItemType) == hf::kItemElementKind) {
                elementKind = record.u32(at + hf::item::kItemValue);
            }
            if (size == 0) break;
            at += size;
        }
        styles[name] = elementKind;
    }
    return styles;
}

// The sheets of the repository, and a few real ones of the benchmark corpus where it is fetched.
std::vector<std::string> sheets() {
    namespace fs = std::filesystem;
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(fs::path(CSSFILTER_SOURCE_DIR) / "examples")) {
        const std::string name = entry.path().filename();
        if (name.ends_with(".css") && !name.ends_with(".roundtrip.css")) paths.push_back(entry.path());
    }
    const fs::path corpus = fs::path(CSSFILTER_SOURCE_DIR) / "bench" / "corpus" / "sheets";
    for (const char* name : {"bootstrap.css", "bulma.css", "foundation-sites.css", "normalize.css.css", "primer-css.css",
                             "semantic-ui-css.css"}) {
        if (fs::exists(corpus / name)) paths.push_back(corpus / name);
    }
    return paths;
}

// The export writes no `display`: a block style's paragraph border comes back as a table
// cell's, so block styles are left out here.
TEST(Roundtrip, ARoundTripOfARoundTripGivesTheSameParagraphStyles) {
    size_t compared = 0;
    for (const std::string& sheet : sheets()) {
        SCOPED_TRACE(sheet);
        TempDir dir;
        const std::string first = dir.file("first.css");
        const RunResult once = runCli({"roundtrip", "--skip-refused", sheet, "-o", first});
        ASSERT_EQ(once.status, 0) << once.err;
        const std::map<std::string, uint32_t> paragraphs = paragraphStyles(sheet, dir);
        const std::map<std::string, std::string> firstRules = rulesOf(readFile(first));
        ASSERT_FALSE(firstRules.empty());

        const RunResult twice = runCli({"roundtrip", "--skip-refused", first});
        ASSERT_EQ(twice.status, 0) << twice.err;
        const std::map<std::string, std::string> secondRules = rulesOf(twice.out);
        for (const auto& [name, body] : firstRules) {
            const auto style = paragraphs.find(name);
            if (style == paragraphs.end() || style->second == hf::kElementBlock) continue;
            ++compared;
            const auto again = secondRules.find(name);
            ASSERT_NE(again, secondRules.end()) << name << " is gone";
            EXPECT_EQ(again->second, body) << name;
        }
    }
    EXPECT_GE(compared, 20u);  // the examples alone hold 25
}

// What the host writes back for the example sheet: the first-line indent, and no list where
// the sheet sets none.
TEST(Roundtrip, TheExampleComesBackWithItsIndentAndNoInventedList) {
    const std::string sheet = std::string(CSSFILTER_SOURCE_DIR) + "/examples/example.css";
    const RunResult r = runCli({"roundtrip", sheet});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::map<std::string, std::string> rules = rulesOf(r.out);
    ASSERT_TRUE(rules.contains("p"));
    EXPECT_NE(rules.at("p").find("\ttext-indent: 18pt;"), std::string::npos) << rules.at("p");
    for (const auto& [name, body] : rules) {
        const bool isList = name == "ul" || name == "ol";
        EXPECT_EQ(body.find("list-style-type") != std::string::npos, isList) << name << ":\n" << body;
    }
}

// --check names, by its position and its style, each declaration whose effect the import of the
// round trip's CSS does not give back, and counts those that survive; nothing lost, status 0.
TEST(Roundtrip, CheckNamesEachDeclarationThatDidNotSurvive) {
    struct Case {
        const char* sheet;
        int status;
        std::string report;  // with FILE for the sheet's path
    };
    const Case cases[] = {
        {"p { text-indent: 18pt; margin-left: 1cm; color: red }\nh1 { font-size: 20pt; font-weight: bold }\n", 0,
         "5 of 5 declarations carried into a record survived the round trip\n"},
        // The export writes no display and no relative indent; a rule of two styles counts twice.
        {"h1, h2 { font-size: 20pt }\nem { display: inline; font-style: italic }\np { text-indent: 2em; color: blue }\n",
         1,
         "FILE:2:6: warning: did not survive the round trip: style \"em\": display: inline\n"
         "FILE:3:5: warning: did not survive the round trip: style \"p\": text-indent: 2em\n"
         "4 of 6 declarations carried into a record survived the round trip\n"},
        // A shorthand is one declaration; what the import drops is not counted.
        {"td { display: table-cell; border: 1px solid gray; color: red; cursor: pointer }\n", 1,
         "FILE:1:6: warning: did not survive the round trip: style \"td\": display: table-cell\n"
         "FILE:1:27: warning: did not survive the round trip: style \"td\": border: 1px solid gray\n"
         "1 of 3 declarations carried into a record survived the round trip\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        TempDir dir;
        const std::string sheet = dir.file("s.css");
        writeFile(sheet, std::string(c.sheet));
        const RunResult r = runCli({"roundtrip", "--check", sheet});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, "");
        std::string expected = c.report;
        for (size_t at = expected.find("FILE"); at != std::string::npos; at = expected.find("FILE", at)) {
            expected.replace(at, 4, sheet);
        }
        EXPECT_EQ(r.out, expected);
    }
}

}  // namespace
}  // namespace cssfilter::test
