// Selector chunks into selector lists: splitting, normalising, and the four kinds.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace cssfilter
