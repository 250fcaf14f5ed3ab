// cssfilter preview in process: the word processor's pane from records that QV_Import made,
// the cards of a sheet, and the page's escaping and self-containment.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/explain.h"
#include "cli/preview.h"
#include "filter/exports.h"

namespace cssfilter::cli {
namespace {

// A sheet through QV_Import and explain, kept together as preview takes them.
struct Imported {
    // Owns the bytes that the entries of records point into, so it must live, unchanged, as long
    // as they are used.
    std::vector<uint8_t> list;
    // Views into list, one per record and in list order. They hold no bytes of their own: in a
    // copy of this struct they would still point into the list of the original.
    std::vector<ByteView> records;
    Explanation explanation;
};

// Feeds the same text to both sides: QV_Import makes the records, explainSheet the explanation, so
// a test can match one against the other. Keep the result in a variable while its records are in
// use.
Imported import(const std::string& css) {
    Imported imported;
    HGLOBAL block = nullptr;
    // An EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns one. The run therefore goes on after a failure, and block needs its
    // own null check.
    EXPECT_EQ(QV_Import(0, 0, css.c_str(), &block, 0, 0), 0) << css;
    if (block != nullptr) {
        const auto* data = static_cast<const uint8_t*>(GlobalLock(block));
        // The bytes are copied while the block is locked, because the pointer is no longer valid
        // after the unlock and free below. GlobalSize may report more than was asked for when the
        // block was allocated, so the walk over the records goes by the list's own count and not
        // by this length.
        imported.list.assign(data, data + GlobalSize(block));
        GlobalUnlock(block);
        GlobalFree(block);
    }
    const ByteView list(imported.list.data(), imported.list.size());
    // The list head gives the offset of the first record at byte 4 and the number of records at
    // byte 8.
    size_t at = list.u32(4);
    for (uint32_t i = 0; i < list.u32(8); ++i) {
        // A record begins with its own size in bytes, these four included, so adding the size to
        // the offset leads straight to the next record.
        const uint32_t size = list.u32(at);
        imported.records.push_back(list.sub(at, size));
        at += size;
    }
    std::vector<uint8_t> text(css.begin(), css.end());
    // Adds the terminating zero that QV_Import got through c_str(), so both sides read the same
    // bytes.
    text.push_back(0);
    imported.explanation = explainSheet(text);
    return imported;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The host's values, converted exactly: twips to points (1/20 pt), 0x00BBGGRR to #rrggbb.
TEST(PreviewHostPane, ShowsTheRecordFieldsInTheHostsUnits) {
    struct Case {
        const char* css;
        std::vector<std::string> style;  // parts of the target's CSS
        // Properties that the pane must report as coming from the record. A value can show in the
        // style without being held: the td case below shows padding-left: 1.5pt but does not list
        // it here.
        std::vector<std::string> held;
        // Texts that must not occur anywhere in the target's CSS.
        std::vector<std::string> absent;
    };
    // The expected numbers show the rounding of the stored units. 10mm is 566.9 twips, kept as
    // 566, which gives 28.3pt; 7px is 5.25pt, or 105 twips, and comes through exactly. An opacity
    // of 0.5 comes back as 0.502, which is 128/255. A weight of 600 shows as 700, and 2.5em is
    // written with two decimals. A 2px border is 1.5pt, so beside a 1pt one the paragraph shows
    // 1pt on both sides.
    const Case cases[] = {
        {"p { font-size: 13pt; margin-top: 10mm; line-height: 14pt; text-indent: -18pt }",
         {"font-size: 13pt;", "margin-top: 28.3pt;", "line-height: 14pt;", "text-indent: -18pt;"},
         {"font-size", "margin-top", "line-height", "text-indent"},
         {"margin-left"}},
        {"p { font-size: 10px; margin-left: 1in; margin-right: 7px }",
         {"font-size: 7.5pt;", "margin-left: 72pt;", "margin-right: 5.25pt;"},
         {"margin-left", "margin-right"},
         {}},
        {"p { line-height: normal }", {"line-height: normal;"}, {"line-height"}, {}},
        {"p { line-height: 1.5em }", {"line-height: 150%;"}, {"line-height"}, {}},
        {"p { color: #FF8000; background-color: rgb(0, 0, 255); font-family: monospace }",
         {"color: #ff8000;", "background-color: #0000ff;", "font-family: \"Courier New\";"},
         {"color", "background-color", "font-family"},
         {}},
        {"p { font-weight: 600; font-style: italic; text-decoration: underline line-through; text-align: justify }",
         {"font-weight: 700;", "font-style: italic;", "text-decoration: underline line-through;", "text-align: justify;"},
         {"font-weight", "font-style", "text-decoration", "text-align"},
         {}},
        // The paragraph border: one width for every side, the smallest visible one, a single line.
        {"p { display: block; border-left: 2px solid; border-top: 1pt double }",
         {"border-top-width: 1pt;", "border-left-width: 1pt;", "border-right-width: 0pt;", "border-top-style: solid;"},
         {"border-top-width", "border-left-width", "border-right-width"},
         {"border-top-style: double"}},
        // A table cell: its own widths, colours and padding; the padding it lacks is the host's default.
        {"td { display: table-cell; padding-top: 3pt; border-bottom: 2px solid red; vertical-align: bottom }",
         {"padding-top: 3pt;", "padding-left: 1.5pt;", "border-bottom-width: 1.5pt;", "border-bottom-color: #ff0000;",
          "vertical-align: bottom;"},
         {"padding-top", "border-bottom-width", "border-bottom-color", "vertical-align"},
         {"text-indent"}},
        {"ol { list-style-type: lower-latin }", {"list-style-type: lower-alpha;"}, {"list-style-type"}, {}},
        {"ul { list-style-type: square }", {"list-style-type: square;"}, {"list-style-type"}, {}},
        // A character style shows no paragraph field.
        {"em { display: inline; font-style: italic; text-align: center }", {"font-style: italic;"}, {"font-style"},
         {"text-align"}},
        {".big { display: inline; font-size: 150% }", {"font-size: 150%;"}, {"font-size"}, {}},
        {"p { width: 2.5em; opacity: 0.5 }", {"width: 2.50em;", "opacity: 0.502;"}, {"width", "opacity"}, {}},
    };
    for (const Case& c : cases) {
        const Imported imported = import(c.css);
        // Each sheet is written to make a single record; the ASSERT ends the test before
        // records[0] could be read from an empty list.
        ASSERT_EQ(imported.records.size(), 1u) << c.css;
        const HostPane pane = hostPaneOf(imported.records[0]);
        // The parts are searched one by one, so their order in the CSS does not matter and further
        // declarations may stand beside them.
        for (const std::string& part : c.style) EXPECT_TRUE(has(pane.targetStyle, part)) << c.css << "\n" << pane.targetStyle;
        for (const std::string& property : c.held) EXPECT_EQ(pane.held.count(property), 1u) << c.css << ": " << property;
        for (const std::string& part : c.absent) EXPECT_FALSE(has(pane.targetStyle, part)) << c.css << ": " << part;
    }
    // The temporary import lives until the end of this full expression, so the record's bytes are
    // still there while hostPaneOf reads them.
    const HostPane padded = hostPaneOf(import("td { display: table-cell; color: red }").records[0]);
    EXPECT_EQ(padded.held.count("padding-left"), 0u) << "the host's default padding is not the sheet's";
}

TEST(PreviewHostPane, ShowsBreaksFloatsAndWidowsAsBadges) {
    // The two page breaks each have to give two badges: "avoid" after shows as "keep with next"
    // and as "page break after: avoid", "always" before as "page break before" and as "page break
    // before: always".
    const Imported imported = import("h1 { page-break-after: avoid; page-break-before: always; float: left; widows: 3 }");
    const HostPane pane = hostPaneOf(imported.records[0]);
    for (const char* badge : {"keep with next", "page break before", "widows/orphans 3", "float: left",
                              "page break after: avoid", "page break before: always"})
        EXPECT_NE(std::find(pane.badges.begin(), pane.badges.end(), badge), pane.badges.end()) << badge;
    // badges holds the texts to show, while badged holds the names of the CSS properties they
    // stand for.
    EXPECT_EQ(pane.badged.count("float"), 1u);
    EXPECT_FALSE(has(pane.targetStyle, "float")) << "a float would leave the pane";
}

TEST(PreviewModel, CardsFollowTheRecordsWithTheirDeclarationsAndLosses) {
    const std::string css =
        "h1, h2 { font-weight: bold; letter-spacing: 1px }\n"
        "h1 { font-size: 20pt; colour: red }\n"
        "h1, h2 { font-weight: normal }\n"
        "h2 { margin-top: auto }\n";
    // The h1 record gets five declarations: two from the first rule, two from its own and one from
    // the third. The h2 record gets four: two from the first rule, one from the third and its
    // margin-top.
    const Imported imported = import(css);
    const PreviewModel model = buildPreview(imported.explanation, imported.records, "s.css", {});
    ASSERT_EQ(model.cards.size(), 2u);
    const PreviewCard& h1 = model.cards[0];
    EXPECT_EQ(h1.name, "h1");
    // Record numbers start at 1, unlike the index of the card.
    EXPECT_EQ(h1.record, 1u);
    ASSERT_EQ(h1.written.size(), 5u);
    // The order is that of the sheet, and overridden declarations stay in: index 0 is the bold of
    // the first rule, index 4 the "normal" that overrides it.
    EXPECT_EQ(h1.written[0].property, "font-weight");
    EXPECT_EQ(h1.written[2].property, "font-size");
    EXPECT_EQ(h1.written[4].value, "normal");
    EXPECT_NE(std::find(h1.reached.begin(), h1.reached.end(), "font-size"), h1.reached.end());
    EXPECT_EQ(std::find(h1.reached.begin(), h1.reached.end(), "letter-spacing"), h1.reached.end());
    std::vector<std::string> lost;
    // A card's losses are indexes into model.losses, not the losses themselves, so they only make
    // sense together with the model they came from.
    for (const size_t loss : h1.losses) lost.push_back(model.losses[loss].property);
    EXPECT_EQ(lost, (std::vector<std::string>{"letter-spacing", "colour"}));
    std::vector<std::string> lostByH2;
    for (const size_t loss : model.cards[1].losses) lostByH2.push_back(model.losses[loss].property);
    EXPECT_EQ(lostByH2, (std::vector<std::string>{"letter-spacing", "margin-top"}));
    // Counted as written in the sheet, 2 + 2 + 1 + 1, and not once more for each selector of a
    // rule.
    EXPECT_EQ(model.declarations, 6u);
    // The two are font-size and the second font-weight. Of the other four, letter-spacing, colour
    // and margin-top are losses.
    EXPECT_EQ(model.reachingDeclarations, 2u);  // the first font-weight is overridden for both

    // The style filter narrows the cards; the explanation and the records passed in stay those of
    // the whole sheet.
    const PreviewModel one = buildPreview(imported.explanation, imported.records, "s.css", {"h2"});
    ASSERT_EQ(one.cards.size(), 1u);
    EXPECT_EQ(one.cards[0].name, "h2");
}

// The browser's pane gets each var() as the import resolved it for that very record: a rule
// of two selectors resolves for each, a failed var() leaves its declaration out, and rem is
// taken of the sheet's root size only when that is not the page's 12pt.
TEST(PreviewModel, BrowserPaneTakesTheVarValuesItsRecordGot) {
    struct Case {
        const char* css;
        const char* style;
        // Compared as a whole and in order, so a declaration that should have been left out makes
        // the case fail.
        std::vector<std::string> written;  // "property: value"
    };
    // One rule has to resolve differently for its two selectors: .a defines its own --ink and gets
    // #222222, while .b falls back to the #111111 of :root. --nowhere is defined nowhere and has
    // no fallback, so border-color disappears from both. In .b:hover the fallback red is not used
    // because --ink exists, but #eeeeee is because --paper does not. The string is a named
    // variable because the cases keep pointers into it.
    const std::string scoped =
        ":root { --ink: #111111; --gap: 2pt; }\n"
        ".a { --ink: #222222; }\n"
        ".a, .b { color: var(--ink); margin-top: var(--gap); border-color: var(--nowhere); }\n"
        ".b:hover { color: var(--ink, red); background-color: var(--paper, #eeeeee); }\n"
        ".a .c { color: var(--ink) }\n";
    // The later cases cover rem and a cycle. Without a root font size 1rem stays as written, even
    // when it arrives through a variable. With html at 10pt, 1rem becomes 10pt and 2rem becomes
    // 20pt. When --a and --b refer to each other neither has a value, so color is left out and
    // font-weight remains.
    const Case cases[] = {
        {scoped.c_str(), ".a", {"color: #222222", "margin-top: 2pt"}},
        {scoped.c_str(), ".b", {"color: #111111", "margin-top: 2pt"}},
        {scoped.c_str(), ".b:hover", {"color: #111111", "background-color: #eeeeee"}},
        {scoped.c_str(), ".a .c", {"color: #222222"}},
        {":root { --f: 1rem }\np { font-size: var(--f); margin-top: 2rem }", "p",
         {"font-size: 1rem", "margin-top: 2rem"}},
        {"html { font-size: 10pt }\np { --f: 1rem; font-size: var(--f); margin-top: 2rem }", "p",
         {"font-size: 10pt", "margin-top: 20pt"}},
        {":root { --a: var(--b); --b: var(--a) }\np { color: var(--a); font-weight: bold }", "p",
         {"font-weight: bold"}},
    };
    for (const Case& c : cases) {
        const Imported imported = import(c.css);
        // Asking for one style picks its card from a sheet that may make several records.
        const PreviewModel model = buildPreview(imported.explanation, imported.records, "s.css", {c.style});
        ASSERT_EQ(model.cards.size(), 1u) << c.css << " " << c.style;
        std::vector<std::string> written;
        for (const WrittenDeclaration& declaration : model.cards[0].written)
            written.push_back(declaration.property + ": " + declaration.value);
        EXPECT_EQ(written, c.written) << c.css << " " << c.style;
    }
}

TEST(PreviewPage, EscapesTheSheetsTextsAndFetchesNothing) {
    // The selector tries to close an attribute and open a script, and the font name tries to end
    // the style element. The url() names an outside image that the page must not load.
    const std::string css = "p\"><script>x</script> { color: red; background: url(http://example.com/a.png) silver }\n"
                            "q { font-family: \"</style>\" }\n";
    const Imported imported = import(css);
    // The sheet's name is shown on the page too, so it is given markup of its own to escape.
    const PreviewModel model = buildPreview(imported.explanation, imported.records, "<b>.css", {});
    ASSERT_EQ(model.cards.size(), 2u);
    const std::string page = renderPreviewPage(model, {});
    EXPECT_FALSE(has(page, "<script>x")) << "a selector text reaches the page unescaped";
    EXPECT_FALSE(has(page, "<b>.css"));
    EXPECT_TRUE(has(page, "&lt;b&gt;.css"));
    // The first and the last hit are at the same place, so the closing tag does not occur a second
    // time through the font name.
    EXPECT_EQ(page.find("</style>"), page.rfind("</style>")) << "only the page's own style element ends";
    // Under this policy the browser refuses any load that no other directive of it allows; the
    // checks below add that the page has no link element and no src attribute.
    EXPECT_TRUE(has(page, "Content-Security-Policy\" content=\"default-src 'none'"));
    EXPECT_FALSE(has(page, "<link")) ;
    EXPECT_FALSE(has(page, " src="));
    // In the id, each character of the selector that is not a letter here becomes an underscore
    // and its hex code: the quote is _22, > is _3E, < is _3C and / is _2F. No quote is left that
    // could end the attribute.
    EXPECT_TRUE(has(page, "id=\"style-p_22_3E_3Cscript_3Ex_3C_2Fscript_3E\""));
}

TEST(PreviewPage, ShowsTheSampleTextAndOnlyTheStylesAsked) {
    // Three kinds of style, because the sample depends on the style: a paragraph, a heading and a
    // list item.
    const Imported imported = import("p { color: red }\nh1 { color: blue }\nli { list-style-type: decimal }\n");
    PreviewOptions options;
    options.sampleText = "Zebra & co";
    const std::string page = renderPreviewPage(buildPreview(imported.explanation, imported.records, "s.css", {}), options);
    EXPECT_TRUE(has(page, "Zebra &amp; co"));
    // The sample text asked for replaces the default sentence instead of standing beside it.
    EXPECT_FALSE(has(page, "quick brown fox"));
    // Default options show the samples chosen by the kind of style.
    const std::string plain = renderPreviewPage(buildPreview(imported.explanation, imported.records, "s.css", {}), {});
    EXPECT_TRUE(has(plain, "A Heading of a Few Words")) << "h1 gets a heading";
    EXPECT_TRUE(has(plain, "class=\"stage list\"")) << "a list style gets list items";
    EXPECT_TRUE(has(plain, "data-compare=\"color\""));
}

}  // namespace
}  // namespace cssfilter::cli
