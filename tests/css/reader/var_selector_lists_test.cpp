// var() in the block of a selector list: each selector sees its own chain of definitions,
// and a list of thousands of selectors over a block of thousands of definitions is held and
// read in proportion to its size, not to their product.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "css/model/keywords.h"
#include "css/model/stylesheet_model.h"
#include "css/reader/custom_properties.h"
#include "css/reader/reader.h"
#include "css/reader/reader_observer.h"

namespace cssfilter {
namespace {

// The merged values of each style of the sheet, what its record is made of, in the order the
// sheet names them: "name{property:value;...}" joined by " | ", the first `limit` styles only.
std::string stylesOf(std::string_view text, size_t limit = SIZE_MAX, ReaderObserver* observer = nullptr) {
    const std::string copy(text);
    Stylesheet sheet;
    EXPECT_EQ(parseStylesheet(std::string_view(copy), sheet, observer), 0);
    std::string out;
    size_t shown = 0;
    for (const std::string_view name : sheet.namesInOrder()) {
        if (shown++ == limit) break;
        if (!out.empty()) out += " | ";
        out += name;
        out += '{';
        bool first = true;
        for (const auto& [id, value] : sheet.mergedStyle(name).values()) {
            if (!first) out += ';';
            first = false;
            const char* property = propertyNameOf(id);
            out += property != nullptr ? property : "?";
            out += ':';
            out += value;
        }
        out += '}';
    }
    return out;
}

std::string hexColour(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", n & 0xFFFFFF);
    return text;
}

// `selectors` selectors .s0, .s1, ... over one block of `names` definitions that uses two of
// them; with `ownChains`, each selector first gets a definition of its own, so that no two
// of them see the same definitions.
std::string selectorListSheet(int selectors, int names, bool ownChains) {
    std::string sheet;
    if (ownChains) {
        for (int i = 0; i < selectors; ++i) sheet += ".s" + std::to_string(i) + "{--own:" + hexColour(i) + "}";
    }
    for (int i = 0; i < selectors; ++i) sheet += (i ? ",.s" : ".s") + std::to_string(i);
    sheet += '{';
    for (int i = 0; i < names; ++i) sheet += "--v" + std::to_string(i) + ": " + hexColour(0x100000 + i) + ";";
    sheet += "color: var(--v1); background-color: var(--own, var(--v2))}\n";
    return sheet;
}

TEST(VarSelectorLists, ABlockIsHeldOnceWhateverTheNumberOfItsSelectors) {
    // The definitions are views of the sheet, which lives as long as they do.
    const std::string sharedSheet = selectorListSheet(4000, 4000, false);
    reader::CustomProperties shared;
    shared.collect(sharedSheet);
    EXPECT_EQ(shared.size(), 4000u);
    // Every selector's scope ends in the same single group.
    EXPECT_EQ(shared.links(), 1u);
    EXPECT_EQ(shared.find(".s3999", "--v3999").value_or("(none)"), hexColour(0x100000 + 3999));
    EXPECT_EQ(shared.find(".s0", "--v0").value_or("(none)"), hexColour(0x100000));

    const std::string ownSheet = selectorListSheet(4000, 4000, true);
    reader::CustomProperties own;
    own.collect(ownSheet);
    EXPECT_EQ(own.size(), 4000u + 4000u);
    EXPECT_EQ(own.links(), 2u * 4000u);
    EXPECT_EQ(own.find(".s17", "--own").value_or("(none)"), hexColour(17));
    EXPECT_EQ(own.find(".s17", "--v5").value_or("(none)"), hexColour(0x100005));
}

TEST(VarSelectorLists, ASelectorDefinedInManyRulesOfItsOwnIsOneGroup) {
    // Its rules follow each other in its chain, so they merge as they come; a rule it shares
    // with another selector comes between as a group of its own.
    std::string sheet;
    for (int i = 0; i < 1000; ++i) sheet += ".a{--v" + std::to_string(i % 10) + ":" + std::to_string(i) + "}";
    reader::CustomProperties alone;
    alone.collect(sheet);
    EXPECT_EQ(alone.links(), 1u);
    EXPECT_EQ(alone.size(), 10u);
    EXPECT_EQ(alone.find(".a", "--v3").value_or("(none)"), "993");

    reader::CustomProperties shared;
    shared.collect(".a{--v:1;--w:1} .a, .b{--v:2} .a{--w:3} .b{--w:4}");
    EXPECT_EQ(shared.links(), 5u);
    EXPECT_EQ(shared.find(".a", "--v").value_or("(none)"), "2");
    EXPECT_EQ(shared.find(".a", "--w").value_or("(none)"), "3");
    EXPECT_EQ(shared.find(".b", "--v").value_or("(none)"), "2");
    EXPECT_EQ(shared.find(".b", "--w").value_or("(none)"), "4");
}

TEST(VarSelectorLists, LargeListsGiveTheFirstSelectorsWhatASmallListGives) {
    struct Case {
        const char* what;
        bool ownChains;
    };
    const std::vector<Case> cases = {
        {"one chain for all", false},
        {"a chain of its own for each", true},
    };
    for (const Case& c : cases) {
        const std::string small = stylesOf(selectorListSheet(8, 8, c.ownChains));
        const std::string large = stylesOf(selectorListSheet(4000, 4000, c.ownChains), 8);
        EXPECT_EQ(large, small) << c.what;
        // Not the same by both being empty: the definitions were found.
        const std::string background = c.ownChains ? hexColour(7) : hexColour(0x100002);
        EXPECT_NE(small.find(".s7{background-color:" + background + ";color:" + hexColour(0x100001) + "}"),
                  std::string::npos)
            << c.what << ": " << small;
    }
    // Selectors that see the same definitions read the block once, as one rule.
    const std::string copy = selectorListSheet(4000, 4000, false);
    Stylesheet sheet;
    ASSERT_EQ(parseStylesheet(std::string_view(copy), sheet, nullptr), 0);
    ASSERT_EQ(sheet.rules().size(), 1u);
    EXPECT_EQ(sheet.rules()[0]->selectors().size(), 4000u);
    EXPECT_EQ(stylesOf(copy).substr(stylesOf(copy).rfind(" | ") + 3),
              ".s3999{background-color:" + hexColour(0x100002) + ";color:" + hexColour(0x100001) + "}");
}

// Records the var() that failed, why, and the declarations dropped for them.
class VarFailures : public ReaderObserver {
public:
    void skipped(ReaderSkip, size_t, std::string_view) override {}
    void selectorsRead(const SelectorList*, size_t) override {}
    void declarationRead(std::string_view, std::string_view, size_t) override {}
    void declarationKept(PropertyId, std::string_view) override {}
    void declarationDropped(ReaderDrop reason, PropertyId, std::string_view) override {
        if (reason == ReaderDrop::UnresolvedVar) ++dropped;
    }
    void ruleRead(bool) override {}
    void varResolved(std::string_view, std::string_view, std::string_view, VarFailure failure) override {
        if (failure != VarFailure::None) failures.push_back(failure);
    }

