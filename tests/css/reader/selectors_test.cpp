// Selector chunks into selector lists: splitting, normalising, and the four kinds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/chars.h"
#include "css/reader/reader_internal.h"
#include "reader_test_support.h"

namespace cssfilter {
namespace {

using test::readSheet;

TEST(Selectors, ListsAndKindsThroughTheReader) {
    struct Case {
        const char* selectors;
        const char* rendered;
    };
    const Case cases[] = {
        {"h1, h2", "S:h1,S:h2"},
        {"h1,,h2", "S:h1,S:h2"},
        {",h1,", "S:h1"},
        {",", ""},  // an empty list still makes a rule
        {"*", "W:*"},
        {"* p", "S:* p"},
        {"*.warn", "D:*.warn"},
        {".note", "D:.note"},
        {"#main", "H:#main"},
        {"p#x.y", "D:p#x.y"},
        {"H1", "S:H1"},
        {"ul   >   li", "S:ul>li"},
        {"a  +  b", "S:a+b"},
        {"ul ~ li", "S:ul ~ li"},
        {"div    p", "S:div p"},
        {"a > > b", "S:a>>b"},
        {"h1,  h2  ", "S:h1,S:h2"},
        {"a[href]:hover", "S:a[href]:hover"},
        {"div.note p", "D:div.note p"},
    };
    for (const auto& c : cases) {
        const auto r = readSheet(std::string(c.selectors) + "{color:red}");
        EXPECT_EQ(r.rules, std::string(c.rendered) + "{color:red}") << c.selectors;
    }
}

TEST(Selectors, NormalisingWhiteSpaceAndCombinators) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {" ", " "},
        {"a", "a"},
        {"  ", ""},
        {"  p  ", "p"},
        {"ul\t\t>  li", "ul>li"},
        {"a+ b", "a+b"},
        {"a +b", "a+b"},
        {"a> +b", "a>+b"},
        {"a +  + b", "a++b"},
        {"a  \t b", "a b"},
        {"a ~  b", "a ~ b"},
        {"> a", ">a"},
    };
    for (const auto& c : cases) EXPECT_EQ(reader::normalizeSelectorText(c.in), c.out) << '"' << c.in << '"';
}

TEST(Selectors, KindsAndPartsCutAtTheFirstMark) {
    struct Case {
        const char* text;
        int kind;
        const char* element;
        const char* part;  // class or id part
    };
    const Case cases[] = {
        {"*", 2, "*", ""},
        {"p", 1, "p", ""},
        {"p.note", 3, "p", "note"},
        {".note", 3, "", "note"},
        {"p#x.y", 3, "p#x", "y"},
        {"*.warn", 3, "*", "warn"},
        {"div.note p", 3, "div", "note p"},
        {"a.b.c", 3, "a", "b.c"},
        {"#main", 4, "", "main"},
        {"div#main p", 4, "div", "main p"},
        {"a:hover", 1, "a:hover", ""},
        {"", 1, "", ""},
    };
    for (const auto& c : cases) {
        const auto selector = reader::makeSelector(c.text);
        ASSERT_NE(selector, nullptr) << c.text;
        EXPECT_EQ(selector->kind(), c.kind) << c.text;
        EXPECT_EQ(selector->text(), c.text) << c.text;
        if (const auto* dot = dynamic_cast<const DotSelector*>(selector.get())) {
            EXPECT_EQ(dot->element(), c.element) << c.text;
            EXPECT_EQ(dot->className(), c.part) << c.text;
        } else if (const auto* hash = dynamic_cast<const HashSelector*>(selector.get())) {
            EXPECT_EQ(hash->element(), c.element) << c.text;
            EXPECT_EQ(hash->id(), c.part) << c.text;
        } else if (const auto* simple = dynamic_cast<const SimpleSelector*>(selector.get())) {
            EXPECT_EQ(simple->element(), c.element) << c.text;
        }
    }
}

TEST(Selectors, ListGivesNothingOnlyForAnEmptyChunk) {
    EXPECT_FALSE(reader::parseSelectorList("").has_value());
    const auto commas = reader::parseSelectorList(",,");
    ASSERT_TRUE(commas.has_value());
    EXPECT_TRUE(commas->empty());
    const auto list = reader::parseSelectorList("h1, .a ,#b,*");
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 4u);
    EXPECT_EQ((*list)[0]->kind(), 1);
    EXPECT_EQ((*list)[1]->text(), ".a");
    EXPECT_EQ((*list)[2]->kind(), 4);
    EXPECT_EQ((*list)[3]->kind(), 2);
}

