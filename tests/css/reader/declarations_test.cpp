// Block chunks into declarations: cutting, the byte filters, dispatch, and !important.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "css/reader/custom_properties.h"
#include "css/reader/reader_internal.h"
#include "reader_test_support.h"

namespace cssfilter {
namespace {

using test::readDeclarations;

struct BlockCase {
    std::string block;
    std::string declarations;
};

void expectBlocks(const std::vector<BlockCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(readDeclarations(c.block), c.declarations) << c.block;
}

TEST(Declarations, CuttingIntoNamesAndValues) {
    expectBlocks({
        {"COLOR: Red", "color:Red"},
        {"color:red;margin-left:1px", "color:red;margin-left:1px"},
        {"color:red;", "color:red"},
        {"color:red;color:blue", "color:red;color:blue"},
        {"mar gin-left: 1px", "margin-left:1px"},
        {"color red", ""},
        {"color:", ""},
        {"color: ;margin-left:1px", "margin-left:1px"},
        {"colour: red", ""},
        {"*color: red", ""},
        {"font-family: a:b", "font-family:ab"},
        {"font-family: \"a;b\"", "font-family:a"},
        {"; ;color:red", "color:red"},
        {"background: #fff", "background-color:#fff"},
    });
}

// The colon is found by the reading of the name where the name's bytes run up to it, and by a
// search where anything else comes between: both give the same names.
TEST(Declarations, NamesRightBeforeTheirColonAndApartFromIt) {
    expectBlocks({
        {"color:red", "color:red"},
        {"  color:red", "color:red"},
        {"color :red", "color:red"},
        {" c olor : red", "color:red"},
        {"color::red", "color:red"},
        {":color:red", ""},
        {"color", ""},
        {"..color:red", "color:red"},
        {"col.or:red", "color:red"},
        {"color.:red", "color:red"},
        {"Margin-Left:1px;margin-LEFT :2px", "margin-left:1px;margin-left:2px"},
        {"z-index:1;z-index", "z-index:1"},
        {"\xe9" "color:red", "color:red"},
    });
}

TEST(Declarations, ValueBytesKeptAndDropped) {
    expectBlocks({
        {"quotes: a#b.c-d(e)f,g\"h'i%j/k", "quotes:a#b.c-d(e)f,g\"h'i%j/k"},
        {"quotes: a!b*c+d_e@f<g>h=i:j", "quotes:abc+d_efghij"},
        {"quotes:   a   b  ", "quotes:a   b"},
        {"q\xC3uotes: x", "quotes:x"},
    });
}

// Bytes from 0x80 up are letters of the code page; the old reading dropped them from values.
TEST(Declarations, HighBytesStayInValues) {
    expectBlocks({
        {"font-family: Caf\xE9 Cr\xE8me", "font-family:Caf\xE9 Cr\xE8me"},
        {"font: 12pt \"\xC4rial Neu\"", "font-size:12pt;font-family:\xC4rial Neu"},
        {"quotes: \xAB \xBB", "quotes:\xAB \xBB"},
    });
    EXPECT_NE(readDeclarations("font-family: Caf\xE9"), "font-family:Caf");
}

// A trailing !important is taken off before the byte filter; the old reading kept the word,
// so keyword and colour values were lost and lengths carried "important".
TEST(Declarations, TrailingImportantIsRemoved) {
    expectBlocks({
        {"color: red !important", "color:red"},
        {"color: red!important", "color:red"},
        {"color: red ! important", "color:red"},
        {"color: red !IMPORTANT ", "color:red"},
        {"color: red !Important;margin-left:1px", "color:red;margin-left:1px"},
        {"margin-left: 1px !important", "margin-left:1px"},
        {"display: block !important", "display:block"},
        {"font-family: Arial !important", "font-family:Arial"},
        {"margin: 0 auto !important", "margin-top:0;margin-bottom:0"},
        {"font: bold 12pt Arial !important", "font-weight:bold;font-size:12pt;font-family:Arial"},
        {"color: !important", ""},
        {"color: red !important foo", ""},
        {"font-family: important", "font-family:important"},
        {"font-family: x important", "font-family:x important"},
        {"color: red !!important", "color:red"},
    });
    EXPECT_NE(readDeclarations("margin-left: 1px !important"), "margin-left:1px important");
}

TEST(Declarations, LastDeclarationInDocumentOrderWins) {
    Stylesheet sheet;
    ASSERT_EQ(parseStylesheet("p{color: red !important; color: blue} p{margin-left:1px !important} p{margin-left:2px}", sheet), 0);
    EXPECT_EQ(sheet.mergedStyle("p").valueOf(prop::kColor), "blue");
    EXPECT_EQ(sheet.mergedStyle("p").valueOf(prop::kMarginLeft), "2px");
}

TEST(Declarations, StripImportant) {
    struct Case {
        const char* raw;
        const char* rest;
    };
    const Case cases[] = {
        {" red !important", " red "},
        {" red!important  ", " red"},
        {"red ! IMPORTANT", "red "},
        {"!important", ""},
        {"important", "important"},
        {"red !importan", "red !importan"},
        {"red !important x", "red !important x"},
        {"mportant", "mportant"},
    };
    for (const auto& c : cases) EXPECT_EQ(reader::stripImportant(c.raw), c.rest) << c.raw;
    // Each letter of the word in upper case is still the word; the next byte, the same with its
    // high bit set, or the byte 0x40 below (no letter) is not.
    const std::string word = "important";
    for (size_t at = 0; at < word.size(); ++at) {
        const auto letter = static_cast<unsigned char>(word[at]);
        std::string upper = word;
        upper[at] = static_cast<char>(letter - 0x20);
        EXPECT_EQ(reader::stripImportant("1px !" + upper), "1px ") << upper;
        for (const unsigned char other : {static_cast<unsigned char>(letter + 1), static_cast<unsigned char>(letter | 0x80),
                                          static_cast<unsigned char>(letter - 0x40)}) {
            std::string changed = word;
            changed[at] = static_cast<char>(other);
            const std::string raw = "1px !" + changed;
            EXPECT_EQ(reader::stripImportant(raw), raw) << raw;
        }
    }
}

// Beside unknown properties, whose values are dropped before any rewriting, rem and var()
// are read in the known ones as ever.
TEST(Declarations, UnknownPropertiesBesideRemAndVar) {
    EXPECT_EQ(test::readSheet(":root{--a:blue} p{x-gap:2rem;margin-left:2rem;x-fill:var(--a);color:var(--a);"
                              "x-bad:var(--none);font-size:1rem}")
                  .rules,
              "S::root{} | S:p{margin-left:24pt;color:blue;font-size:12pt}");
}

// An unknown property's value is dropped unread, but its var() are substituted as any
// other's: once they have spent the sheet's budget (as uses of an empty text doubled thirty
// times over do), a later var() fails.
TEST(Declarations, AnUnknownPropertysVarSpendsTheBudgetToo) {
    std::string sheet = ":root{--v0:;";
    for (int i = 1; i <= 30; ++i)
        sheet += "--v" + std::to_string(i) + ":var(--v" + std::to_string(i - 1) + ") var(--v" + std::to_string(i - 1) + ");";
    sheet += "--c:red}";
    const std::string tail = "q{color:var(--c)}";
    const auto uses = [](const std::string& property) {
        std::string rules;
        for (int i = 0; i < 200; ++i) rules += "p{" + property + ":var(--v30)}";
        return rules;
    };
    EXPECT_NE(test::readSheet(sheet + tail).rules.find("S:q{color:red}"), std::string::npos);
    EXPECT_NE(test::readSheet(sheet + uses("x-unknown") + tail).rules.find("S:q{}"), std::string::npos);
    EXPECT_NE(test::readSheet(sheet + uses("quotes") + tail).rules.find("S:q{}"), std::string::npos);
}

// Blocks of declarations built from names, values and pieces that are neither, for the
// agreement of the one-walk cut with the cut between semicolons.
std::vector<std::string> generatedBlocks() {
    const std::vector<std::string> names = {"color", "margin-left", "*zoom", "-webkit-x", "--a", "Z-INDEX", "x1", "a"};
    const std::vector<std::string> values = {
        "red", "1rem", "2REM", "em", "Medium", "var(--a)", "rgb(0, 0, 0)", "#fff", "x_y", "0.5", "abcdefghijklmnopq",
        "m", "/", "%", "important", "\"a b\"", "'q'", "\xe9", "(", ")", "+1", "a,b",
    };
    const std::vector<std::string> others = {"\t", ":", "!", "!important", " ! IMPORTANT", "\"a;b\"", "\x01", "{", "$",
                                             "url(data:x)", ";", "--", "*", "`", "~", "@", "[", "\x7f", "\n", "\\"};
    const std::vector<std::string> importants = {"!important", " ! IMPORTANT ", "!Important\t", "! importantx",
                                                 "!!important", "!", "! impor tant", "!important !important"};
    std::mt19937 random(15);
    const auto pick = [&random](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    const auto spaces = [&random] { return std::string(random() % 4 == 0 ? random() % 9 : 0, ' '); };
    std::vector<std::string> blocks;
    for (int i = 0; i < 3000; ++i) {
        std::string block;
        const size_t declarations = random() % 5;
        for (size_t d = 0; d < declarations; ++d) {
            if (d > 0) block += ';';
            block += spaces() + pick(names) + spaces();
            if (random() % 10 != 0) block += ':';
            block += spaces();
            const size_t words = random() % 4;
            for (size_t w = 0; w < words; ++w) block += (w > 0 ? " " : "") + pick(values) + spaces();
            if (random() % 4 == 0) block += pick(importants);
            if (random() % 5 == 0) block.insert(random() % (block.size() + 1), pick(others));
        }
        if (random() % 3 == 0) block += ";" + spaces();
        blocks.push_back(block);
    }
    // Plain ones whose ends fall on every place of a block of sixteen.
    for (size_t n = 0; n < 40; ++n) blocks.push_back("  margin-left: " + std::string(n, 'm') + "; color:(x)");
    return blocks;
}

// Wherever the one-walk cut takes a declaration, "!important" after it or not, it gives what
// the cut between semicolons gives there, and tells rightly whether a "(" and an "m" are in
// the value. Each block is cut short at every length, so that no byte past the chunk's end
// changes the answer.
TEST(Declarations, PlainCutAgreesWithTheCutBetweenSemicolons) {
    reader::ReaderScratch scratch;
    size_t taken = 0;
    size_t left = 0;
    for (const std::string& block : generatedBlocks()) {
        for (size_t length = 0; length <= block.size(); ++length) {
            const std::string_view chunk = std::string_view(block).substr(0, length);
            for (size_t start = 0; start < chunk.size(); start = chunk.find(';', start) + 1) {
                size_t end = chunk.find(';', start);
                if (end == std::string_view::npos) end = chunk.size();
                const std::string_view text = chunk.substr(start, end - start);
                reader::PlainDeclaration cut;
                if (!reader::cutPlainDeclaration(chunk, start, cut)) {
                    ++left;
                    if (end == chunk.size()) break;
                    continue;
                }
                ++taken;
                std::string_view name;
                std::string_view value;
                reader::cutDeclaration(text, scratch, name, value);
                EXPECT_EQ(cut.end, end) << chunk << " @" << start;
                EXPECT_FALSE(reader::definesCustomProperty(text)) << text;
                EXPECT_EQ(cut.name, name) << text;
                EXPECT_EQ(cut.value, value) << text;
                EXPECT_EQ(cut.mayHoldVar, value.find('(') != std::string_view::npos) << text;
                EXPECT_EQ(cut.mayHoldRem, value.find_first_of("mM") != std::string_view::npos) << text;
                if (end == chunk.size()) break;
            }
        }
    }
    // Nothing is cut at or past the chunk's end.
    reader::PlainDeclaration none;
    EXPECT_FALSE(reader::cutPlainDeclaration("color:red", 9, none));
    EXPECT_FALSE(reader::cutPlainDeclaration("color:red", 10, none));
    EXPECT_FALSE(reader::cutPlainDeclaration("", 0, none));
    // Both ways are walked often.
    EXPECT_GT(taken, 50000u);
    EXPECT_GT(left, 10000u);
}

// The declarations the walk takes and those it leaves read the same, beside var() and rem,
// with values that end at and around a block of sixteen bytes and at the chunk's end.
TEST(Declarations, PlainAndOtherDeclarationsBesideVarAndRem) {
    const std::string defs = ":root{--a:blue;--w:2px} ";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"p{color:var(--a)}", "S:p{color:blue}"},
        {"p{color:VAR(--a)}", "S:p{color:blue}"},
        {"p{color: var(--a) !important}", "S:p{color:blue}"},
        {"p{margin-left:calc(1px)}", "S:p{}"},
        {"p{margin-left:2rem;margin-right:2REM ;margin-top:2Rem!important}",
         "S:p{margin-left:24pt;margin-right:24pt;margin-top:24pt}"},
        {"p{margin-left:var(--w)}", "S:p{margin-left:2px}"},
        {"p{font-family:Medium m;color:red}", "S:p{font-family:Medium m;color:red}"},
        {"p{margin-left:0.00000000001rem}", "S:p{margin-left:0pt}"},
        {"p{margin-left:0.000000000001rem}", "S:p{margin-left:0pt}"},
        {"p{margin-left: 1rem}", "S:p{margin-left:12pt}"},
        {"p{  margin-left:  1.0000000rem  }", "S:p{margin-left:12pt}"},
        {"p{\tmargin-left:1rem}", "S:p{margin-left:12pt}"},
        {"p{--x:1rem;margin-left:1rem}", "S:p{margin-left:12pt}"},
    };
    for (const auto& [sheet, rules] : cases) {
        EXPECT_EQ(test::readSheet(defs + sheet).rules, "S::root{} | " + rules) << sheet;
    }
}

// Runs of spaces before a name, shorter and longer than a block of sixteen, and custom
// properties after them, which are no declarations of the sheet.
TEST(Declarations, SpacesBeforeNamesAndCustomProperties) {
    for (const size_t spaces : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u}) {
        const std::string lead(spaces, ' ');
        expectBlocks({
            {lead + "color:red", "color:red"},
            {lead + "color:red;" + lead + "margin-left:" + lead + "1px" + lead, "color:red;margin-left:1px"},
            {lead + "--a:1px;" + lead + "color:red", "color:red"},
            {lead + "--a:1px !important;color:red" + lead, "color:red"},
            {lead + "-x:1px;" + lead + "- -a:1px;color:red", "color:red"},
            {lead + ";" + lead + ";color:red;" + lead, "color:red"},
        });
    }
    // A tab before "--" still makes a definition (the scanner makes it a space in a sheet).
    const auto block = reader::parseDeclarationBlock("\t--a: 1px; \t color: red");
    ASSERT_TRUE(block.has_value());
    ASSERT_EQ(block->size(), 1u);
    EXPECT_EQ((*block)[0]->propertyId(), prop::kColor);
    EXPECT_EQ((*block)[0]->value(), "red");
}

TEST(Declarations, BlockGivesNothingOnlyWhenEmpty) {
    EXPECT_FALSE(reader::parseDeclarationBlock("").has_value());
    const auto dropped = reader::parseDeclarationBlock("colour: red; margin-left: auto");
    ASSERT_TRUE(dropped.has_value());
    EXPECT_TRUE(dropped->empty());
    const auto kept = reader::parseDeclarationBlock(" ");
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(kept->empty());
}


}  // namespace
}  // namespace cssfilter
