// Shorthands spread into single properties: box sides, border, font, family, decoration,
// list style and background.
#include <gtest/gtest.h>

#include <string>

#include "reader_test_support.h"

namespace cssfilter {
namespace {

using test::readDeclarations;

// Both fields are strings filled by position, so a row with its two halves swapped still compiles
// and only fails when the test runs.
struct BlockCase {
    std::string block;
    // The surviving declarations as property:value, joined by semicolons with no spaces, in the
    // order the reader gives them. An empty string means that nothing survived.
    std::string declarations;
};

// Each row is compared as one whole string, so a change in the order of the sides fails a test
// just as a missing or extra declaration does.
void expectBlocks(const std::vector<BlockCase>& cases) {
    // EXPECT_EQ lets the rows after a failed one still run. The block is printed because the
    // reported line is this one, not the row's.
    for (const auto& c : cases) EXPECT_EQ(readDeclarations(c.block), c.declarations) << c.block;
}

// The order of the sides depends on the word count: one or two words give top, bottom, right,
// left; three give top, right, left, bottom; four give top, right, bottom, left. A fifth word
// drops the whole shorthand.
TEST(BoxShorthands, WordCountsAndOrders) {
    // Each side is judged on its own, so "1px auto" keeps top and bottom and loses the two sides
    // that got auto. Quotes around the value go before it is split, the spaces inside rgb(1, 2, 3)
    // do not split it, and 1PX keeps its case.
    expectBlocks({
        {"margin: 1px", "margin-top:1px;margin-bottom:1px;margin-right:1px;margin-left:1px"},
        {"margin: 1px 2px", "margin-top:1px;margin-bottom:1px;margin-right:2px;margin-left:2px"},
        {"margin: 1px 2px 3px", "margin-top:1px;margin-right:2px;margin-left:2px;margin-bottom:3px"},
        {"margin: 1px 2px 3px 4px", "margin-top:1px;margin-right:2px;margin-bottom:3px;margin-left:4px"},
        {"margin: 1px 2px 3px 4px 5px", ""},
        {"margin: 1px    2px", "margin-top:1px;margin-bottom:1px;margin-right:2px;margin-left:2px"},
        {"margin: auto", ""},
        {"margin: 12", ""},
        {"margin: 1PX", "margin-top:1PX;margin-bottom:1PX;margin-right:1PX;margin-left:1PX"},
        {"margin: 1px auto", "margin-top:1px;margin-bottom:1px"},
        {"padding: -1em", "padding-top:-1em;padding-bottom:-1em;padding-right:-1em;padding-left:-1em"},
        {"padding: \"1px 2px\"", "padding-top:1px;padding-bottom:1px;padding-right:2px;padding-left:2px"},
        {"border-width: thin 2px",
         "border-top-width:thin;border-bottom-width:thin;border-right-width:2px;border-left-width:2px"},
        {"border-style: solid dotted",
         "border-top-style:solid;border-bottom-style:solid;border-right-style:dotted;border-left-style:dotted"},
        {"border-color: red #00f",
         "border-top-color:red;border-bottom-color:red;border-right-color:#00f;border-left-color:#00f"},
        {"border-color: rgb(1, 2, 3)",
         "border-top-color:rgb(1, 2, 3);border-bottom-color:rgb(1, 2, 3);border-right-color:rgb(1, 2, 3);"
         "border-left-color:rgb(1, 2, 3)"},
    });
}

// A bare zero is a length; the old reading dropped margin: 0 and its kind.
TEST(BoxShorthands, BareZeroReachesTheSides) {
    // Zeros come out as written: -0 and 00.00 are not reduced to 0. In "00 5" the 5 is a bare
    // number other than zero, so right and left are dropped while top and bottom keep 00.
    expectBlocks({
        {"margin: 0", "margin-top:0;margin-bottom:0;margin-right:0;margin-left:0"},
        {"padding: 0 4pt", "padding-top:0;padding-bottom:0;padding-right:4pt;padding-left:4pt"},
        {"border-width: 0", "border-top-width:0;border-bottom-width:0;border-right-width:0;border-left-width:0"},
        {"border: 0", "border-top-width:0;border-bottom-width:0;border-right-width:0;border-left-width:0"},
        {"margin: -0 .0 0. 00.00", "margin-top:-0;margin-right:.0;margin-bottom:0.;margin-left:00.00"},
        {"text-indent: 0", "text-indent:0"},
        {"margin: 00 5", "margin-top:00;margin-bottom:00"},
    });
}

// Words are grouped by kind, and each group is spread over the sides by its own word count.
// "medium solid blue thick" has two widths, so top and bottom get the first and right and left the
// second, while the single style and colour go to all four. Widths come out first, then styles,
// then colours, wherever they stood.
TEST(BoxShorthands, BorderSortsWidthsStylesAndColours) {
    // Here thin, medium and thick turn into 2px, 4px and 6px, while border-width above keeps the
    // word thin. Five widths lose only the width group, so dashed still reaches its four sides. A
    // word of no known kind, such as wavy, adds nothing.
    expectBlocks({
        {"border: 1px solid red",
         "border-top-width:1px;border-bottom-width:1px;border-right-width:1px;border-left-width:1px;"
         "border-top-style:solid;border-bottom-style:solid;border-right-style:solid;border-left-style:solid;"
         "border-top-color:red;border-bottom-color:red;border-right-color:red;border-left-color:red"},
        {"border: thin dotted",
         "border-top-width:2px;border-bottom-width:2px;border-right-width:2px;border-left-width:2px;"
         "border-top-style:dotted;border-bottom-style:dotted;border-right-style:dotted;border-left-style:dotted"},
        {"border: 1px 2px solid",
         "border-top-width:1px;border-bottom-width:1px;border-right-width:2px;border-left-width:2px;"
         "border-top-style:solid;border-bottom-style:solid;border-right-style:solid;border-left-style:solid"},
        {"border: medium solid blue thick",
         "border-top-width:4px;border-bottom-width:4px;border-right-width:6px;border-left-width:6px;"
         "border-top-style:solid;border-bottom-style:solid;border-right-style:solid;border-left-style:solid;"
         "border-top-color:blue;border-bottom-color:blue;border-right-color:blue;border-left-color:blue"},
        {"border: 1PX solid",
         "border-top-style:solid;border-bottom-style:solid;border-right-style:solid;border-left-style:solid"},
        {"border: none", "border-top-style:none;border-bottom-style:none;border-right-style:none;border-left-style:none"},
        {"border: rgb(1, 2, 3) solid",
         "border-top-style:solid;border-bottom-style:solid;border-right-style:solid;border-left-style:solid;"
         "border-top-color:rgb(1, 2, 3);border-bottom-color:rgb(1, 2, 3);border-right-color:rgb(1, 2, 3);"
         "border-left-color:rgb(1, 2, 3)"},
        {"border: 1px 1px 1px 1px 1px dashed",
         "border-top-style:dashed;border-bottom-style:dashed;border-right-style:dashed;border-left-style:dashed"},
        {"border: wavy", ""},
    });
}

// With a single side there is nothing to spread: "1px 2px" gives the same width property twice, in
// the order written, and not one width for each of two sides.
TEST(BoxShorthands, BorderSides) {
    // 1PX is not recognised as a width among the words of the shorthand, though Solid and RED are
    // found and keep their case. Given straight to border-top-width, the same 1PX is accepted.
    expectBlocks({
        {"border-left: medium", "border-left-width:4px"},
        {"border-top: 2px dashed #f00", "border-top-width:2px;border-top-style:dashed;border-top-color:#f00"},
        {"border-right: 1px 2px", "border-right-width:1px;border-right-width:2px"},
        {"border-bottom: 1PX Solid RED", "border-bottom-style:Solid;border-bottom-color:RED"},
        {"border-bottom: thick none", "border-bottom-width:6px;border-bottom-style:none"},
        {"border-top: 0", "border-top-width:0"},
        {"border-top-width: 1PX", "border-top-width:1PX"},
    });
}

// Neither size nor family is required: "oblique" alone gives a font-style. An unquoted family ends
// at its first space, so Times New Roman becomes Times, while a quoted one keeps its spaces even
// if the quote is not closed.
TEST(FontShorthand, WordsSortIntoProperties) {
    // A plain number after the slash becomes a percentage, 1.2 giving 120%, but 0 stays 0. BOLD
    // and 12PT come out in lower case, while the family keeps its case. The word small is taken as
    // the family, not as a size, and Arial after it is then ignored. Bold inside a quoted family
    // also adds a font-weight, after the family.
    expectBlocks({
        {"font: bold 12pt Arial", "font-weight:bold;font-size:12pt;font-family:Arial"},
        {"font: italic small-caps 10pt/12pt \"Times New Roman\"",
         "font-style:italic;font-variant:small-caps;font-size:10pt;line-height:12pt;font-family:Times New Roman"},
        {"font: 12 Arial", "font-size:12;font-family:Arial"},
        {"font: 12pt Times New Roman", "font-size:12pt;font-family:Times"},
        {"font: 12pt Arial, sans-serif", "font-size:12pt;font-family:Arial"},
        {"font: BOLD 12PT Arial", "font-weight:bold;font-size:12pt;font-family:Arial"},
        {"font: 12pt/1.2 Arial", "font-size:12pt;line-height:120%;font-family:Arial"},
        {"font: 12pt/0 Arial", "font-size:12pt;line-height:0;font-family:Arial"},
        {"font: normal 700 12px x", "font-style:normal;font-weight:700;font-size:12px;font-family:x"},
        {"font: 12pt \"Arial Bold Narrow\"", "font-size:12pt;font-family:Arial Bold Narrow;font-weight:bold"},
        {"font: 12pt 'Open Sans', serif", "font-size:12pt;font-family:Open Sans"},
        {"font: small Arial", "font-family:small"},
        {"font: oblique", "font-style:oblique"},
        {"font: 12pt \"Unclosed Family", "font-size:12pt;font-family:Unclosed Family"},
    });
}

// The value is cut at the first comma, then loses its quotes and outer spaces. If nothing is left
// before the comma, as in ",Arial", the declaration is dropped and the next family is not tried.
TEST(FontFamily, OnlyTheFirstFamily) {
    expectBlocks({
        {"font-family: \"Times New Roman\", serif", "font-family:Times New Roman"},
        {"font-family: Arial , sans-serif", "font-family:Arial"},
        {"font-family: 'Comic Sans'", "font-family:Comic Sans"},
        {"font-family: Verdana", "font-family:Verdana"},
        {"font-family: ,Arial", ""},
        {"font-family: \"\"", ""},
    });
}

// Words are filtered one at a time, so overline goes while the underline before it stays. Repeats
// are kept, case matters, and if no word passes there is no declaration at all.
TEST(TextDecoration, KeepsThreeWordsAsWritten) {
    expectBlocks({
        {"text-decoration: underline overline", "text-decoration:underline"},
        {"text-decoration: none", "text-decoration:none"},
        {"text-decoration: UNDERLINE", ""},
        {"text-decoration: blink", ""},
        {"text-decoration: underline line-through underline", "text-decoration:underline line-through underline"},
    });
}

// The output follows the order of the words, so type or position may come first. An unknown word
// or a url() is skipped without ending the search. The word none gives nothing here, though
// list-style-type itself accepts it.
TEST(ListStyle, PositionAndType) {
    expectBlocks({
        {"list-style: square inside", "list-style-type:square;list-style-position:inside"},
        {"list-style: outside georgian", "list-style-position:outside;list-style-type:georgian"},
        {"list-style: none", ""},
        {"list-style: url(a.png)", ""},
        {"list-style: hebrew", ""},
        {"list-style: SQUARE", ""},
        {"list-style: decimal url(a.png) inside", "list-style-type:decimal;list-style-position:inside"},
    });
}

// The words are searched until one is a colour, so an image in front does not hide #fff and a
// second colour is ignored. Here transparent counts as a colour, which isColor alone refuses.
TEST(Background, OnlyTheFirstColour) {
    expectBlocks({
        {"background: url(a.png) #fff no-repeat", "background-color:#fff"},
        {"background: transparent", "background-color:transparent"},
        {"background: red blue", "background-color:red"},
        {"background: none", ""},
        {"background: White", "background-color:White"},
    });
}

}  // namespace
}  // namespace cssfilter
