/*
 * Builds small style sheets through the shared factory and checks what the model answers about
 * them. Selectors and declarations go into lists, newRule moves the lists into a rule, addRule
 * hands the rule to a Stylesheet, and the sheet is then asked by name or by place. Expected
 * answers come from tables written out by hand or from walking the rules in order with
 * Rule::matches. The later tests do the same for objects made in a ModelArena, whose owner must
 * outlive them. The destruction tests share gDestroyed, which has to be set before a traced object
 * dies and may be cleared only afterwards.
 */
#include "css/model/stylesheet_model.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace cssfilter {
namespace {

// One factory serves the whole file: styleFactory() returns the same object on a later call, which
// NewRuleTakesOverBothListsOrNeither checks by address.
const StyleFactory& f = styleFactory();

// A declaration still to be made. The value pointer is borrowed, so its text must live until
// rule() or ruleOf() has handed it to the factory; the literals used in most tables do so by
// themselves.
struct Decl {
    PropertyId id;
    const char* value;
};

// One rule of simple selectors with the given declarations.
std::unique_ptr<Rule> rule(std::vector<std::string> selectors, std::vector<Decl> declarations) {
    // The lists are locals passed by address: newRule moves their contents into the rule and
    // leaves them empty, so nothing is deleted twice when they go out of scope.
    SelectorList s = f.newSelectorList();
    for (const std::string& text : selectors) s.push_back(f.newSimpleSelector(text));
    DeclarationList d;
    for (const Decl& decl : declarations) d.push_back(f.newDeclaration(decl.id, decl.value));
    return f.newRule(&s, &d);
}

// Makes a rule of one selector of whatever kind, where rule() can only make simple ones. Ownership
// passes from the caller through the list to the rule, so the caller's pointer is null afterwards.
std::unique_ptr<Rule> ruleOf(std::unique_ptr<Selector> selector, std::vector<Decl> declarations) {
    SelectorList s;
    s.push_back(std::move(selector));
    DeclarationList d;
    for (const Decl& decl : declarations) d.push_back(f.newDeclaration(decl.id, decl.value));
    return f.newRule(&s, &d);
}

// A selector's text is put together from its parts: element "p" and class "note" give "p.note",
// while an empty element leaves just ".note" or "#main". A null text makes a simple selector with
// empty text, not a null selector, and the assertion in the loop relies on that.
TEST(Selectors, TextAndKindOfEachClass) {
    struct Case {
        std::unique_ptr<Selector> selector;
        const char* text;
        int kind;
    };
    Case cases[] = {
        {f.newSimpleSelector("h1"), "h1", 1},
        {f.newSimpleSelector(static_cast<const char*>(nullptr)), "", 1},
        {f.newWildcardSelector(), "*", 2},
        {f.newDotSelector("p", "note"), "p.note", 3},
        {f.newDotSelector("", "note"), ".note", 3},
        {f.newHashSelector("div", "main"), "div#main", 4},
        {f.newHashSelector("", "main"), "#main", 4},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.selector, nullptr);
        EXPECT_EQ(c.selector->text(), c.text);
        EXPECT_EQ(c.selector->kind(), c.kind) << c.text;
    }
    // The casts are unchecked, so they hold only because these factory calls make exactly those
    // classes. The parts must come back without the "." or "#" that joins them in the text.
    auto dot = f.newDotSelector("p", "note");
    EXPECT_EQ(static_cast<DotSelector&>(*dot).element(), "p");
    EXPECT_EQ(static_cast<DotSelector&>(*dot).className(), "note");
    auto hash = f.newHashSelector("div", "main");
    EXPECT_EQ(static_cast<HashSelector&>(*hash).element(), "div");
    EXPECT_EQ(static_cast<HashSelector&>(*hash).id(), "main");
}

// Matching compares whole texts exactly, whatever the kinds. A simple selector spelled "p.note"
// therefore matches the dot selector made of "p" and "note", but "P" does not match "p", nor does
// "p " with its trailing space. The wildcard is no exception: it matches the text "*" and does not
// match "p".
TEST(Selectors, MatchByTextForEveryKind) {
    struct Case {
        std::unique_ptr<Selector> selector;
        const char* name;
        bool matches;
    };
    Case cases[] = {
        {f.newSimpleSelector("p"), "p", true},
        {f.newSimpleSelector("P"), "p", false},
        {f.newSimpleSelector("p"), "P", false},
        {f.newSimpleSelector("p"), "p ", false},
        {f.newDotSelector("p", "note"), "p.note", true},
        {f.newDotSelector("p", "note"), "p", false},
        {f.newDotSelector("p", "note"), "note", false},
        {f.newDotSelector("", "note"), ".note", true},
        {f.newDotSelector("", "note"), "p.note", false},
        {f.newHashSelector("p", "x"), "p#x", true},
        {f.newHashSelector("", "x"), "#x", true},
        {f.newHashSelector("p", "x"), "p.x", false},
        {f.newWildcardSelector(), "*", true},
        {f.newWildcardSelector(), "p", false},
    };
    // Each case is asked in both directions, because matching must be symmetric, and then once
    // more through a rule and through the sheet's name lookup, which have to agree with the bare
    // selector.
    for (Case& c : cases) {
        auto probe = f.newSimpleSelector(c.name);
        EXPECT_EQ(c.selector->matches(probe.get()), c.matches) << c.selector->text() << " / " << c.name;
        EXPECT_EQ(probe->matches(c.selector.get()), c.matches) << c.name << " / " << c.selector->text();
        EXPECT_FALSE(c.selector->matches(nullptr));

        Stylesheet sheet;
        // The selector moves into the sheet here and c.selector is null from now on, which is why
        // the cases are not const and why the messages below print only c.name.
        sheet.addRule(ruleOf(std::move(c.selector), {{prop::kColor, "red"}}));
        EXPECT_EQ(sheet.rules()[0]->matches(probe.get()), c.matches) << c.name;
        // valueOf gives an empty text for a property that has no value, so one comparison covers
        // both the matching and the other cases.
        EXPECT_EQ(sheet.mergedStyle(c.name).valueOf(prop::kColor), c.matches ? "red" : "") << c.name;
        EXPECT_EQ(sheet.declarationsFor(c.name).size(), c.matches ? 1u : 0u) << c.name;
    }
}

// A null entry in a selector list is passed over, not dereferenced and not taken as the end of the
// list: "h2" stands behind one and is still found. The rule has no declarations, which plays no
// part in matching.
TEST(Rules, MatchSkipsNullSelectorsAndRejectsNull) {
    SelectorList s;
    s.push_back(nullptr);
    s.push_back(f.newSimpleSelector("h2"));
    DeclarationList d;
    auto r = f.newRule(&s, &d);
    auto probe = f.newSimpleSelector("h2");
    EXPECT_TRUE(r->matches(probe.get()));
    EXPECT_FALSE(r->matches(nullptr));
}