// The first pass reads only the selectors' texts: they are those of the selectors the list
// makes, in order, the same answer for an empty chunk included.
TEST(Selectors, TextsAloneAreTheTextsOfTheList) {
    const std::string longName(40, 'x');
    const std::string chunks[] = {
        "",
        ",",
        ",,",
        " ",
        "h1, h2",
        ",h1,",
        "*, * p ,*.warn",
        "  ul   >   li , a  +  b,ul ~ li",
        "a\x01" "b, \x7f, c\td\ne",
        std::string("p\x00q, r", 6),
        ":root, html ,body",
        "a > > b,  , x",
        " " + longName + "  >  " + longName + "," + longName + ".c" + longName + "#i",
        std::string(70, ' ') + "tail",
    };
    std::string buffer;
    reader::SelectorTexts texts;
    texts.push_back("left over");  // a reading starts afresh
    for (const std::string& chunk : chunks) {
        SCOPED_TRACE('"' + chunk + '"');
        const auto list = reader::parseSelectorList(chunk);
        ASSERT_EQ(reader::readSelectorTexts(chunk, buffer, texts), list.has_value());
        if (!list) {
            EXPECT_TRUE(texts.empty());
            continue;
        }
        ASSERT_EQ(texts.size(), list->size());
        for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], (*list)[i]->text()) << i;
    }
}

// A piece is read in one pass, sixteen plain bytes at a time and runs of plain bytes in a
// loop of their own: its text must be the plain normal form of the piece with its control
// bytes dropped, for pieces of every length around the 16-byte steps and every mix of plain,
// high, space, control and combinator bytes.
TEST(Selectors, OnePassReadingGivesThePlainNormalForm) {
    const char alphabet[] = {'a', 'b', '.', '#', ':', ' ', ' ', '\t', '\n', '\x01', '\x7f', '>', '+', '~',
                             static_cast<char>(0xC3), static_cast<char>(0xA9)};
    uint32_t seed = 2024;
    std::string buffer;
    reader::SelectorTexts texts;
    for (int round = 0; round < 4000; ++round) {
        seed = seed * 1103515245u + 12345u;
        const size_t length = (seed >> 16) % 41;
        // Mostly plain bytes in long runs, so that the 16-byte steps and the runs are both taken.
        const uint32_t mix = (seed >> 8) % 4;
        std::string piece;
        for (size_t i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t pick = seed >> 16;
            piece.push_back(pick % 8 < mix * 2 ? alphabet[pick / 8 % sizeof alphabet] : static_cast<char>('c' + pick / 8 % 20));
        }
        std::string kept;
        for (const char c : piece)
            if (!isControlByte(static_cast<unsigned char>(c))) kept.push_back(c);
        SCOPED_TRACE(::testing::Message() << "piece of " << piece.size() << " bytes: \"" << piece << '"');
        ASSERT_EQ(reader::readSelectorTexts(piece, buffer, texts), !piece.empty());
        if (kept.empty()) {
            EXPECT_TRUE(texts.empty());
            continue;
        }
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], reader::normalizeSelectorText(kept));
    }
}


// The reading of a piece stops at the comma that ends it: a chunk of generated pieces gives
// the texts its pieces, cut at every comma, give one by one, with commas at every offset of
// the 16-byte steps and empty pieces between them.
TEST(Selectors, EachPieceOfAListReadsAsItDoesAlone) {
    const char alphabet[] = {'a', '.', '#', ' ', ' ', '\t', '\x01', '>', '+', ',', ',', static_cast<char>(0xC3)};
    uint32_t seed = 15;
    std::string buffer;
    reader::SelectorTexts whole;
    reader::SelectorTexts alone;
    for (int round = 0; round < 3000; ++round) {
        seed = seed * 1103515245u + 12345u;
        const size_t length = (seed >> 16) % 60;
        std::string chunk;
        for (size_t i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t pick = seed >> 16;
            chunk.push_back(pick % 4 == 0 ? alphabet[pick / 4 % sizeof alphabet] : static_cast<char>('c' + pick / 4 % 20));
        }
        SCOPED_TRACE('"' + chunk + '"');
        std::vector<std::string> expected;
        size_t start = 0;
        for (;;) {
            const size_t comma = chunk.find(',', start);
            const std::string piece = chunk.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (reader::readSelectorTexts(piece, buffer, alone)) {
                for (size_t i = 0; i < alone.size(); ++i) expected.emplace_back(alone[i]);
            }
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        ASSERT_EQ(reader::readSelectorTexts(chunk, buffer, whole), !chunk.empty());
        std::vector<std::string> got;
        for (size_t i = 0; i < whole.size(); ++i) got.emplace_back(whole[i]);
        EXPECT_EQ(got, expected);
    }
}

}  // namespace
}  // namespace cssfilter
