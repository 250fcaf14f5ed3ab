// Cutting the text into rules: refusals, comments, markers, at-rules, stray bytes, blocks.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "css/reader/reader_internal.h"
#include "reader_test_support.h"

namespace cssfilter {
namespace {

using test::readSheet;

struct SheetCase {
    const char* name;
    std::string text;
    int32_t result;
    std::string rules;
};

void expectSheets(const std::vector<SheetCase>& cases) {
    for (const auto& c : cases) {
        const auto r = readSheet(c.text);
        EXPECT_EQ(r.result, c.result) << c.name;
        EXPECT_EQ(r.rules, c.rules) << c.name;
    }
}

TEST(Scanner, RefusesEmptyTextsAndHtmlDocuments) {
    expectSheets({
        {"empty", "", -1, ""},
        {"NUL first", std::string("\0p{color:red}", 13), -1, ""},
        {"html", "<html><body>p{color:red}</body>", -1, ""},
        {"html any case, exactly 5 bytes", "<HtMl", -1, ""},
        {"doctype", "<!DOCTYPE html>p{color:red}", -1, ""},
        {"doctype exactly 9 bytes", "<!doctype", -1, ""},
        {"space before html is css", " <html>p{color:red}", 0, "S:<html>p{color:red}"},
        {"byte-order mark before html is css", "\xEF\xBB\xBF<html>", 0, ""},
        {"short html-like text", "<htm", 0, ""},
        {"short doctype-like text", "<!doctyp", 0, ""},
        {"text ends at its first NUL", std::string("p{color:red}\0h1{color:blue}", 27), 0, "S:p{color:red}"},
    });
}

TEST(Scanner, SkipsComments) {
    expectSheets({
        {"before a rule", "/* a */p{color:red}", 0, "S:p{color:red}"},
        {"consecutive", "/* a *//* b */ /* c */p{color:red}", 0, "S:p{color:red}"},
        {"opener followed by slash stays open", "/*/ p{color:red} */h1{color:blue}", 0, "S:h1{color:blue}"},
        {"unterminated swallows the rest", "p{color:red}/* h1{color:blue}", 0, "S:p{color:red}"},
        {"unterminated inside a block", "p{color:red/* ;margin-left:1px}", 0, "S:p{color:red}"},
        {"between selector and brace", "p/* c */{color:red}", 0, "S:p{color:red}"},
        {"joins two words without a space", "p{color:r/* c */ed}", 0, "S:p{color:red}"},
        {"joins selector words", "ul/**/li{color:red}", 0, "S:ulli{color:red}"},
        {"braces inside a comment", "p{/* } */color:red}", 0, "S:p{color:red}"},
        {"only comments and white space", "  /* a */ \n /* b */ ", 0, ""},
    });
}

TEST(Scanner, SkipsHtmlCommentMarkers) {
    expectSheets({
        {"around the rules", "<!--\np{color:red}\n-->\nh1{color:blue}", 0, "S:p{color:red} | S:h1{color:blue}"},
        {"closer near the end is selector text, dropped", "<!-- p{color:red} -->", 0, "S:p{color:red}"},
        {"opener directly before a rule", "<!--p{color:red}", 0, "S:p{color:red}"},
        {"closer directly before a rule", "-->p{color:red}", 0, "S:p{color:red}"},
    });
}

TEST(Scanner, DropsAtRuleStatementsAndPageRules) {
    expectSheets({
        {"import", "@import url(a.css);p{color:red}", 0, "S:p{color:red}"},
        {"charset", "@charset \"x\";\nh1{color:blue}", 0, "S:h1{color:blue}"},
        {"brace right after the semicolon is consumed", "@import x;}p{color:red}", 0, "S:p{color:red}"},
        {"brace after a space is selector text", "@import x; }p{color:red}", 0, "S:}p{color:red}"},
        {"page rule", "@page { margin: 1in } p{color:red}", 0, "S:p{color:red}"},
        {"page rule with a pseudo-class", "@page :first { margin-top: 2in; }h1{color:blue}", 0, "S:h1{color:blue}"},
        {"at sign anywhere marks an at-rule", "p@x{color:red}h1{color:blue}", 0, "S:h1{color:blue}"},
        {"unterminated at-rule", "p{color:red}@import x", 0, "S:p{color:red}"},
    });
}

TEST(Scanner, StraySemicolonsAndBraces) {
    expectSheets({
        {"text before a stray semicolon is dropped", "h1; p{color:red}", 0, "S:p{color:red}"},
        {"several", ";;p{color:red}", 0, "S:p{color:red}"},
        {"one space after the semicolon names the rule", "a; {color:red}", 0, "S: {color:red}"},
        {"more spaces trim to an empty name", "a;   {color:red}", 0, "S:{color:red}"},
        {"stray closing brace joins the next selector", "} p{color:red}", 0, "S:} p{color:red}"},
    });
}

TEST(Scanner, BlocksAndRuleOrder) {
    expectSheets({
        {"two rules in order", "p{color:red}h1{color:blue}", 0, "S:p{color:red} | S:h1{color:blue}"},
        {"empty block", "p{}", 0, ""},
        {"block of spaces", "p{   }", 0, ""},
        {"block of line breaks and tabs", "p{\n\t\r\n}", 0, ""},
        {"space after a comment is content", "p{/* c */ }", 0, "S:p{}"},
        {"only a semicolon is content", "p{;}", 0, "S:p{}"},
        {"every declaration dropped still makes the rule", "p{colour:red}", 0, "S:p{}"},
        {"block without selector at the start", "{color:red}", 0, ""},
        {"block without selector after a rule", "p{color:red} {color:blue}", 0, "S:p{color:red}"},
        {"text ends inside a block", "p{color:red", 0, "S:p{color:red}"},
        {"text ends right after the brace", "p{", 0, ""},
        {"text ends after brace and spaces", "p {  ", 0, ""},
        {"selector without block at the end", "h1 { color: red } p", 0, "S:h1{color:red}"},
        {"a rule's block ends at its first closer", "p{color:red;{x}h1{color:blue}", 0,
         "S:p{color:red} | S:h1{color:blue}"},
    });
}

// An at-rule's block is skipped whole: the old reading ended it at its first "}", losing the
// first nested rule and naming the next rule "} p".
TEST(Scanner, AtRuleBlocksAreSkippedWithTheirNestedBlocks) {
    const auto media = readSheet("@media screen { h1 { color: red } h2 { color: blue } } p { margin-top: 1px }");
    EXPECT_EQ(media.rules, "S:p{margin-top:1px}");
    EXPECT_EQ(media.rules.find("S:h2{color:blue}"), std::string::npos);
    EXPECT_EQ(media.rules.find(":}"), std::string::npos) << "no selector starts with a brace";

    expectSheets({
        {"nested at-rules", "@supports (x) { @media print { a { color: red } } } b{color:blue}", 0, "S:b{color:blue}"},
        {"brace in a comment does not count", "@media print { /* } */ a { color: red } } b{color:blue}", 0,
         "S:b{color:blue}"},
        {"unterminated media rule", "@media print { a { color: red } ", 0, ""},
        {"font face", "@font-face { font-family: X; src: url(x.ttf) } p{color:red}", 0, "S:p{color:red}"},
        {"rules on both sides", "a{color:red} @media print { b { color: blue } } c{color:green}", 0,
         "S:a{color:red} | S:c{color:green}"},
    });
}

// Tab, LF, VT, FF and CR separate words like a space; the old reading dropped them, so
// "1px<LF>2px" became one word and "ul<LF>li" the name "ulli".
TEST(Scanner, LineBreaksAndTabsCountAsSpaces) {
    expectSheets({
        {"two lengths on two lines", "p{margin:1px\n2px}", 0,
         "S:p{margin-top:1px;margin-bottom:1px;margin-right:2px;margin-left:2px}"},
        {"vertical tab and form feed", "p{margin:1px\x0b" "2px\x0c" "3px}", 0,
         "S:p{margin-top:1px;margin-right:2px;margin-left:2px;margin-bottom:3px}"},
        {"descendant selector on two lines", "ul\nli{color:red}", 0, "S:ul li{color:red}"},
        {"child combinator on three lines", "ul\n>\r\nli{color:red}", 0, "S:ul>li{color:red}"},
        {"list over lines", "h1,\r\nh2{color:red}", 0, "S:h1,S:h2{color:red}"},
        {"tab inside a family name", "p{font-family:Times\tNew Roman}", 0, "S:p{font-family:Times New Roman}"},
        {"CRLF declarations", "p{\r\n  color: red;\r\n  margin-left: 1px\r\n}", 0, "S:p{color:red;margin-left:1px}"},
        {"other control bytes are dropped", "p\x01q{color:re\x02" "d\x7f}", 0, "S:pq{color:red}"},
        // A line break after a comment is a space of the chunk, and a one-space selector names a rule.
        {"line break after a comment before a block", "/* c */\n{color:red}", 0, "S: {color:red}"},
    });
    // What the old reading made of these: one glued word, one glued name.
    EXPECT_NE(readSheet("p{margin:1px\n2px}").rules, "S:p{margin-top:1px2px;margin-bottom:1px2px;margin-right:1px2px;margin-left:1px2px}");
    EXPECT_NE(readSheet("ul\nli{color:red}").rules, "S:ulli{color:red}");
}


// The chunks nextChunk cuts from a text, with where each ends, stepping as parseStylesheet does.
std::vector<std::string> chunksAtWidth(const std::string& text, reader::ScanWidth width) {
    reader::ReaderState state;
    state.input = text;
    state.scanWidth = width;
    std::vector<std::string> chunks;
    while (!state.atEnd()) {
        reader::nextChunk(state);
        chunks.push_back(std::to_string(static_cast<int>(state.scanState)) + "@" + std::to_string(state.chunkStart) +
                         "-" + std::to_string(state.position) + ":" + std::string(state.chunk.view()));
        if (state.scanState == reader::ScanState::BlockChunk) state.scanState = reader::ScanState::SeekSelector;
    }
    return chunks;
}

// The bytes the copy must stop at or change (enders, openers and their near misses, white
// space, control bytes, high bytes), between plain runs long enough for the 16- and 32-byte
// steps, at every offset of those steps: each width cuts the same chunks as the byte-wise one.
TEST(Scanner, EveryCopyWidthCutsTheSameChunks) {
    const std::vector<std::string> pieces = {
        "a", "-", "--", "-->", "<!--", "<!", "/*", "*/", "/", "<", "!", "*", ">", "{", "}", ";", "@", " ",
        "\n", "\t", "\r\n", "\x0b", "\x01", "\x08", "\x0e", "\x1f", "\x7f", "\xe9", "\x80", "\xff",
        "color:red", "--x: 1", ".btn-primary", std::string(37, 'p'), std::string(70, 'q'), std::string(33, ' '),
    };
    // The 32-byte step runs only where the processor has it.
    const bool kThirtyTwo = reader::widestScanWidth() == reader::ScanWidth::ThirtyTwo;
    std::mt19937 random(15);
    size_t checked = 0;
    for (int sample = 0; sample < 4000; ++sample) {
        std::string text(random() % 48, 'x');
        const size_t count = random() % 24;
        for (size_t i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
        const std::vector<std::string> bytewise = chunksAtWidth(text, reader::ScanWidth::Bytes);
        EXPECT_EQ(chunksAtWidth(text, reader::ScanWidth::Sixteen), bytewise) << text;
        if (kThirtyTwo) {
            EXPECT_EQ(chunksAtWidth(text, reader::ScanWidth::ThirtyTwo), bytewise) << text;
        }
        checked += bytewise.size();
    }
    EXPECT_GT(checked, 4000u);
    // A text that ends inside a comment, a block or a selector, with the special byte at the
    // last offsets a wide step could reach.
    for (size_t run = 0; run < 80; ++run) {
        for (const char* tail : {"/*", "-->", "<!--", "}", "{", ";", "\x01", "\t"}) {
            const std::string text = "p{" + std::string(run, 'm') + tail + "b{" + std::string(run, 'n') + tail +
                                     "@media{" + std::string(run, 'o') + tail + "i{" + std::string(run, 'p') + "}" +
                                     std::string(run, 'q') + "}" + tail + "u{v}";
            if (kThirtyTwo) {
                EXPECT_EQ(chunksAtWidth(text, reader::ScanWidth::ThirtyTwo), chunksAtWidth(text, reader::ScanWidth::Bytes))
                    << text;
            }
            EXPECT_EQ(chunksAtWidth(text, reader::ScanWidth::Sixteen), chunksAtWidth(text, reader::ScanWidth::Bytes)) << text;
        }
    }
}

// The wide steps sort bytes by tables of their halves: every byte value, alone and after each
// opener's first byte, at every offset of a step, in a selector, a block and an at-rule's block
// (nested blocks too), cuts what the byte-wise copy cuts.
TEST(Scanner, EveryByteValueCutsTheSameChunksAtEveryWidth) {
    const bool kThirtyTwo = reader::widestScanWidth() == reader::ScanWidth::ThirtyTwo;
    const auto expectSame = [&](const std::string& text) {
        const std::vector<std::string> bytewise = chunksAtWidth(text, reader::ScanWidth::Bytes);
        EXPECT_EQ(chunksAtWidth(text, reader::ScanWidth::Sixteen), bytewise) << text;
        if (kThirtyTwo) {
            EXPECT_EQ(chunksAtWidth(text, reader::ScanWidth::ThirtyTwo), bytewise) << text;
        }
    };
    for (int value = 1; value < 256; ++value) {
        const char c = static_cast<char>(value);
        for (const std::string lead : {"", "/", "<", "-", "--", "<!-"}) {
            for (size_t offset = 0; offset < 36; offset += lead.empty() ? 1 : 5) {
                const std::string bytes = lead + c;
                const std::string pad(offset, 'a');
                const std::string tail(40, 'z');
                expectSame(pad + bytes + tail + "{" + pad + bytes + tail + "}x{y}");
                expectSame("@m{" + pad + bytes + tail + "{" + pad + bytes + tail + "}" + tail + "}q{r}");
            }
        }
    }
}

// An at-rule's block passes over nested blocks with its braces counted in the wide step: blocks
// opened and closed at every offset and depth, before and after openers and comments holding
// braces, end where the byte-wise pass ends them.
TEST(Scanner, NestedAtRuleBlocksEndAtTheSamePlaceAtEveryWidth) {
    const bool kThirtyTwo = reader::widestScanWidth() == reader::ScanWidth::ThirtyTwo;
    const std::vector<std::string> inner = {"{", "}", "{}", "}}", "{{", "/*}*/", "/*{*/", "<!--}", "-->{", "--}", "-", "<{", "/}"};
    std::mt19937 random(7);
    for (int sample = 0; sample < 3000; ++sample) {
        std::string text = std::string(random() % 40, 'p') + "@media x{";
        const size_t count = 1 + random() % 12;
        for (size_t i = 0; i < count; ++i) text += std::string(random() % 40, 'm') + inner[random() % inner.size()];
        text += std::string(random() % 40, 'n') + "}}}b{c:d}" + std::string(random() % 40, 'e');
        const std::vector<std::string> bytewise = chunksAtWidth(text, reader::ScanWidth::Bytes);
        EXPECT_EQ(chunksAtWidth(text, reader::ScanWidth::Sixteen), bytewise) << text;
        if (kThirtyTwo) {
            EXPECT_EQ(chunksAtWidth(text, reader::ScanWidth::ThirtyTwo), bytewise) << text;
        }
    }
}

}  // namespace
}  // namespace cssfilter
