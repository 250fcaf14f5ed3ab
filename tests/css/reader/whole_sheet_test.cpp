// Whole sheets: a sheet of real-world shape, reads side by side on several threads, and
// large texts read in one pass.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "css/reader/reader_internal.h"
#include "reader_test_support.h"

namespace cssfilter {
namespace {

using test::readSheet;

TEST(WholeSheet, RealWorldShape) {
    const std::string text =
        "/* Site styles */\r\n"
        "@charset \"iso-8859-1\";\r\n"
        "@import url(\"print.css\") print;\r\n"
        "<!--\r\n"
        "body {\r\n"
        "  font: 10pt/12pt \"Trebuchet MS\", sans-serif; /* base */\r\n"
        "  margin: 0 auto !important;\r\n"
        "  color: #333;\r\n"
        "}\r\n"
        "\r\n"
        "@media screen and (min-width: 600px) {\r\n"
        "  body { margin: 2em; }\r\n"
        "  @supports (display: grid) {\r\n"
        "    .grid { display: grid }\r\n"
        "  }\r\n"
        "}\r\n"
        "\r\n"
        "h1,\r\n"
        "h2.title,\r\n"
        "#banner   >   p {\r\n"
        "  color: Navy !IMPORTANT; /* brand */\r\n"
        "  border-bottom: 1px\r\n"
        "      solid #ccc;\r\n"
        "  padding: 0 4pt;\r\n"
        "}\r\n"
        "ul\r\n"
        "li { list-style: square inside; text-indent: 0 }\r\n"
        "p.note/* inline */{ font-family: Caf\xE9 Sans, serif;\tmargin-left: 1cm }\r\n"
        "/* trailing comment */\r\n"
        "-->\r\n";
    const auto r = readSheet(text);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.rules,
              "S:body{font-size:10pt;line-height:12pt;font-family:Trebuchet MS;margin-top:0;margin-bottom:0;color:#333}"
              " | S:h1,D:h2.title,H:#banner>p{color:Navy;border-bottom-width:1px;border-bottom-style:solid;"
              "border-bottom-color:#ccc;padding-top:0;padding-bottom:0;padding-right:4pt;padding-left:4pt}"
              " | S:ul li{list-style-type:square;list-style-position:inside;text-indent:0}"
              " | D:p.note{font-family:Caf\xE9 Sans;margin-left:1cm}");
}

std::vector<std::string> varietyOfSheets() {
    std::vector<std::string> sheets;
    for (int i = 0; i < 24; ++i) {
        std::string s;
        for (int j = 0; j <= i; ++j) {
            const std::string n = std::to_string(i * 100 + j);
            s += "/* rule " + n + " */\r\n";
            s += "h" + n + ", .c" + n + " > p {\r\n  margin: " + std::to_string(j % 5) + "px " + n + "pt;\r\n";
            s += "  color: " + std::string(j % 2 ? "red !important" : "#0" + std::to_string(j % 10) + "f") + ";\r\n";
            s += "  font: bold " + n + "pt \"Family " + n + "\", serif }\r\n";
            if (j % 3 == 0) s += "@media print { h" + n + " { color: blue } }\n";
            if (j % 4 == 0) s += "@import url(x" + n + ".css);\n";
        }
        sheets.push_back(std::move(s));
    }
    return sheets;
}

// Every read keeps its state to itself, so reads on several threads give what reads one
// after another give.
TEST(WholeSheet, ReadsSideBySideMatchReadsInTurn) {
    const auto sheets = varietyOfSheets();
    std::vector<std::string> expected;
    for (const auto& s : sheets) {
        const auto r = readSheet(s);
        ASSERT_EQ(r.result, 0);
        ASSERT_FALSE(r.rules.empty());
        expected.push_back(r.rules);
    }
    constexpr int kThreads = 8;
    constexpr int kRounds = 20;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (size_t k = 0; k < sheets.size(); ++k) {
                    const size_t index = (k + static_cast<size_t>(t) * 5 + static_cast<size_t>(round)) % sheets.size();
                    if (readSheet(sheets[index]).rules != expected[index]) ++mismatches[static_cast<size_t>(t)];
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0) << "thread " << t;
}

double secondsToRead(const std::string& text, size_t& ruleCount) {
    const auto start = std::chrono::steady_clock::now();
    Stylesheet sheet;
    EXPECT_EQ(parseStylesheet(text.c_str(), sheet), 0);
    ruleCount = sheet.rules().size();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Texts of several megabytes in the shapes that would expose work growing with the square
// of a length: a quadratic reading of any of them takes hours, a linear one well under
// the limit even on a loaded machine.
TEST(WholeSheet, LargeTextsReadInOnePass) {
    constexpr size_t kSize = 10u << 20;
    constexpr double kLimitSeconds = 60.0;
    struct Shape {
        const char* name;
        std::string text;
        size_t rules;
    };
    std::vector<Shape> shapes;
    {
        std::string s;
        const std::string rule = "div.item > p { margin: 0 auto !important; color: red; font: bold 12pt Arial }\r\n";
        while (s.size() < kSize) s += rule;
        shapes.push_back({"many rules", s, s.size() / rule.size()});
    }
    shapes.push_back({"one long value", "p{font-family:" + std::string(kSize, 'a') + "}", 1});
    shapes.push_back({"one long selector", std::string(kSize, 'a') + "{color:red}", 1});
    shapes.push_back({"unterminated comment", "p{color:red}/*" + std::string(kSize, '*'), 1});
    shapes.push_back({"stray semicolons", std::string(kSize, ';') + "p{color:red}", 1});
    shapes.push_back({"deeply nested at-rule", "@media x " + std::string(kSize / 2, '{') + std::string(kSize / 2, '}') + "p{color:red}", 1});
    shapes.push_back({"many declarations", "p{" + [&] {
                          std::string d;
                          while (d.size() < kSize / 4) d += "color:red;";
                          return d;
                      }() + "}", 1});
    shapes.push_back({"many words", "p{margin:" + [&] {
                          std::string d;
                          while (d.size() < kSize / 4) d += "1px ";
                          return d;
                      }() + "}", 1});
    for (const auto& shape : shapes) {
        size_t rules = 0;
        const double seconds = secondsToRead(shape.text, rules);
        EXPECT_EQ(rules, shape.rules) << shape.name;
        EXPECT_LT(seconds, kLimitSeconds) << shape.name;
    }
}

// What a sheet that may keep views of `lasting` keeps there, read from `text`: its selector
// texts and its values. Read also into a sheet that copies every text, it must give the same
// rules and names, and that sheet keep nothing there. Null `lasting`: the text itself.
struct ViewedTexts {
    std::vector<std::string> selectors;
    std::vector<std::string> values;
};

ViewedTexts readWithAndWithoutViews(const std::string& text, const std::string* lasting) {
    const std::string_view kept = lasting != nullptr ? std::string_view(*lasting) : std::string_view(text);
    const auto inKept = [&](std::string_view piece) {
        return !piece.empty() && piece.data() >= kept.data() && piece.data() + piece.size() <= kept.data() + kept.size();
    };
    Stylesheet copies;
    EXPECT_EQ(parseStylesheet(text.c_str(), copies), 0);
    Stylesheet views;
    if (lasting != nullptr) {
        views.keepViewsOf(text.c_str(), *lasting);
    } else {
        views.keepViewsOf(text.c_str());
    }
    EXPECT_EQ(parseStylesheet(text.c_str(), views), 0);
    EXPECT_EQ(test::renderSheet(views), test::renderSheet(copies));
    EXPECT_EQ(std::vector<std::string_view>(views.namesInOrder().begin(), views.namesInOrder().end()),
              std::vector<std::string_view>(copies.namesInOrder().begin(), copies.namesInOrder().end()));
    ViewedTexts viewed;
    for (const auto& rule : views.rules()) {
        for (const auto& selector : rule->selectors())
            if (inKept(selector->text())) viewed.selectors.emplace_back(selector->text());
        for (const auto& declaration : rule->declarations())
            if (inKept(declaration->value())) viewed.values.emplace_back(declaration->value());
    }
    for (const auto& rule : copies.rules()) {
        for (const auto& selector : rule->selectors()) EXPECT_FALSE(inKept(selector->text())) << selector->text();
        for (const auto& declaration : rule->declarations())
            EXPECT_FALSE(inKept(declaration->value())) << declaration->value();
    }
    return viewed;
}

// A sheet that may keep views of its text reads the same rules as one that copies every
// text: a selector written as it reads is a view of the text, one the reader changed (white
// space, comments, control bytes, line breaks) a copy.
TEST(WholeSheet, ViewsOfTheTextReadTheSameRulesAsCopies) {
    struct Case {
        std::string css;
        std::vector<std::string> asViews;  // the selector texts that must be views, in order
    };
    const Case cases[] = {
        {"p.a, .b ,#c,div#d{color:red}", {"p.a", ".b", "#c", "div#d"}},
        {"  h1  >  em ,  x  y {color:red} x y,h1>em, * {color:blue}", {"x y", "h1>em"}},
        {"a/* c */b, c\td, e\nf , .g\x01h {color:red}", {}},
        {"p\t.x , p\n#y, .z {margin:1pt 2pt}", {".z"}},
        // A dropped byte moves what follows it in the chunk: those texts are copies.
        {"\x7f.a, .b\x7f, .c {color:red} .c {color:green} p{}", {".c"}},
        {"a+b, a + b, a  b, a>b {color:red}", {"a+b", "a>b"}},
        {"@media print { p { color: red } } .q, .r { color: red } .q { font-weight: bold }", {".q", ".r", ".q"}},
        {":root{--c:red} .v, .w { color: var(--c) } .v { margin: var(--m, 1pt) }", {":root", ".v", ".w", ".v"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.css);
        EXPECT_EQ(readWithAndWithoutViews(c.css, nullptr).selectors, c.asViews);
    }
}

// A sheet that may keep views of its text reads the same declarations as one that copies
// every value: a value as it stands in the text (the sides of a shorthand and an unquoted
// value included) is a view of it, one the reader changed or made (white space, a comment,
// rem, var()) a copy.
TEST(WholeSheet, ViewsOfTheTextReadTheSameDeclarationsAsCopies) {
    struct Case {
        std::string css;
        std::vector<std::string> asViews;  // the values that must be views, in order
    };
    const Case cases[] = {
        {"p{color:red;margin:0 1pt}", {"red", "0", "0", "1pt", "1pt"}},
        {"p { font-family: 'Trebuchet MS'; padding: 1pt 2pt 3pt }", {"Trebuchet MS", "1pt", "2pt", "2pt", "3pt"}},
        // A dropped comment moves what follows it in the chunk: those values are copies.
        {"p{margin-left:1pt;margin-top:/* c */1pt;color:red}", {"1pt"}},
        // A line break between words is no part of either.
        {"p{margin:1pt\n2pt;color:\tred}", {"1pt", "1pt", "2pt", "2pt", "red"}},
        {"p{font-family:Times\nNew Roman}", {}},
        {":root{--c:blue;font-size:10pt} p{color:var(--c);margin-top:2rem;margin-left:3pt}", {"10pt", "3pt"}},
        {"@media print { p { color: red } } q{color:green}", {"green"}},
        {"p.a, p.b {color:red} x{color:var(--none, teal)}", {"red"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.css);
        EXPECT_EQ(readWithAndWithoutViews(c.css, nullptr).values, c.asViews);
    }
}

// A sheet read from a converted copy of its text keeps views of the text it was converted
// from, where the copy's bytes are the text's: lines before and after a converted character,
// and a line up to its first converted character. The rules read are those of a sheet that
// copies every text, whether a character became a byte from 0x80 up or a "?".
TEST(WholeSheet, ViewsOfTheTextAConvertedCopyCameFromReadTheSameRulesAsCopies) {
    struct Case {
        std::string lasting;                // as the caller keeps it, in UTF-8
        std::string copy;                   // as the reader is given it
        std::vector<std::string> asViews;  // the selector texts that must be views, in order
    };
    const Case cases[] = {
        {"p.\xC3\xA9, .a {color:red}\n.b, .c {color:red}", "p.\xE9, .a {color:red}\n.b, .c {color:red}", {".b", ".c"}},
        {".q {content:'\xE2\x86\x92'} .r {color:red}\n.s {color:red}", ".q {content:'?'} .r {color:red}\n.s {color:red}",
         {".q", ".s"}},
        {"a{color:red}.b{color:red}#c{color:red}", "a{color:red}.b{color:red}#c{color:red}", {"a", ".b", "#c"}},
        {"\xC2\xAB.x {color:red}\r\n\r\n.y {color:red}\n", "\xAB.x {color:red}\r\n\r\n.y {color:red}\n", {".y"}},
        // A text that is not what the copy came from: fewer lines, then none at all.
        {".a {color:red}", ".a {color:red}\n.b {color:red}\n.c {color:red}", {".a"}},
        {"", ".a {color:red}\n.b {color:red}", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copy);
        EXPECT_EQ(readWithAndWithoutViews(c.copy, &c.lasting).selectors, c.asViews);
    }
}

// The places follow the lines of both texts, however the places asked for fall.
TEST(WholeSheet, PlacesInTheLastingTextFollowItsLines) {
    const std::string lasting = "ab\n\xC3\xA9x\ny\xE2\x86\x92z\n\nlast";
    const std::string copy = "ab\n\xE9x\ny?z\n\nlast";
    struct Step {
        size_t at;
        size_t place;
    };
    constexpr size_t kNone = std::string_view::npos;
    const Step steps[] = {{0, 0}, {1, 1},      {2, 2},   {3, kNone}, {5, kNone}, {6, 7},     {7, kNone},
                          {8, kNone}, {10, 13}, {11, 14}, {12, 15},   {14, 17},   {15, kNone}};
    reader::LastingPlaces places(copy, lasting);
    for (const Step& step : steps) EXPECT_EQ(places.placeOf(step.at), step.place) << step.at;
    // Asked for far ahead at once, the walk gives what it gives step by step.
    reader::LastingPlaces jump(copy, lasting);
    EXPECT_EQ(jump.placeOf(12), 15u);
    EXPECT_EQ(jump.placeOf(12), 15u);
}

}  // namespace
}  // namespace cssfilter
