// Custom properties and var(): which definition a style sees, fallbacks, nesting, cycles,
// undefined names and the limits of substitution.
#include "css/reader/var_substitution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "reader_test_support.h"

namespace cssfilter {
namespace {

using test::readSheet;

// Checks var() from two sides. Most tests read a small sheet and compare the rendered rules, so
// lookup, substitution and property filtering are tested together. The others work on the parts
// directly: CustomProperties gathers definitions by scope, a scope being a selector's text, and
// VarResolver goes through the scopes of one selector from the nearest outwards, replacing each
// var() by text and charging the work to a budget its caller owns. Those tests fill the properties
// before building a resolver on them. No state passes from one test to another.
struct SheetCase {
    const char* what;
    std::string sheet;
    // The rendering puts " | " between rules and keeps a rule whose declarations are all gone, as
    // in "S:p{}". A dropped declaration therefore shows as empty braces, not as a missing rule.
    std::string rules;
};

// EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the message carries
// the sheet, since all cases fail on the same line.
void expectSheets(const std::vector<SheetCase>& cases) {
    for (const SheetCase& c : cases) EXPECT_EQ(readSheet(c.sheet).rules, c.rules) << c.what << ": " << c.sheet;
}

TEST(VarScopes, NearestDefinitionFirst) {
    expectSheets({
        {"the style's own", "p{--c:red;color:var(--c)}", "S:p{color:red}"},
        {"its own, defined after the use", "p{color:var(--c)} p{--c:blue}", "S:p{color:blue} | S:p{}"},
        {"the last definition of its rules wins", "p{--c:red} p{--c:blue} p{color:var(--c)}",
         "S:p{} | S:p{} | S:p{color:blue}"},
        {"a state rule sees its base rule", ".btn{--c:red} .btn:hover{color:var(--c)}",
         "D:.btn{} | D:.btn:hover{color:red}"},
        {"a state rule's own comes first", ".btn{--c:red} .btn:hover{--c:blue;color:var(--c)}",
         "D:.btn{} | D:.btn:hover{color:blue}"},
        {"the selector without the state of its last compound", ".nav .link{--c:red} .nav .link:focus{color:var(--c)}",
         "D:.nav .link{} | D:.nav .link:focus{color:red}"},
        {"the last compound alone", ".link{--c:red} .nav .link::before{color:var(--c)}",
         "D:.link{} | D:.nav .link::before{color:red}"},
        {"an ancestor", ".doc{--c:red} .doc > p.lead{color:var(--c)}", "D:.doc{} | D:.doc>p.lead{color:red}"},
        {"the nearest ancestor first", ".a{--c:red} .b{--c:blue} .a .b .c{color:var(--c)}",
         "D:.a{} | D:.b{} | D:.a .b .c{color:blue}"},
        {"a farther ancestor", ".a{--c:red} .a .b .c{color:var(--c)}", "D:.a{} | D:.a .b .c{color:red}"},
        {"the element itself before its ancestors", ".a{--c:red} .c{--c:blue} .a .c{color:var(--c)}",
         "D:.a{} | D:.c{} | D:.a .c{color:blue}"},
        {"an ancestor in a state", ".a:hover{--c:red} .a:hover .b{color:var(--c)}",
         "D:.a:hover{} | D:.a:hover .b{color:red}"},
        {":root", ":root{--c:red} p{color:var(--c)}", "S::root{} | S:p{color:red}"},
        {"html", "html{--c:red} p{color:var(--c)}", "S:html{} | S:p{color:red}"},
        {"body before html", "html{--c:red} body{--c:blue} p{color:var(--c)}", "S:html{} | S:body{} | S:p{color:blue}"},
        {"* before the root rules", ":root{--c:red} *{--c:blue} p{color:var(--c)}", "S::root{} | W:*{} | S:p{color:blue}"},
        {"ancestors before *", "*{--c:red} .a{--c:blue} .a p{color:var(--c)}", "W:*{} | D:.a{} | D:.a p{color:blue}"},
        {"a root rule with other selectors counts for each", ":root, [data-bs-theme=light]{--c:red} p{color:var(--c)}",
         "S::root,S:[data-bs-theme=light]{} | S:p{color:red}"},
        {"a sibling's definition is not seen", ".x{--c:red} .y{color:var(--c)}", "D:.x{} | D:.y{}"},
        {"nor a descendant's", ".a .b{--c:red} .a{color:var(--c)}", "D:.a .b{} | D:.a{}"},
        {"definitions inside an at-rule do not count", "@media print{:root{--c:red}} p{color:var(--c, blue)}",
         "S:p{color:blue}"},
        {"a root's own definitions, for the root itself", ":root{--c:red;color:var(--c)}", "S::root{color:red}"},
    });
}

// One shared rule could not hold both results, red for .a and blue for .b, so the reader splits it
// and keeps the selector order. The second case has a definition in the sheet but no use in the
// rule, which shows that only a var() in the rule itself causes the split.
TEST(VarScopes, EachSelectorOfARuleSeesItsOwn) {
    expectSheets({
        {"the rule becomes one per selector", ".a{--c:red} .b{--c:blue} .a, .b{color:var(--c)}",
         "D:.a{} | D:.b{} | D:.a{color:red} | D:.b{color:blue}"},
        {"without var() the rule stays whole", ":root{--c:red} .a, .b{color:green}", "S::root{} | D:.a,D:.b{color:green}"},
    });
}

TEST(VarScopes, TheChainOfAStyle) {
    struct Case {
        const char* selector;
        std::vector<std::string> chain;
    };
    // The order within each chain is the lookup order. After the full text comes the text without
    // the last compound's state, then that compound bare, then the ancestors from right to left,
    // each with its state before it is tried without. The chain ends with "*", "body", "html" and
    // ":root"; a selector that is one of these stands first and is not repeated. "+" and "~" cut
    // like a space or ">", so "x~y+z:q" also looks at y and x. A compound that is only a state,
    // such as ":is(.a .b)", adds no empty text.
    const Case cases[] = {
        {"p", {"p", "*", "body", "html", ":root"}},
        {".btn:hover", {".btn:hover", ".btn", "*", "body", "html", ":root"}},
        {".nav .link:focus", {".nav .link:focus", ".nav .link", ".link", ".nav", "*", "body", "html", ":root"}},
        {".doc>p.lead", {".doc>p.lead", "p.lead", ".doc", "*", "body", "html", ":root"}},
        {".a .b .c", {".a .b .c", ".c", ".b", ".a", "*", "body", "html", ":root"}},
        {"a[href=\"x y\"]:hover", {"a[href=\"x y\"]:hover", "a[href=\"x y\"]", "*", "body", "html", ":root"}},
        {":root", {":root", "*", "body", "html"}},
        {"body", {"body", "*", "html", ":root"}},
        // Cuts only outside brackets and parentheses; an unclosed one holds the rest.
        {"a[x .b", {"a[x .b", "*", "body", "html", ":root"}},
        {":is(.a .b) .c:hover", {":is(.a .b) .c:hover", ":is(.a .b) .c", ".c", ":is(.a .b)", "*", "body", "html", ":root"}},
        {"a]b c:d", {"a]b c:d", "a]b c", "c", "a]b", "*", "body", "html", ":root"}},
        {"x~y+z:q", {"x~y+z:q", "x~y+z", "z", "y", "x", "*", "body", "html", ":root"}},
        {"p::before", {"p::before", "p", "*", "body", "html", ":root"}},
        // Each ancestor without its state, cut at its own first ":" outside brackets.
        {".nav:hover .a[x=\":\"]:focus .link",
         {".nav:hover .a[x=\":\"]:focus .link", ".link", ".a[x=\":\"]:focus", ".a[x=\":\"]", ".nav:hover", ".nav", "*",
          "body", "html", ":root"}},
        {"a:is(.b:c) :d", {"a:is(.b:c) :d", "a:is(.b:c)", "a", "*", "body", "html", ":root"}},
        {".a:not([x=\"1 2\"]):hover", {".a:not([x=\"1 2\"]):hover", ".a", "*", "body", "html", ":root"}},
    };
    for (const Case& c : cases) EXPECT_EQ(reader::scopeChain(c.selector), c.chain) << c.selector;
}

// A var( is a function's start: "var" in any case right before a "(", no name byte before it.
TEST(VarValues, HoldsVarFindsOnlyTheFunction) {
    // The short texts "ar(--a)" and "r(" have a parenthesis too near the start for three letters
    // to fit before it. "var(" and "((var(" end right at the parenthesis: an unclosed use still
    // counts as one, so it goes on to substitution and is refused there. The byte 0xE9 counts as a
    // name byte, like the letter, "-" and "_" in the cases beside it.
    const std::pair<const char*, bool> cases[] = {
        {"var(--a)", true},     {"VaR(--a)", true},      {"1px var(--a)", true}, {"calc(1px + var(--a))", true},
        {"(var(--a)", true},    {",var(--a)", true},     {"avar(--a)", false},   {"-var(--a)", false},
        {"_var(--a)", false},   {"\xE9var(--a)", false}, {"var (--a)", false},   {"var", false},
        {"va(--a)", false},     {"(((", false},          {"", false},            {"var(", true},
        {"x(y) var(--a)", true}, {"ar(--a)", false},     {"r(", false},          {"((var(", true},
    };
    for (const auto& [text, holds] : cases) EXPECT_EQ(reader::holdsVar(text), holds) << text;
}

// The resolver looks each text of a style's chain up once, and a text the same as the one
// before it not again: what it sees is what the chain's texts name, each scope once.
TEST(VarScopes, AResolverSeesTheScopesItsChainNames) {
    reader::CustomProperties properties;
    properties.collect(
        ":root{--r:1} html{--h:1} body{--b:1} *{--s:1} p{--p:1} .a{--a:1} .a:hover{--ah:1} .b{--bb:1} "
        ".a .b{--ab:1} .a .b:hover{--abh:1} .c{--c:1} p.lead{--pl:1} html .a{--ha:1}");
    const char* selectors[] = {"p",          ".a",           ".a:hover",       ".a .b",     ".a .b:hover",
                               ".a:hover .b", ".c > .b:focus", "html .a",       ".x",        ".a .a",
                               ".c>p.lead",  "p.lead:hover", ".a:hover:focus", ":root .a", "body"};
    size_t budget = size_t{1} << 20;
    // One resolver serves all the selectors through rescope(), so anything left over from the
    // previous selector would show up in the next key. The "p" given here is replaced before the
    // first key is taken.
    reader::VarResolver resolver(properties, "p", budget);
    std::vector<uint32_t> key;
    for (const char* selector : selectors) {
        std::vector<uint32_t> expected;
        std::vector<uint32_t> seen;
        for (const std::string& text : reader::scopeChain(selector)) {
            const uint32_t scope = properties.scopeOf(text);
            // A text for which the sheet defines nothing has no link and must leave no entry in
            // the key; ".x" is such a text.
            if (properties.lastLinkOf(scope) == reader::CustomProperties::kNoLink) continue;
            // Repeats are dropped by scope and the first place is kept, because the comparison
            // below also checks the order, nearest scope first.
            if (std::find(seen.begin(), seen.end(), scope) != seen.end()) continue;
            seen.push_back(scope);
            expected.push_back(properties.lastLinkOf(scope));
        }
        resolver.rescope(selector);
        resolver.chainKey(key);
        EXPECT_EQ(key, expected) << selector;
        // The sheet defines something on "*", body, html and :root, which are in each chain, so
        // four entries are the least possible; ".x" and "body" give exactly four. This keeps the
        // comparison above from passing on two empty lists.
        EXPECT_GE(key.size(), 4u) << selector;
    }
}

// Substitution works on text and comes before the property is read. "--rgb:1, 2, 3" put into
// "rgba(var(--rgb), .5)" gives "rgba(1, 2, 3, .5)", and "system-ui, Arial" is filtered to Arial
// only once it stands in font-family. A fallback runs from the first comma to the closing
// parenthesis, so "var(--x, Arial, serif)" falls back to the whole list "Arial, serif".
TEST(VarValues, FallbacksNestingAndPositions) {
    expectSheets({
        {"an undefined name takes the fallback", "p{color:var(--x, green)}", "S:p{color:green}"},
        {"a fallback of several words", "p{margin:var(--x, 1pt 2pt)}",
         "S:p{margin-top:1pt;margin-bottom:1pt;margin-right:2pt;margin-left:2pt}"},
        {"a fallback with a comma", "p{font-family:var(--x, Arial, serif)}", "S:p{font-family:Arial}"},
        {"a nested fallback", "p{color:var(--x, var(--y, red))}", "S:p{color:red}"},
        {"a nested use that is defined", ":root{--y:blue} p{color:var(--x, var(--y))}", "S::root{} | S:p{color:blue}"},
        {"a defined name ignores its fallback", ":root{--c:red} p{color:var(--c, blue)}", "S::root{} | S:p{color:red}"},
        {"in any position of a shorthand", ":root{--w:2px;--c:#123456} p{border:var(--w) solid var(--c)}",
         "S::root{} | S:p{border-top-width:2px;border-bottom-width:2px;border-right-width:2px;border-left-width:2px;"
         "border-top-style:solid;border-bottom-style:solid;border-right-style:solid;border-left-style:solid;"
         "border-top-color:#123456;border-bottom-color:#123456;border-right-color:#123456;border-left-color:#123456}"},
        {"inside a colour function", ":root{--rgb:1, 2, 3} p{color:rgba(var(--rgb), .5)}", "S::root{} | S:p{color:rgba(1, 2, 3, .5)}"},
        {"definitions that refer to others", ":root{--a:var(--b);--b:#123456} p{color:var(--a)}",
         "S::root{} | S:p{color:#123456}"},
        {"a definition's var() looked up from its own scope out",
         ".btn{--bc:var(--body)} :root{--body:red} .btn{color:var(--bc)}", "D:.btn{} | S::root{} | D:.btn{color:red}"},
        {"a value kept as written, then filtered", ":root{--f:  \"M+ 1p\" , serif  !important} p{font-family:var(--f)}",
         "S::root{} | S:p{font-family:M+ 1p}"},
        {"!important on the use", ":root{--c:red} p{color:var(--c) !important}", "S::root{} | S:p{color:red}"},
        {"VAR in capitals", "p{color:VAR(--c, red)}", "S:p{color:red}"},
        {"names with an underscore", ":root{--my_c:red} p{color:var(--my_c)}", "S::root{} | S:p{color:red}"},
        {"a definition with a rem", ":root{--gap:1rem} p{margin-top:var(--gap)}", "S::root{} | S:p{margin-top:12pt}"},
        {"a font stack led by a var()", ":root{--f:system-ui, Arial} p{font-family:var(--f)}",
         "S::root{} | S:p{font-family:Arial}"},
        {"an empty definition leaves no value", ":root{--e: ;} p{color:var(--e)}", "S::root{} | S:p{}"},
        {"a custom property is never a declaration", "p{--color:red}", "S:p{}"},
    });
}

// A failed use costs its own declaration and leaves the rest of the rule. A name on a cycle counts
// as undefined for whoever uses it: with --a and --b referring to each other, margin-top takes its
// own 3pt, not the 1pt or 2pt written inside the definitions. In a use without its closing
// parenthesis the fallback is not taken either.
TEST(VarValues, UndefinedCyclesAndMalformedUsesAreDropped) {
    expectSheets({
        {"undefined without a fallback", "p{color:var(--x)}", "S:p{}"},
        {"undefined inside a definition", ":root{--a:var(--x)} p{color:var(--a)}", "S::root{} | S:p{}"},
        {"an invalid definition takes the use's fallback", ":root{--a:var(--x)} p{color:var(--a, red)}",
         "S::root{} | S:p{color:red}"},
        {"a cycle of two", "p{--a:var(--b);--b:var(--a);color:var(--a)}", "S:p{}"},
        {"its users fall back", "p{--a:var(--b);--b:var(--a);color:var(--a, red)}", "S:p{color:red}"},
        {"the cycle's own fallbacks do not save it",
         "p{--a:var(--b, 1pt);--b:var(--a, 2pt);margin-top:var(--a, 3pt);margin-bottom:var(--b, 4pt)}",
         "S:p{margin-top:3pt;margin-bottom:4pt}"},
        {"a definition of itself", "p{--a:var(--a);color:var(--a, red)}", "S:p{color:red}"},
        {"a cycle of three", ":root{--a:var(--b);--b:var(--c);--c:var(--a)} p{color:var(--b, blue)}",
         "S::root{} | S:p{color:blue}"},
        {"no closing parenthesis", "p{color:var(--c, red}", "S:p{}"},
        {"no --name", "p{color:var(c)}", "S:p{}"},
        {"the other declarations stay", "p{color:var(--x);margin-top:1pt}", "S:p{margin-top:1pt}"},
    });
}

// A chain of definitions, each doubling the one before: --v0 is `seed`.
std::string doublingSheet(size_t levels, const std::string& seed, size_t uses) {
    std::string sheet = ":root{--v0:" + seed + ";";
    // The sheet grows by one short definition a level while the substituted text doubles: level n
    // stands for 2^n seeds with a space between neighbours. Level 2 gives four seeds and three
    // spaces.
    for (size_t i = 1; i <= levels; ++i)
        sheet += "--v" + std::to_string(i) + ":var(--v" + std::to_string(i - 1) + ") var(--v" + std::to_string(i - 1) + ");";
    sheet += "}";
    // Each use gets a rule of its own, p0, p1 and so on, so dropping one cannot hide another. The
    // value of quotes shows up in the rendered rules as it was substituted, which lets the tests
    // look for it and measure it.
    for (size_t i = 0; i < uses; ++i) sheet += "p" + std::to_string(i) + "{quotes:var(--v" + std::to_string(levels) + ")}";
    return sheet;
}

TEST(VarLimits, DepthAndSizeAreBounded) {
    // Thirty definitions deep is read, one hundred is not.
    const auto chain = [](size_t n) {
        std::string sheet = ":root{--v0:red;";
        for (size_t i = 1; i <= n; ++i) sheet += "--v" + std::to_string(i) + ":var(--v" + std::to_string(i - 1) + ");";
        return sheet + "} p{color:var(--v" + std::to_string(n) + ", blue)}";
    };
    EXPECT_EQ(readSheet(chain(30)).rules, "S::root{} | S:p{color:red}");
    // The use has the fallback blue, yet the declaration is dropped. Going too deep is not the
    // same as being undefined, and a fallback does not rescue it.
    EXPECT_EQ(readSheet(chain(100)).rules, "S::root{} | S:p{}");
    // Fallbacks nested far deeper than any stack would hold are refused the same way.
    const auto nested = [](size_t n) {
        std::string value;
        // None of the --x names is defined, so each level has to go on into its fallback. For n =
        // 2 the value is "var(--x0, var(--x1, red))".
        for (size_t i = 0; i < n; ++i) value += "var(--x" + std::to_string(i) + ", ";
        value += "red";
        value.append(n, ')');
        return "p{color:" + value + "}";
    };
    EXPECT_EQ(readSheet(nested(20)).rules, "S:p{color:red}");
    // The refusal has to come while the nesting is still shallow; code that first recursed to the
    // innermost fallback would run out of stack here.
    EXPECT_EQ(readSheet(nested(100000)).rules, "S:p{}");
    // 2^5 copies of 1000 bytes fit the limit of a declaration, 2^7 do not.
    const std::string seed(1000, 'x');
    // Five levels give 32 seeds and 31 spaces, 32,031 bytes; seven give 128 seeds and 127 spaces,
    // 128,127 bytes. The size check below shows that the long value arrives whole and not cut
    // short.
    const test::ReadResult fits = readSheet(doublingSheet(5, seed, 1));
    EXPECT_NE(fits.rules.find("S:p0{quotes:xxx"), std::string::npos);
    EXPECT_GT(fits.rules.size(), 32 * 1000u);
    EXPECT_EQ(readSheet(doublingSheet(7, seed, 1)).rules, "S::root{} | S:p0{}");
}

TEST(VarLimits, ASheetMadeToExpandExponentiallyIsReadInBoundedWork) {
    // 2^30 copies were it substituted, within the depth limit: each use stops at the
    // declaration's size limit, and the empty seed (which never grows the text) at the
    // sheet's budget. The test finishing at all is the check; each use is dropped.
    for (const std::string& seed : {std::string("ab"), std::string()}) {
        const test::ReadResult r = readSheet(doublingSheet(30, seed, 200));
        // Running into a limit drops declarations but does not make the read fail. The search
        // after this covers all 200 uses at once, since a single surviving one would leave
        // "quotes" in the text.
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.rules.find("quotes"), std::string::npos) << seed;
    }
}

TEST(VarLimits, TheBudgetIsSharedByTheWholeSheet) {
    reader::CustomProperties properties;
    properties.define(":root", "--a", "var(--b) var(--b) var(--b) var(--b)");
    properties.define(":root", "--b", "0123456789");
    // The resolver spends from this variable itself, which is how several substitutions can draw
    // on one allowance and why the test can see it shrink.
    size_t budget = 1000;
    reader::VarResolver resolver(properties, "p", budget);
    std::string out;
    VarFailure failure = VarFailure::None;
    ASSERT_TRUE(resolver.substitute("var(--a)", out, nullptr, failure));
    EXPECT_EQ(out, "0123456789 0123456789 0123456789 0123456789");
    EXPECT_LT(budget, 1000u);
    // Spent down, the same substitution fails as too large.
    size_t little = 20;
    // A second resolver over the same definitions, so only the allowance differs: 20 against a
    // result of 43 bytes, four times ten and three spaces.
    reader::VarResolver starved(properties, "p", little);
    EXPECT_FALSE(starved.substitute("var(--a)", out, nullptr, failure));
    EXPECT_EQ(failure, VarFailure::TooLarge);
}

TEST(VarUses, ReportWhatEachGaveAndFromWhere) {
    reader::CustomProperties properties;
    properties.define(":root", "--c", "#212529");
    // The two definitions lie in different scopes on purpose. For ".btn:hover", --b is found once
    // the state is cut off, and the --c inside it only at :root.
    properties.define(".btn", "--b", "var(--c)");
    size_t budget = 1 << 20;
    reader::VarResolver resolver(properties, ".btn:hover", budget);
    std::string out;
    std::vector<reader::VarUse> uses;
    VarFailure failure = VarFailure::None;
    ASSERT_TRUE(resolver.substitute("1px solid var(--b) var(--x, red)", out, &uses, failure));
    EXPECT_EQ(out, "1px solid #212529 red");
    // Three names are looked up but two uses reported: the var(--c) inside the definition of --b
    // belongs to that use and gets no entry of its own.
    ASSERT_EQ(uses.size(), 2u);
    EXPECT_EQ(uses[0].name, "--b");
    EXPECT_EQ(uses[0].result, "#212529");
    // The scope is where the name written in the value was defined, not :root, where its final
    // text comes from.
    EXPECT_EQ(uses[0].scope, ".btn");
    EXPECT_EQ(uses[1].name, "--x");
    EXPECT_EQ(uses[1].result, "red");
    EXPECT_EQ(uses[1].scope, "");
    // The failure is recorded for the use even though its fallback let the whole substitution
    // succeed. A caller has to read the return value to learn whether the text is usable.
    EXPECT_EQ(uses[1].failure, VarFailure::Undefined);
    uses.clear();
    EXPECT_FALSE(resolver.substitute("var(--x)", out, &uses, failure));
    EXPECT_EQ(failure, VarFailure::Undefined);
    // A substitution that fails still reports the use that made it fail.
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].failure, VarFailure::Undefined);
}