    std::vector<VarFailure> failures;
    int dropped = 0;
};

TEST(VarSelectorLists, ReadingsBeyondTheBudgetFailAsTooLarge) {
    // Each selector of the list sees definitions of its own, so each reads the block again;
    // the sheet's budget runs out long before the 4000th, and from then on every var() of
    // the sheet fails as an over-budget substitution does.
    const std::string tail = "p{color:var(--r)}";
    const std::string spent = ":root{--r:#123456}" + selectorListSheet(4000, 4000, true) + tail;
    VarFailures observer;
    const std::string styles = stylesOf(spent, SIZE_MAX, &observer);
    EXPECT_NE(styles.find(".s0{background-color:" + hexColour(0) + ";color:" + hexColour(0x100001) + "}"),
              std::string::npos);
    EXPECT_NE(styles.find(".s3999{} | p{}"), std::string::npos) << styles.substr(styles.size() - 200);
    EXPECT_NE(observer.failures.end(), std::find(observer.failures.begin(), observer.failures.end(), VarFailure::TooLarge));
    EXPECT_EQ(observer.failures.back(), VarFailure::TooLarge);
    EXPECT_GE(observer.dropped, 1);

    // Without the list, the same rule finds its definition.
    VarFailures unspent;
    EXPECT_EQ(stylesOf(":root{--r:#123456}" + tail, SIZE_MAX, &unspent), ":root{} | p{color:#123456}");
    EXPECT_TRUE(unspent.failures.empty());
}

TEST(VarSelectorLists, OrdinaryListsResolveEachSelectorInItsOwnChain) {
    struct Case {
        const char* what;
        const char* sheet;
        const char* styles;
    };
    const std::vector<Case> cases = {
        {"a theme's root rules",
         ":root, [data-bs-theme=light]{--c:#111111} [data-bs-theme=dark]{--c:#222222}"
         " .a, [data-bs-theme=light], [data-bs-theme=dark]{color:var(--c)}",
         ":root{} | [data-bs-theme=light]{color:#111111} | [data-bs-theme=dark]{color:#222222} | .a{color:#111111}"},
        {"a state rule sees its base rule", ".a{--c:#111111} .b{--c:#222222} .a, .b:hover{color:var(--c)}",
         ".a{color:#111111} | .b{} | .b:hover{color:#222222}"},
        {"one chain for both", ":root{--c:#111111} .a, .b{color:var(--c)}",
         ":root{} | .a{color:#111111} | .b{color:#111111}"},
        {"chains apart keep the list's order", ".a{--c:#111111} .a, .b, .a:hover{color:var(--c, #222222)}",
         ".a{color:#111111} | .b{color:#222222} | .a:hover{color:#111111}"},
        {"a later definition for one of the list", ".a, .b{--c:#111111} .b{--c:#222222} .a, .b{color:var(--c)}",
         ".a{color:#111111} | .b{color:#222222}"},
        {"an ancestor only one of them names", ".x{--c:#111111} .x .a, .a{color:var(--c)}",
         ".x{} | .x .a{color:#111111} | .a{}"},
        {"a selector named twice", ":root{--c:#111111} .a, .a, .b{color:var(--c)}",
         ":root{} | .a{color:#111111} | .b{color:#111111}"},
        {"a cycle through the list's shared definitions",
         ".a, .b{--x:var(--y);--y:var(--x)} .a, .b{color:var(--x, #333333)}",
         ".a{color:#333333} | .b{color:#333333}"},
        // --x is one definition of the list's block; met again from .a's place in the chain
        // it is another use of it, as a copy of .a's own would be, so no cycle yet.
        {"a shared definition met from two places of a chain",
         ".a, .b{--x:var(--y, #444444)} .a{--y:var(--x)} .a .b{color:var(--x, #555555)}",
         ".a{} | .b{} | .a .b{color:#444444}"},
    };
    for (const Case& c : cases) EXPECT_EQ(stylesOf(c.sheet), c.styles) << c.what;
}

}  // namespace
}  // namespace cssfilter