// Quotes are removed when the first and the last character are both quote marks, even of different
// kinds, so 'Times New Roman" loses both. A lone quote mark is first and last at once and leaves
// an empty value. With a quote at one end only, or a space before it, the value stays as it is.
// The property alone picks the class: kBackgroundColor makes a ColorDecl, kBackground with the
// same value "red" a plain Declaration.
TEST(Declarations, FactoryUnquotesAndPicksTheClass) {
    struct Case {
        PropertyId id;
        const char* in;
        const char* stored;
        int cls;  // 0 plain, 1 ColorDecl, 2 DisplayDecl
    };
    const Case cases[] = {
        {prop::kFontFamily, "\"Times New Roman\"", "Times New Roman", 0},
        {prop::kFontFamily, "'Times New Roman\"", "Times New Roman", 0},
        {prop::kFontFamily, "'Arial'", "Arial", 0},
        {prop::kFontFamily, "\"", "", 0},
        {prop::kFontFamily, "'", "", 0},
        {prop::kFontFamily, "\"\"", "", 0},
        {prop::kFontFamily, "\"Arial", "\"Arial", 0},
        {prop::kFontFamily, "Arial'", "Arial'", 0},
        {prop::kFontFamily, " 'Arial'", " 'Arial'", 0},
        {prop::kFontFamily, "", "", 0},
        {prop::kBackgroundColor, "red", "red", 1},
        {prop::kColor, "'blue'", "blue", 1},
        {prop::kDisplay, "block", "block", 2},
        {prop::kFont, "12pt Arial", "12pt Arial", 0},
        {prop::kBackground, "red", "red", 0},
    };
    for (const Case& c : cases) {
        // Both overloads, the one for a C string and the one for a string_view, must store the
        // same value and choose the same class.
        std::unique_ptr<Declaration> made[] = {f.newDeclaration(c.id, c.in), f.newDeclaration(c.id, std::string_view(c.in))};
        for (const auto& decl : made) {
            ASSERT_NE(decl, nullptr) << c.in;
            EXPECT_EQ(decl->propertyId(), c.id);
            EXPECT_EQ(decl->value(), c.stored) << c.in;
            const int cls = dynamic_cast<ColorDecl*>(decl.get()) ? 1 : dynamic_cast<DisplayDecl*>(decl.get()) ? 2 : 0;
            EXPECT_EQ(cls, c.cls) << c.id;
        }
    }
    // A null C string gives no declaration at all, unlike newSimpleSelector, which turns null into
    // an empty text. Callers have to check the result before they use it.
    EXPECT_EQ(f.newDeclaration(prop::kColor, static_cast<const char*>(nullptr)), nullptr);
}

// The two comparisons differ in strictness. equals wants the same property and the same value,
// case included; valueEquals looks at the value alone and ignores case, so "Red" equals "RED".
// Neither trims or accepts a prefix: "red " and "re" both fail.
TEST(Declarations, EqualsAndValueEquals) {
    auto a = f.newDeclaration(prop::kColor, "Red");
    auto same = f.newDeclaration(prop::kColor, "Red");
    auto otherCase = f.newDeclaration(prop::kColor, "red");
    auto otherProperty = f.newDeclaration(prop::kBackgroundColor, "Red");
    EXPECT_TRUE(a->equals(*same));
    EXPECT_FALSE(a->equals(*otherCase));
    EXPECT_FALSE(a->equals(*otherProperty));
    EXPECT_TRUE(a->valueEquals("red"));
    EXPECT_TRUE(a->valueEquals("RED"));
    EXPECT_FALSE(a->valueEquals("red "));
    EXPECT_FALSE(a->valueEquals("re"));
}

TEST(Factory, NewRuleTakesOverBothListsOrNeither) {
    SelectorList s;
    s.push_back(f.newSimpleSelector("a"));
    s.push_back(f.newSimpleSelector("b"));
    DeclarationList d;
    d.push_back(f.newDeclaration(prop::kColor, "red"));
    // The address is taken before the list is given away, so finding it again in the rule proves
    // that the selector itself was moved and not copied.
    const Selector* first = s[0].get();
    auto r = f.newRule(&s, &d);
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(d.empty());
    ASSERT_EQ(r->selectors().size(), 2u);
    EXPECT_EQ(r->selectors()[0].get(), first);
    EXPECT_EQ(r->selectors()[1]->text(), "b");
    ASSERT_EQ(r->declarations().size(), 1u);

    SelectorList kept;
    kept.push_back(f.newSimpleSelector("a"));
    // With either list missing the rule comes out empty and the list that was given stays with the
    // caller, still holding its one entry. A caller that passes one null must go on owning the
    // other list.
    auto emptyRule = f.newRule(&kept, nullptr);
    EXPECT_TRUE(emptyRule->selectors().empty() && emptyRule->declarations().empty());
    EXPECT_EQ(kept.size(), 1u);
    DeclarationList keptDecls;
    keptDecls.push_back(f.newDeclaration(prop::kColor, "red"));
    auto emptyRule2 = f.newRule(nullptr, &keptDecls);
    EXPECT_TRUE(emptyRule2->selectors().empty() && emptyRule2->declarations().empty());
    EXPECT_EQ(keptDecls.size(), 1u);
    EXPECT_EQ(&styleFactory(), &f);
}

