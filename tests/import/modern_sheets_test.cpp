// Sheets written with custom properties, var(), rem, unitless line heights, colour functions
// and font stacks give, through QV_Import, the very StyleList of the same sheets resolved by
// hand into the CSS the import has always read. A rule that only defines custom properties
// makes a record with nothing in it, as a rule of unknown properties does: the resolved
// sheets write "defined: 0" for them.
#include <gtest/gtest.h>

#include <string>

#include "style_list_decoding.h"

namespace cssfilter::test {
namespace {

struct Pair {
    const char* what;
    std::string modern;
    std::string resolved;
};

TEST(ModernSheets, ImportAsTheirHandResolvedForm) {
    const Pair pairs[] = {
        {"a framework's root variables",
         ":root, [data-bs-theme=light] { --bs-body-color: #212529; --bs-body-font-family: system-ui, -apple-system, "
         "\"Segoe UI\", Roboto, sans-serif; --bs-body-font-size: 1rem; --bs-body-line-height: 1.5; "
         "--bs-border-color: #dee2e6 }\n"
         "body { font-family: var(--bs-body-font-family); font-size: var(--bs-body-font-size); "
         "line-height: var(--bs-body-line-height); color: var(--bs-body-color) }\n"
         ".card { border: 1px solid var(--bs-border-color); margin-bottom: 1.5rem }\n",
         ":root, [data-bs-theme=light] { defined: 0 }\n"
         "body { font-family: \"Segoe UI\", Roboto, sans-serif; font-size: 12pt; line-height: 150%; color: #212529 }\n"
         ".card { border: 1px solid #dee2e6; margin-bottom: 18pt }\n"},
        {"state rules and selector lists",
         ".btn { --c: #0d6efd; color: var(--c) }\n.btn:hover, .btn:focus { color: var(--c, red) }\n"
         ".x, .btn:active { color: var(--c, red); margin-top: 1pt }\n",
         ".btn { color: #0d6efd }\n.btn:hover, .btn:focus { color: #0d6efd }\n"
         ".x { color: red; margin-top: 1pt }\n.btn:active { color: #0d6efd; margin-top: 1pt }\n"},
        {"ancestors and the root rules",
         "* { --gap: 3pt } body { --ink: navy } .doc { --ink: teal }\n"
         ".doc > p.lead { color: var(--ink); margin-top: var(--gap) } p { color: var(--ink) }\n",
         "* { defined: 0 } body { defined: 0 } .doc { defined: 0 }\n.doc > p.lead { color: teal; margin-top: 3pt } p { color: navy }\n"},
        {"colour functions in shorthands and colours",
         "p { border: 1px solid rgba(0, 0, 0, 0.125); color: hsl(0, 100%, 50%); background: #ff000080 }\n"
         "td { display: table-cell; border-top: 2px dashed rgb(0 128 0 / 50%); background-color: hsla(240 100% 50% / .25) }\n",
         "p { border: 1px solid #000000; color: #ff0000; background-color: rgba(255, 0, 0, 0.5020) }\n"
         "td { display: table-cell; border-top: 2px dashed #008000; background-color: rgba(0, 0, 255, 0.25) }\n"},
        {"fallbacks, cycles and undefined names",
         "p { --a: var(--b); --b: var(--a); color: var(--a, green); margin-top: var(--none, 2pt); width: var(--none) }\n",
         "p { color: green; margin-top: 2pt }\n"},
        {"rem of the root size, and transparent",
         "html { font-size: 62.5% } h1 { font-size: 2.4rem; margin: 1rem 0; background-color: red }\n"
         "h1 { background: transparent }\n",
         "html { font-size: 62.5% } h1 { font-size: 18pt; margin: 7.5pt 0; background-color: red }\n"
         "h1 { background-color: transparent }\n"},
        {"font stacks and the font shorthand",
         "code { font-family: ui-monospace, SFMono-Regular, Menlo, monospace }\n"
         "p { font: 400 1rem/1.5 system-ui, -apple-system, Arial }\n"
         "pre { font-family: var(--mono, -apple-system, monospace) }\n",
         "code { font-family: SFMono-Regular }\np { font: 400 12pt/150% Arial }\npre { font-family: monospace }\n"},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.what);
        const ImportOutcome modern = importCss(pair.modern);
        const ImportOutcome resolved = importCss(pair.resolved);
        ASSERT_EQ(modern.code, 0u);
        ASSERT_EQ(resolved.code, 0u);
        EXPECT_EQ(modern.block, resolved.block);
    }
}

TEST(ModernSheets, ASheetWithNoneOfTheFeaturesIsReadAsBefore) {
    // The same sheet with a var() added somewhere else keeps every other record's bytes:
    // gathering the definitions first changes nothing for the declarations without var().
    const std::string plain = "h1 { font-family: Arial, sans-serif; margin: 12pt 0 6pt } p { line-height: 120%; color: #333 }\n";
    const ImportOutcome before = importCss(plain);
    const ImportOutcome withVar = importCss(plain + "x { color: var(--c) }\n");
    const ImportOutcome withoutVar = importCss(plain + "x { defined: 0 }\n");
    ASSERT_EQ(before.code, 0u);
    EXPECT_EQ(withVar.block, withoutVar.block);
}

}  // namespace
}  // namespace cssfilter::test