TEST(VarScopes, AScopeOfManyGroupsFindsWhatItsWalkFinds) {
    // :root defined in twelve blocks it shares with others: a resolver remembers what each
    // name gave there, and must give what a walk of the groups gives, the first time, again,
    // and after it has forgotten everything to make room.
    std::string sheet;
    // Each block defines one name found nowhere else and defines --k anew, so the lookups need
    // both the oldest and the newest blocks of :root.
    for (int i = 0; i < 12; ++i) {
        sheet += ":root, .y" + std::to_string(i) + "{--n" + std::to_string(i) + ": g" + std::to_string(i) +
                 "; --k: " + std::to_string(i) + "}";
        if (i == 3) sheet += ":root, .x{--shared: early}";
    }
    sheet += ".x{--shared: late}";
    reader::CustomProperties properties;
    properties.collect(sheet);
    // Twelve blocks from the loop and the one holding the early --shared. The later block for .x
    // alone does not count towards :root.
    EXPECT_EQ(properties.groupsFrom(properties.lastLinkOf(properties.scopeOf(":root"))), 13u);
    std::vector<std::string> names = {"--k", "--shared", "--absent"};
    for (int i = 0; i < 12; ++i) names.push_back("--n" + std::to_string(i));
    size_t budget = size_t{1} << 28;
    reader::VarResolver resolver(properties, "p", budget);
    // Comparing with find(":root", ...) is valid because :root is the only scope of p's chain that
    // this sheet defines. For --absent both sides give "none", one through the fallback and the
    // other through value_or.
    const auto check = [&](const char* when) {
        for (const std::string& name : names) {
            std::string out;
            VarFailure failure = VarFailure::None;
            resolver.substitute("var(" + name + ", none)", out, nullptr, failure);
            EXPECT_EQ(out, std::string(properties.find(":root", name).value_or("none"))) << when << ' ' << name;
        }
    };
    check("first");
    check("again");
    // None of these names is defined, and each is new, so remembered answers pile up without one
    // being reused. ASSERT stops at the first wrong answer instead of reporting thousands.
    for (int i = 0; i < 20000; ++i) {
        std::string out;
        VarFailure failure = VarFailure::None;
        resolver.substitute("var(--other" + std::to_string(i) + ", x)", out, nullptr, failure);
        ASSERT_EQ(out, "x");
    }
    check("after forgetting");
    // The checks above only compare two ways of looking up, which could agree on a wrong value, so
    // these fix the values themselves. --k comes from the last of its twelve definitions, --n0
    // from the very first block, and the late --shared of .x leaves :root with "early".
    EXPECT_EQ(properties.find(":root", "--k").value_or("(none)"), "11");
    EXPECT_EQ(properties.find(":root", "--shared").value_or("(none)"), "early");
    EXPECT_EQ(properties.find(".x", "--shared").value_or("(none)"), "late");
    EXPECT_EQ(properties.find(":root", "--n0").value_or("(none)"), "g0");
}

}  // namespace
}  // namespace cssfilter