// A rule keeps its selectors and declarations in one array of its own, on the heap or in
// the sheet's arena: either way it gives back the very objects of its lists, in order, for
// every mix of counts (none of either included), and the lists are left empty.
TEST(Factory, RulesMadeOnTheHeapAndInAnArenaGiveTheirListsBackAlike) {
    // The sheet owns the arena and is declared first, so it is destroyed last. The lists and rules
    // made below hold objects lying in that arena and must be gone before it.
    Stylesheet sheet;
    ModelArena& arena = sheet.arena();
    for (size_t selectors = 0; selectors <= 3; ++selectors) {
        for (size_t declarations = 0; declarations <= 3; ++declarations) {
            for (const bool inArena : {false, true}) {
                SCOPED_TRACE(std::to_string(selectors) + " selectors, " + std::to_string(declarations) +
                             " declarations, " + (inArena ? "arena" : "heap"));
                SelectorList s;
                DeclarationList d;
                std::vector<const Selector*> madeSelectors;
                std::vector<const Declaration*> madeDeclarations;
                for (size_t i = 0; i < selectors; ++i) {
                    // The selectors and declarations lie in the arena in both variants; only the
                    // place of the rule and of its array changes. The raw pointers noted beside
                    // them stay good because the objects do not move when the lists are emptied.
                    s.push_back(f.newDotSelector(arena, "p", "c" + std::to_string(i)));
                    madeSelectors.push_back(s.back().get());
                }
                for (size_t i = 0; i < declarations; ++i) {
                    d.push_back(f.newDeclaration(arena, prop::kMarginTop, std::to_string(i) + "px"));
                    madeDeclarations.push_back(d.back().get());
                }
                const auto r = inArena ? f.newRule(arena, &s, &d) : f.newRule(&s, &d);
                EXPECT_TRUE(s.empty());
                EXPECT_TRUE(d.empty());
                std::vector<const Selector*> gotSelectors;
                for (const auto& selector : r->selectors()) gotSelectors.push_back(selector.get());
                std::vector<const Declaration*> gotDeclarations;
                for (const auto& declaration : r->declarations()) gotDeclarations.push_back(declaration.get());
                EXPECT_EQ(gotSelectors, madeSelectors);
                EXPECT_EQ(gotDeclarations, madeDeclarations);
                ASSERT_EQ(r->declarations().size(), declarations);
                // back(), front() and rbegin() need at least one entry, so they are tried only for
                // counts above zero. With three declarations the last value is "2px".
                if (declarations != 0) {
                    EXPECT_EQ(r->declarations().back()->value(), std::to_string(declarations - 1) + "px");
                    EXPECT_EQ(r->declarations().rbegin()->get(), madeDeclarations.back());
                }
                if (selectors != 0) {
                    EXPECT_TRUE(r->matches(madeSelectors.back()));
                    EXPECT_EQ(r->selectors().front()->text(), "p.c0");
                }
                // A rule without entries reports true even when it is made on the heap. For the
                // other counts the answer follows the place the rule was made in.
                EXPECT_EQ(r->entriesInArena(), inArena || selectors + declarations == 0);
            }
        }
    }
}

TEST(Stylesheet, AddRuleKeepsOrderAndIgnoresNull) {
    Stylesheet sheet;
    EXPECT_TRUE(sheet.isEmpty());
    // Adding null is a no-op: the sheet stays empty, and no gap shows among the rules added later.
    sheet.addRule(nullptr);
    EXPECT_TRUE(sheet.isEmpty());
    sheet.addRule(rule({"a"}, {}));
    sheet.addRule(rule({"b"}, {}));
    EXPECT_FALSE(sheet.isEmpty());
    ASSERT_EQ(sheet.rules().size(), 2u);
    EXPECT_EQ(sheet.rules()[0]->selectors()[0]->text(), "a");
    EXPECT_EQ(sheet.rules()[1]->selectors()[0]->text(), "b");
}

// The merge goes through the rules in order and lets a later value replace an earlier one of the
// same property. For "p" the first rule gives red and 1pt, the second adds 2pt and the third turns
// red into blue, which leaves three values. The same holds inside one rule, where "em" ends with
// green. "P" is a name of its own and does not touch "p".
TEST(Stylesheet, MergeLastDeclarationWins) {
    struct Expect {
        const char* name;
        PropertyId id;
        const char* value;
    };
    Stylesheet sheet;
    sheet.addRule(rule({"p"}, {{prop::kColor, "red"}, {prop::kMarginTop, "1pt"}}));
    sheet.addRule(rule({"h1", "p"}, {{prop::kMarginLeft, "2pt"}}));
    sheet.addRule(rule({"p"}, {{prop::kColor, "blue"}}));
    sheet.addRule(rule({"em"}, {{prop::kColor, "red"}, {prop::kColor, "green"}}));
    sheet.addRule(rule({"P"}, {{prop::kColor, "black"}}));
    const Expect expects[] = {
        {"p", prop::kColor, "blue"},         {"p", prop::kMarginTop, "1pt"},   {"p", prop::kMarginLeft, "2pt"},
        {"h1", prop::kMarginLeft, "2pt"},    {"h1", prop::kColor, ""},         {"em", prop::kColor, "green"},
        {"P", prop::kColor, "black"},        {"p", prop::kFontFamily, ""},     {"nothing", prop::kColor, ""},
        {"p", prop::kBackground, ""},
    };
    for (const Expect& e : expects) {
        EXPECT_EQ(sheet.mergedStyle(e.name).valueOf(e.id), e.value) << e.name << " " << e.id;
        EXPECT_EQ(sheet.mergedStyle(e.name).hasValue(e.id), *e.value != '\0') << e.name << " " << e.id;
    }
    EXPECT_EQ(sheet.mergedStyle("p").valueCount(), 3u);
    EXPECT_EQ(sheet.mergedStyle("nothing").valueCount(), 0u);
    EXPECT_EQ(sheet.mergedStyle("p").name(), "p");
}

TEST(Stylesheet, MergedValuesAscendByPropertyId) {
    Stylesheet sheet;
    sheet.addRule(rule({"p"}, {{prop::kZIndex, "1"}, {prop::kColor, "red"}, {prop::kBackground, "x"},
                               {prop::kMarginLeft, "1pt"}, {prop::kColor, "blue"}, {prop::kDisplay, "block"}}));
    // Values come sorted by property id, not in the order they were declared. Six declarations
    // leave five entries because the second kColor replaces the first in its own slot.
    const auto& values = sheet.mergedStyle("p").values();
    const std::vector<std::pair<PropertyId, std::string>> expected = {
        {prop::kBackground, "x"},
        {prop::kColor, "blue"},
        {prop::kDisplay, "block"},
        {prop::kMarginLeft, "1pt"},
        {prop::kZIndex, "1"},
    };
    EXPECT_EQ(values, expected);

    // setValue keeps the order by itself, also when called directly: 5, -3, 5, 0 end as -3, 0, 5,
    // with "c" in place of "a". Ids are compared as signed numbers, so a negative one sorts first.
    MergedStyle style("x");
    style.setValue(5, "a");
    style.setValue(-3, "b");
    style.setValue(5, "c");
    style.setValue(0, "d");
    const std::vector<std::pair<PropertyId, std::string>> direct = {{-3, "b"}, {0, "d"}, {5, "c"}};
    EXPECT_EQ(style.values(), direct);
}

// The first mergedStyle call for a name freezes its answer. Rules added later do not change it,
// and the same object is returned again, so rules must be complete before a name's merged style is
// first asked for. declarationsFor does see them: "p" has 1, then 2, then 1 declarations, 4 in
// all.
TEST(Stylesheet, CacheIsKeptAfterTheFirstRequest) {
    Stylesheet sheet;
    sheet.addRule(rule({"p"}, {{prop::kColor, "red"}}));
    const MergedStyle& first = sheet.mergedStyle("p");
    sheet.addRule(rule({"p"}, {{prop::kColor, "blue"}, {prop::kMarginTop, "1pt"}}));
    const MergedStyle& again = sheet.mergedStyle("p");
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(again.valueOf(prop::kColor), "red");
    EXPECT_FALSE(again.hasValue(prop::kMarginTop));
    // A name not yet asked for sees the later rule; declarationsFor is never cached.
    sheet.addRule(rule({"q", "p"}, {{prop::kColor, "green"}}));
    EXPECT_EQ(sheet.mergedStyle("q").valueOf(prop::kColor), "green");
    EXPECT_EQ(sheet.declarationsFor("p").size(), 4u);
}

TEST(Stylesheet, DeclarationsForKeepsDocumentOrderAndDuplicates) {
    Stylesheet sheet;
    sheet.addRule(rule({"p"}, {{prop::kColor, "red"}}));
    sheet.addRule(rule({"h1"}, {{prop::kColor, "black"}}));
    sheet.addRule(rule({"p", "h1", "p"}, {{prop::kColor, "blue"}, {prop::kMarginTop, "1pt"}}));
    const auto found = sheet.declarationsFor("p");
    std::vector<std::string> values;
    for (const Declaration* d : found) values.emplace_back(d->value());
    // A rule naming p twice contributes its declarations once.
    EXPECT_EQ(values, (std::vector<std::string>{"red", "blue", "1pt"}));
    // The list holds pointers to the rules' own declarations, not copies, so they are good only as
    // long as the sheet is.
    EXPECT_EQ(found[0], sheet.rules()[0]->declarations()[0].get());
    EXPECT_TRUE(sheet.declarationsFor("P").empty());
    EXPECT_EQ(sheet.mergedStyle("p").valueOf(prop::kColor), "blue");
}

// The name index must give what walking every rule with Rule::matches gives.
TEST(Stylesheet, IndexAgreesWithWalkingEveryRule) {
    // The names are whole texts, so "*" and ".note" are looked up like any other; "P" beside "p"
    // catches a lookup that ignores case.
    const char* names[] = {"p", "h1", "p.note", ".note", "*", "P", "em"};
    Stylesheet sheet;
    int n = 0;
    for (int i = 0; i < 40; ++i) {
        SelectorList s;
        switch (i % 5) {
            // i takes the values 0, 5, 10 and so on up to 35 here, and i % 7 runs through 0, 5, 3,
            // 1, 6, 4, 2, 0. Each of the seven names is thus used at least once, which the check
            // that walked is not empty depends on.
            case 0: s.push_back(f.newSimpleSelector(names[i % 7])); break;
            case 1: s.push_back(f.newDotSelector(i % 2 ? "p" : "", "note")); break;
            case 2: s.push_back(f.newWildcardSelector()); s.push_back(f.newSimpleSelector("em")); break;
            case 3: s.push_back(f.newSimpleSelector(names[(i + 3) % 7])); s.push_back(f.newSimpleSelector("h1")); break;
            // A rule without selectors is still added. No name may reach it, though it takes its
            // place in the order of the rules.
            default: break;
        }
        DeclarationList d;
        for (int k = 0; k < 3; ++k) {
            // n gives each declaration a value of its own, so an answer taken from the wrong rule
            // cannot pass by chance. The remainder keeps the ids from 0 to 102.
            d.push_back(f.newDeclaration(static_cast<PropertyId>((i * 7 + k * 13) % 103), std::to_string(n++)));
        }
        sheet.addRule(f.newRule(&s, &d));
    }
    for (const char* name : names) {
        auto probe = f.newSimpleSelector(name);
        std::vector<const Declaration*> walked;
        // The expected merge is built by calling setValue in rule order, where the last call for a
        // property wins. That is the rule mergedStyle has to reproduce from its index.
        MergedStyle expected(name);
        for (const auto& r : sheet.rules()) {
            if (!r->matches(probe.get())) continue;
            for (const auto& d : r->declarations()) {
                walked.push_back(d.get());
                expected.setValue(d->propertyId(), d->value());
            }
        }
        // Without this, a name found by neither way would compare two empty lists and prove
        // nothing.
        EXPECT_FALSE(walked.empty()) << name;
        EXPECT_EQ(sheet.declarationsFor(name), walked) << name;
        EXPECT_EQ(sheet.mergedStyle(name).values(), expected.values()) << name;
    }
}

// An estimate of the rules to come, too low, too high or given after the index has names
// (which it then rehashes), changes none of the answers; the last two make indexes large
// enough to lie aligned in a region of their own (the smallest such, 2 MiB, and twice that),
// whose slots are the system's zeroed pages.
TEST(Stylesheet, AnyRuleEstimateGivesTheSameIndex) {
    for (const size_t estimate :
         {size_t{0}, size_t{1}, size_t{300}, size_t{5000}, size_t{131073}, size_t{300000}}) {
        Stylesheet sheet;
        constexpr int kNames = 700;
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < kNames; ++i) {
                // The estimate arrives when 350 names are already in the index, so their places
                // and rule lists have to survive the move to a table of another size.
                if (round == 0 && i == kNames / 2) sheet.expectRules(estimate);
                // The second round names each text again. It must add a second rule to the
                // existing name and not a new name, so there are 700 names with two declarations
                // each, red and then blue.
                sheet.addRule(rule({".n" + std::to_string(i)}, {{prop::kColor, round == 0 ? "red" : "blue"}}));
            }
        }
        ASSERT_EQ(sheet.namesInOrder().size(), size_t{kNames}) << estimate;
        for (int i = 0; i < kNames; ++i) {
            const std::string name = ".n" + std::to_string(i);
            EXPECT_EQ(sheet.namesInOrder()[static_cast<size_t>(i)], name) << estimate;
            const std::vector<const Declaration*> found = sheet.declarationsFor(name);
            ASSERT_EQ(found.size(), 2u) << estimate << ' ' << name;
            EXPECT_EQ(found[0]->value(), "red");
            EXPECT_EQ(sheet.mergedStyle(name).valueOf(prop::kColor), "blue") << estimate << ' ' << name;
            // A place is the position at which a name first appeared, so ".n0" has place 0 and
            // ".n699" place 699. Neither the size of the index nor the second round may change it.
            EXPECT_EQ(sheet.placeOf(name), static_cast<size_t>(i)) << estimate << ' ' << name;
        }
        // One past the last name made: a name that was never added gives an empty list and
        // kNoName, also in a table with very many free slots.
        EXPECT_TRUE(sheet.declarationsFor(".n700").empty()) << estimate;
        EXPECT_EQ(sheet.placeOf(".n700"), Stylesheet::kNoName) << estimate;
    }
}

// A name's place among the names reaches what its text reaches; no place reaches nothing.
TEST(Stylesheet, ANamesPlaceGivesWhatItsTextGives) {
    // The names get their places in the order they are first seen: "p" is 0, "h1" is 1 and "em" is
    // 2. The later mentions of "p" and "h1" add rules but no places.
    Stylesheet sheet;
    sheet.addRule(rule({"p", "h1"}, {{prop::kColor, "red"}, {prop::kMarginTop, "1pt"}}));
    sheet.addRule(rule({"em", "p"}, {{prop::kColor, "blue"}}));
    sheet.addRule(rule({"h1"}, {{prop::kDisplay, "block"}}));
    ASSERT_EQ(sheet.namesInOrder().size(), 3u);
    // The views and the vector are used again for each name without being cleared. A call must
    // therefore replace all that the previous name left in them.
    MergedView byText;
    MergedView byPlace;
    std::vector<const Declaration*> atPlace;
    for (size_t place = 0; place < sheet.namesInOrder().size(); ++place) {
        const std::string_view name = sheet.namesInOrder()[place];
        EXPECT_EQ(sheet.placeOf(name), place) << name;
        sheet.mergedView(name, byText);
        sheet.mergedViewAt(place, byPlace);
        EXPECT_EQ(byPlace.valueCount(), byText.valueCount()) << name;
        // Declarations are compared by address, so both ways must pick the very same declaration
        // for a property, or null alike where the name has none.
        for (PropertyId id = 0; id < kPropertyCount; ++id)
            EXPECT_EQ(byPlace.declarationOf(id), byText.declarationOf(id)) << name << ' ' << id;
        sheet.declarationsAt(place, atPlace);
        EXPECT_EQ(atPlace, sheet.declarationsFor(name)) << name;
    }
    sheet.mergedViewAt(0, byPlace);
    EXPECT_EQ(byPlace.valueOf(prop::kColor), "blue");
    // byPlace still holds the values of "p" here, so a count of zero shows that kNoName empties
    // the view and does not just leave it alone. The same goes for atPlace below.
    sheet.mergedViewAt(Stylesheet::kNoName, byPlace);
    EXPECT_EQ(byPlace.valueCount(), 0u);
    sheet.declarationsAt(Stylesheet::kNoName, atPlace);
    EXPECT_TRUE(atPlace.empty());
}

// Hiding a property or a declaration changes what the merges and the declaration lists give
// alike for a name of one rule and a name of several; showing all again gives back the rest.
TEST(Stylesheet, HiddenPropertiesAndDeclarationsLeaveOneRuleAndManyRuleNamesAlike) {
    Stylesheet sheet;
    sheet.addRule(rule({"p"}, {{prop::kColor, "red"}, {prop::kMarginTop, "1pt"}}));
    sheet.addRule(rule({"h1"}, {{prop::kColor, "blue"}}));
    sheet.addRule(rule({"p"}, {{prop::kColor, "green"}, {prop::kDisplay, "block"}}));
    sheet.addRule(rule({"em"}, {{prop::kColor, "red"}, {prop::kColor, "blue"}}));
    const auto values = [&](std::string_view name) {
        std::string out;
        for (const Declaration* d : sheet.declarationsFor(name)) out += std::string(d->value()) + ';';
        return out;
    };
    // Writes the number of values and the color in one text: "3:green" means three properties,
    // color among them with the value green.
    const auto merged = [&](std::string_view name) {
        MergedView view;
        sheet.mergedView(name, view);
        return std::to_string(view.valueCount()) + ':' + std::string(view.valueOf(prop::kColor));
    };
    // The rules own these declarations for the life of the sheet, so the addresses can be kept to
    // hide them later.
    const Declaration* green = sheet.rules()[2]->declarations()[0].get();
    const Declaration* blue = sheet.rules()[3]->declarations()[1].get();
    struct Case {
        const char* what;
        std::function<void()> hide;
        const char* p;
        const char* pMerged;
        const char* h1;
        const char* h1Merged;
        const char* em;
        const char* emMerged;
    };
    // Hiding a property drops its declarations from the lists and leaves its value empty, but
    // valueCount still counts it: "p" gives "3:" and not "2:". Hiding one declaration uncovers the
    // one before it: without green, "p" falls back to red, and without blue so does "em". "h1"
    // keeps its own blue, since a declaration is hidden by its address and not by its value.
    const Case cases[] = {
        {"nothing", [] {}, "red;1pt;green;block;", "3:green", "blue;", "1:blue", "red;blue;", "1:blue"},
        {"color", [&] { sheet.hideProperty(prop::kColor); }, "1pt;block;", "3:", "", "1:", "", "1:"},
        {"declarations", [&] { sheet.hideDeclaration(green); sheet.hideDeclaration(blue); },
         "red;1pt;block;", "3:red", "blue;", "1:blue", "red;", "1:red"},
    };
    for (const Case& c : cases) {
        // Hidden properties and declarations stay hidden until all are shown again, so each case
        // starts by undoing the one before it.
        sheet.showAllProperties();
        c.hide();
        EXPECT_EQ(values("p"), c.p) << c.what;
        EXPECT_EQ(merged("p"), c.pMerged) << c.what;
        EXPECT_EQ(values("h1"), c.h1) << c.what;
        EXPECT_EQ(merged("h1"), c.h1Merged) << c.what;
        EXPECT_EQ(values("em"), c.em) << c.what;
        EXPECT_EQ(merged("em"), c.emMerged) << c.what;
    }
    sheet.showAllProperties();
    EXPECT_EQ(values("em"), "red;blue;");
    EXPECT_EQ(merged("p"), "3:green");
}

// Objects fill a block of the arena from its start and texts from its end: neither may
// overwrite the other, within a block or across blocks, a piece larger than a block included,
// whatever size the caller said to expect (none, small, a region's, more than any block).
TEST(ModelArena, ObjectsAndTextsOfEverySizeKeepTheirBytes) {
    for (const size_t expected : {size_t{0}, size_t{100}, size_t{5} << 20, SIZE_MAX}) {
        ModelArena arena;
        // The expected size is only a hint. SIZE_MAX must neither overflow the arithmetic on sizes
        // nor make the arena ask for that much memory.
        arena.expect(expected);
        struct Piece {
            char* at;
            size_t size;
            char fill;
            bool object;
        };
        std::vector<Piece> pieces;
        // One piece in three is a text and the others are objects, so both ends of a block fill up
        // together. Sizes stay between 1 and 301 bytes except for piece 1500, a text of 200000
        // bytes.
        for (int i = 0; i < 3000; ++i) {
            const bool object = i % 3 != 0;
            const size_t size = i == 1500 ? size_t{200000} : 1 + static_cast<size_t>((i * 37) % 301);
            char* at = object ? static_cast<char*>(arena.allocate(size)) : arena.allocateText(size);
            const char fill = static_cast<char>('A' + i % 50);
            std::memset(at, fill, size);
            pieces.push_back({at, size, fill, object});
            if (object) {
                // Objects must start at a multiple of 8 whatever odd sizes went before them.
                // Nothing of the kind is asked of texts.
                EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % 8, 0u) << i;
            }
        }
        // The bytes are read only after the last piece is made, because a piece that overlaps an
        // older one damages it only when it is written.
        for (size_t i = 0; i < pieces.size(); ++i) {
            const Piece& p = pieces[i];
            EXPECT_EQ(std::string_view(p.at, p.size), std::string(p.size, p.fill))
                << expected << ' ' << i << (p.object ? " object" : " text");
        }
    }
}

// A table that grows in chunks in the arena keeps every record across the chunks' edges, with
// objects and texts made in the arena between its records and new blocks begun under it.
TEST(ArenaTable, RecordsKeepTheirValuesAcrossChunksAndBlocks) {
    struct Record {
        uint32_t a;
        uint32_t b;
        uint32_t c;
    };
    ModelArena arena;
    ArenaTable<Record> table;
    EXPECT_TRUE(table.empty());
    constexpr uint32_t kRecords = 5000;
    for (uint32_t i = 0; i < kRecords; ++i) {
        // Three fields derived from i in different ways reveal a record that is shifted, mixed
        // with its neighbour or overwritten. The product wraps around at 32 bits, which is well
        // defined for unsigned numbers, and the check below computes it the same way.
        table.push_back(arena, {i, ~i, i * 2654435761u});
        // These bytes lie around the table's chunks in the same blocks. If a chunk were shorter
        // than the table believes, the fill would show up inside a record.
        std::memset(arena.allocate(1 + i % 40), 0xAB, 1 + i % 40);
        std::memset(arena.allocateText(1 + i % 13), 0xCD, 1 + i % 13);
        // The unused pages are given back halfway, while the table is still growing. The 2501
        // records made so far must stay readable and the next ones must find usable memory.
        if (i == kRecords / 2) arena.releaseUnused();
        ASSERT_EQ(table.size(), size_t{i} + 1);
    }
    for (uint32_t i = 0; i < kRecords; ++i) {
        const Record& r = table[i];
        ASSERT_EQ(r.a, i);
        ASSERT_EQ(r.b, ~i) << i;
        ASSERT_EQ(r.c, i * 2654435761u) << i;
        EXPECT_TRUE(arena.holds(&r)) << i;
    }
    // Writing through the index must reach one record only. 1023 and 1024 are neighbours on either
    // side of a multiple of 1024, and 1025 still has its first value.
    table[1023].a = 7;
    table[1024].a = 8;
    EXPECT_EQ(table[1023].a, 7u);
    EXPECT_EQ(table[1024].a, 8u);
    EXPECT_EQ(table[1025].a, 1025u);
}

// The pages of the newest block that nothing reached go back once a sheet is read: what was
// made before keeps its bytes, and what is made after comes from other memory, in a block
// large enough to be a region of its own and in one of the heap.
TEST(ModelArena, GivingBackTheUnusedPagesKeepsEveryPiece) {
    for (const size_t total : {size_t{100000}, size_t{12} << 20}) {
        ModelArena arena;
        struct Piece {
            char* at;
            size_t size;
            char fill;
        };
        std::vector<Piece> pieces;
        size_t made = 0;
        // Makes one piece of 1 to 3001 bytes, fills it and remembers it; one in four is a text.
        // made adds up the bytes asked for, without any padding, so the arena has handed out at
        // least that much when the first loop ends.
        const auto make = [&](int i) {
            const size_t size = 1 + static_cast<size_t>((i * 7919) % 3001);
            char* at = i % 4 == 0 ? arena.allocateText(size) : static_cast<char*>(arena.allocate(size));
            const char fill = static_cast<char>('a' + i % 26);
            std::memset(at, fill, size);
            pieces.push_back({at, size, fill});
            made += size;
        };
        int i = 0;
        while (made < total) make(i++);
        // The second call comes with nothing made in between and must change nothing.
        arena.releaseUnused();
        arena.releaseUnused();
        // i goes on from the first loop, and these 2000 pieces come after the pages were given
        // back. Writing them would damage older pieces, or fail outright, if the arena still
        // handed out what it had returned.
        for (int more = 0; more < 2000; ++more) make(i++);
        for (size_t k = 0; k < pieces.size(); ++k) {
            const Piece& p = pieces[k];
            ASSERT_EQ(std::string_view(p.at, p.size), std::string(p.size, p.fill)) << total << ' ' << k;
        }
    }
}

// Names of every length, short ones beside ones too long to be held with their address,
// keep their texts, places and rules.
TEST(Stylesheet, NamesShortAndLongKeepTheirTextsAndPlaces) {
    std::vector<std::string> names;
    for (const size_t size : {size_t{1}, size_t{65534}, size_t{65535}, size_t{65536}, size_t{200000}, size_t{12}}) {
        // The leading dot counts, so the whole name has exactly the given size, and the size 1
        // gives just ".". The sizes 65534, 65535 and 65536 surround the largest number sixteen
        // bits hold. The letter comes from the number of names so far, which differs from one long
        // name to the next.
        names.push_back("." + std::string(size - 1, static_cast<char>('a' + names.size())));
        names.push_back(".x" + std::to_string(names.size()));
    }
    Stylesheet sheet;
    // The second round looks up each name again, the long ones by their full text. It must find
    // the old entries, so the number of names and their places stay as they were after the first.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < names.size(); ++i)
            sheet.addRule(rule({names[i]}, {{prop::kColor, round == 0 ? "red" : "blue"}}));
    }
    ASSERT_EQ(sheet.namesInOrder().size(), names.size());
    size_t place = 0;
    for (const std::string_view name : sheet.namesInOrder()) {
        EXPECT_EQ(name, names[place]) << place;
        EXPECT_EQ(sheet.namesInOrder()[place], names[place]) << place;
        EXPECT_EQ(sheet.placeOf(names[place]), place) << place;
        ASSERT_EQ(sheet.declarationsFor(names[place]).size(), 2u) << place;
        EXPECT_EQ(sheet.mergedStyle(names[place]).valueOf(prop::kColor), "blue") << place;
        ++place;
    }
    // As long as one of the names held, but with other text: an equal length alone must not count
    // as a match.
    EXPECT_EQ(sheet.placeOf(std::string(65535, 'b')), Stylesheet::kNoName);
}

// Names of one rule, of two and of many, named twice in one rule before or after another
// rule names them: every name's declarations and merge are those of walking every rule.
TEST(Stylesheet, NamesOfOneRuleOrManyGiveWhatWalkingTheRulesGives) {
    // A fixed seed and arithmetic that wraps at 32 bits give the same rules on each run, so a
    // failure can be repeated. The low eight bits are dropped because in a generator of this form
    // they repeat after a short period.
    uint32_t seed = 99;
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    Stylesheet sheet;
    int n = 0;
    for (int r = 0; r < 600; ++r) {
        std::vector<std::string> selectors;
        for (uint32_t k = 1 + next(3); k > 0; --k) selectors.push_back(".n" + std::to_string(next(500)));
        // About one rule in six names its first selector again at the end. The walk still counts
        // such a rule once, and the index must not list its declarations twice.
        if (next(6) == 0) selectors.push_back(selectors.front());
        std::vector<std::string> values;
        std::vector<Decl> declarations;
        for (uint32_t k = next(4); k > 0; --k) values.push_back(std::to_string(n++));
        // The pointers are taken only once values is complete. Adding another string could move
        // the earlier ones and leave their c_str() pointers dangling. Ids run from 0 to 5 only, so
        // that later rules often replace earlier values.
        for (const std::string& value : values)
            declarations.push_back({static_cast<PropertyId>(next(6)), value.c_str()});
        sheet.addRule(rule(selectors, declarations));
    }
    size_t single = 0;
    MergedView view;
    for (size_t place = 0; place < sheet.namesInOrder().size(); ++place) {
        const std::string name(sheet.namesInOrder()[place]);
        auto probe = f.newSimpleSelector(name);
        std::vector<const Declaration*> walked;
        MergedStyle expected(name);
        size_t rules = 0;
        // Counts the rules that match, not the mentions of the name, so a name repeated within one
        // rule is still a name of one rule.
        for (const auto& r : sheet.rules()) {
            if (!r->matches(probe.get())) continue;
            ++rules;
            for (const auto& d : r->declarations()) {
                walked.push_back(d.get());
                expected.setValue(d->propertyId(), d->value());
            }
        }
        single += rules == 1 ? 1 : 0;
        EXPECT_EQ(sheet.declarationsFor(name), walked) << name;
        EXPECT_EQ(sheet.mergedStyle(name).values(), expected.values()) << name;
        sheet.mergedViewAt(place, view);
        EXPECT_EQ(view.valueCount(), expected.valueCount()) << name;
        for (const auto& [id, value] : expected.values()) EXPECT_EQ(view.valueOf(id), value) << name << ' ' << id;
    }
    // Both kinds of names are there.
    EXPECT_GT(single, 50u);
    // Together with the line above this makes sure that the random rules gave more than 50 names
    // of one rule and more than 50 of several, so that both ways of storing a name were really
    // compared.
    EXPECT_LT(single, sheet.namesInOrder().size() - 50);
}

// The objects made in an arena give the texts the heap's objects give.
TEST(ModelArena, ObjectsMadeInTheArenaGiveTheHeapsTexts) {
    Stylesheet sheet;
    // At 70000 characters the name does not fit a sixteen-bit length. It is used as element, as id
    // and as value, beside an empty and a one-letter element, so each part must come back whole
    // from the joined text.
    const std::string longName(70000, 'x');
    const std::string element[] = {"", "p", longName};
    for (const std::string& e : element) {
        const auto heapDot = f.newDotSelector(e, "note");
        const auto arenaDot = f.newDotSelector(sheet.arena(), e, "note");
        EXPECT_EQ(arenaDot->text(), heapDot->text());
        EXPECT_EQ(static_cast<const DotSelector&>(*arenaDot).element(), e);
        EXPECT_EQ(static_cast<const DotSelector&>(*arenaDot).className(), "note");
        const auto arenaHash = f.newHashSelector(sheet.arena(), e, longName);
        EXPECT_EQ(static_cast<const HashSelector&>(*arenaHash).element(), e);
        EXPECT_EQ(static_cast<const HashSelector&>(*arenaHash).id(), longName);
        const auto arenaSimple = f.newSimpleSelector(sheet.arena(), e);
        EXPECT_EQ(static_cast<const SimpleSelector&>(*arenaSimple).element(), e);
        const auto heapDecl = f.newDeclaration(prop::kFontFamily, e);
        const auto arenaDecl = f.newDeclaration(sheet.arena(), prop::kFontFamily, e);
        EXPECT_EQ(arenaDecl->value(), heapDecl->value());
        EXPECT_EQ(arenaDecl->propertyId(), prop::kFontFamily);
        EXPECT_TRUE(arenaDecl->equals(*heapDecl));
    }
}

// An object made in an arena is of its class and kind as the heap's is, and deleting it, the
// rule that holds it included, leaves its bytes to the arena (the sanitizer build would see
// a heap free of them); the arena still holds them afterwards, the heap's objects it never holds.
TEST(ModelArena, ObjectsMadeInTheArenaAreOfTheHeapsClassesAndDeleteAlike) {
    Stylesheet sheet;
    ModelArena& arena = sheet.arena();
    // Names the class and the kind together, so an object of the right class with the wrong kind
    // is noticed too. An object that is none of the three classes asked for is called simple.
    const auto selectorClass = [](const Selector* selector) {
        const std::string kind = std::to_string(selector->kind());
        if (dynamic_cast<const DotSelector*>(selector)) return "dot:" + kind;
        if (dynamic_cast<const HashSelector*>(selector)) return "hash:" + kind;
        if (dynamic_cast<const WildcardSelector*>(selector)) return "wild:" + kind;
        return "simple:" + kind;
    };
    const auto declarationClass = [](const Declaration* declaration) {
        if (dynamic_cast<const ColorDecl*>(declaration)) return "color";
        if (dynamic_cast<const DisplayDecl*>(declaration)) return "display";
        return "declaration";
    };
    const std::string_view lasting = "p.note";
    std::vector<std::pair<std::unique_ptr<Selector>, std::unique_ptr<Selector>>> selectors;
    selectors.emplace_back(f.newSimpleSelector("p"), f.newSimpleSelector(arena, "p"));
    selectors.emplace_back(f.newWildcardSelector(), f.newWildcardSelector(arena));
    // The number 1 is the length of the element in "p.note": the dot stands at index 1, with "p"
    // before it and "note" after it. The text is declared ahead of the selectors and so outlives
    // them.
    selectors.emplace_back(f.newDotSelector("p", "note"), f.newDotSelector(arena, ModelText::Lasting{lasting}, 1));
    selectors.emplace_back(f.newHashSelector("p", "id"), f.newHashSelector(arena, "p", "id"));
    for (const auto& [heap, inArena] : selectors) {
        EXPECT_EQ(selectorClass(inArena.get()), selectorClass(heap.get()));
        EXPECT_EQ(inArena->text(), heap->text());
        EXPECT_TRUE(arena.holds(inArena.get()));
        EXPECT_FALSE(arena.holds(heap.get()));
    }
    std::vector<std::pair<std::unique_ptr<Declaration>, std::unique_ptr<Declaration>>> declarations;
    for (const PropertyId id : {prop::kColor, prop::kBackgroundColor, prop::kDisplay, prop::kMarginTop})
        declarations.emplace_back(f.newDeclaration(id, "x"), f.newDeclaration(arena, id, "x"));
    for (const auto& [heap, inArena] : declarations) {
        EXPECT_STREQ(declarationClass(inArena.get()), declarationClass(heap.get()));
        EXPECT_TRUE(inArena->equals(*heap));
        EXPECT_TRUE(arena.holds(inArena.get()));
        EXPECT_FALSE(arena.holds(heap.get()));
    }
    // Only the address is kept. The object is destroyed by clear(), so the pointer may be handed
    // to holds but not followed.
    const void* kept = selectors[2].second.get();
    selectors.clear();
    declarations.clear();
    EXPECT_TRUE(arena.holds(kept));

    // A rule of the arena deleted on its own, with an object of the heap in it.
    SelectorList s;
    s.push_back(f.newDotSelector(arena, "p", "a"));
    // One selector from the heap among objects of the arena: deleting the rule has to free this
    // one and leave the others' bytes alone.
    s.push_back(f.newSimpleSelector("heap"));
    DeclarationList d;
    d.push_back(f.newDeclaration(arena, prop::kColor, "red"));
    auto r = f.newRule(arena, &s, &d);
    EXPECT_TRUE(arena.holds(r.get()));
    auto empty = f.newRule(arena, nullptr, nullptr);
    // The first newRule already emptied both lists, so this makes a rule without entries on the
    // heap. It shows that lists can be passed again after their contents were taken.
    auto onHeap = f.newRule(&s, &d);
    EXPECT_FALSE(arena.holds(onHeap.get()));
    r.reset();
    empty.reset();
    onHeap.reset();
}

// Destruction order is observable through the virtual destructors.
std::vector<std::string>* gDestroyed = nullptr;

// Notes its text in gDestroyed when it dies, so gDestroyed must point to a live vector at that
// moment. text() can still be called there, because the base part is destroyed only after this
// body has run.
class TracedSelector : public SimpleSelector {
public:
    using SimpleSelector::SimpleSelector;
    ~TracedSelector() override { gDestroyed->push_back(std::string("s:").append(text())); }
};

// Does the same for a declaration, with "d:" in front, so that one list shows the order among
// selectors and declarations together.
class TracedDecl : public Declaration {
public:
    using Declaration::Declaration;
    ~TracedDecl() override { gDestroyed->push_back(std::string("d:").append(value())); }
};

TEST(Stylesheet, DestroysRulesLastToFirstDeclarationsBeforeSelectors) {
    std::vector<std::string> destroyed;
    gDestroyed = &destroyed;
    {
        // The inner block ends the sheet's life while gDestroyed is still set and before the list
        // is compared. Without it the sheet would die after the comparison, with gDestroyed
        // already null.
        Stylesheet sheet;
        for (const char* r : {"1", "2"}) {
            SelectorList s;
            s.push_back(std::make_unique<TracedSelector>(std::string("a") + r));
            s.push_back(std::make_unique<TracedSelector>(std::string("b") + r));
            DeclarationList d;
            d.push_back(std::make_unique<TracedDecl>(prop::kColor, std::string("x") + r));
            d.push_back(std::make_unique<TracedDecl>(prop::kColor, std::string("y") + r));
            sheet.addRule(f.newRule(&s, &d));
        }
        (void)sheet.mergedStyle("a1");
    }
    gDestroyed = nullptr;
    // Rule 2 goes before rule 1, and within a rule the last entry goes first: y2, x2, then b2, a2.
    // Code that changes how rules keep their entries must still destroy them in this order.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"d:y2", "d:x2", "s:b2", "s:a2", "d:y1", "d:x1", "s:b1", "s:a1"}));
}

// The sheet leaves to its arena only rules whose every object the arena holds; an object
// made on the heap, even in a rule made in the arena, is destroyed as before.
TEST(Stylesheet, DestroysWhatTheHeapHoldsWhereverItIs) {
    std::vector<std::string> destroyed;
    gDestroyed = &destroyed;
    {
        Stylesheet sheet;
        SelectorList heapSelectors;
        heapSelectors.push_back(std::make_unique<TracedSelector>("h"));
        DeclarationList heapDeclarations;
        heapDeclarations.push_back(std::make_unique<TracedDecl>(prop::kColor, "heap"));
        sheet.addRule(f.newRule(&heapSelectors, &heapDeclarations));

        ModelArena& arena = sheet.arena();
        // These lists keep their own storage in the arena as well. They are declared after the
        // sheet and are therefore gone before the arena they point to.
        SelectorList mixedSelectors{ModelAllocator<std::unique_ptr<Selector>>(&arena)};
        mixedSelectors.push_back(f.newSimpleSelector(arena, "m"));
        DeclarationList mixedDeclarations{ModelAllocator<std::unique_ptr<Declaration>>(&arena)};
        mixedDeclarations.push_back(f.newDeclaration(arena, prop::kColor, "arena"));
        // A declaration from the heap in a rule that otherwise lies in the arena. Skipping the
        // whole rule at the end would leak it. It also comes after the arena's own color, so the
        // merge for "m" gives "mixed".
        mixedDeclarations.push_back(std::make_unique<TracedDecl>(prop::kColor, "mixed"));
        sheet.addRule(f.newRule(arena, &mixedSelectors, &mixedDeclarations));

        // Heap lists in an arena rule: their blocks go back to the heap.
        SelectorList heapList;
        heapList.push_back(f.newSimpleSelector(arena, "l"));
        DeclarationList heapDeclarationList;
        heapDeclarationList.push_back(f.newDeclaration(arena, prop::kColor, "list"));
        sheet.addRule(f.newRule(arena, &heapList, &heapDeclarationList));

        // Here the rule, its lists and their objects all lie in the arena, so the sheet has
        // nothing to destroy one by one. The merge for "p.a" shows that the rule is used like any
        // other until then.
        SelectorList arenaSelectors{ModelAllocator<std::unique_ptr<Selector>>(&arena)};
        arenaSelectors.push_back(f.newDotSelector(arena, "p", "a"));
        DeclarationList arenaDeclarations{ModelAllocator<std::unique_ptr<Declaration>>(&arena)};
        arenaDeclarations.push_back(f.newDeclaration(arena, prop::kColor, "red"));
        sheet.addRule(f.newRule(arena, &arenaSelectors, &arenaDeclarations));
        EXPECT_EQ(sheet.mergedStyle("p.a").valueOf(prop::kColor), "red");
        EXPECT_EQ(sheet.mergedStyle("m").valueOf(prop::kColor), "mixed");
    }
    gDestroyed = nullptr;
    // Only the traced objects from the heap report. The mixed rule was added after the heap rule
    // and so goes first, then the heap rule gives up its declaration before its selector. The two
    // rules that hold arena objects only add nothing to the list.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"d:mixed", "d:heap", "s:h"}));
}

}  // namespace
}  // namespace cssfilter
