#pragma once
// var(--name) and var(--name, fallback) replaced by the definition that applies to one
// style, found the way inheritance would find it without a document: the style's own
// rules, the same element's simpler selectors, its ancestors in the selector text nearest
// first, then *, body, html and :root.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "css/reader/custom_properties.h"
#include "css/reader/reader_observer.h"

namespace cssfilter::reader {

// True when the text holds "var(" in any case.
bool holdsVar(std::string_view text);

// The selector texts whose definitions a style sees, nearest first, each once.
std::vector<std::string> scopeChain(std::string_view selector);

// A compound of a selector text, and the same without its pseudo-classes and elements.
struct SelectorCompound {
    std::string_view text;
    std::string_view bare;
};

struct VarUse {
    std::string name;
    std::string result;  // the substituted text, when it was found
    std::string scope;   // the selector text of the definition, or empty for a fallback
    VarFailure failure = VarFailure::None;
};

class VarResolver {
public:
    static constexpr size_t kMaxDepth = 32;
    // Most text one declaration may grow to.
    static constexpr size_t kMaxSize = 64 * 1024;

    // `budget` counts down the bytes (and steps) the whole sheet may spend on substitution;
    // shared by every resolver of one reading. `properties` stay as they are while the
    // resolver lives: it keeps their scope numbers and definitions.
    VarResolver(const CustomProperties& properties, std::string_view selector, size_t& budget);
    // The same resolver for another style: its chain is found again, its storage kept.
    void rescope(std::string_view selector);

    // The value with every var() replaced, into `out`; false, with the reason, when the
    // declaration is invalid. The var() of the value itself, outermost only, go to `uses`.
    bool substitute(std::string_view value, std::string& out, std::vector<VarUse>* uses, VarFailure& failure);

    // What the substitutions of this style depend on: the groups of each scope of its chain,
    // as their last links. Styles with the same key substitute every value alike.
    void chainKey(std::vector<uint32_t>& key) const;
    // Takes bytes from the sheet's budget; false, and the budget spent, when it has too few.
    bool spend(size_t bytes);
    // Once the budget is spent, every var() fails as too large, whatever the style.
    bool spent() const { return budget_ == 0; }

private:
    // A definition being expanded, with the place in the chain it was found at: the same
    // definition seen from another scope is another use of it, as a scope's own copy would be.
    struct Frame {
        const CustomProperties::Definition* definition;
        size_t level;
        bool inCycle;
    };
    // A scope of the chain that has definitions: the others are left out, since nothing is
    // ever found there.
    struct Scope {
        uint32_t id;
        uint32_t link;  // its last link
        std::string_view text;
    };
    // What a name gave when looked up from a link of many groups.
    struct Remembered {
        uint32_t link;
        size_t nameHash;
        std::string_view name;
        const CustomProperties::Definition* definition;
    };
    bool expand(std::string_view text, size_t level, size_t depth, std::string& out, std::vector<VarUse>* uses,
                VarFailure& failure);
    // The definition of the name in a scope's groups; a scope of many groups (a :root that
    // many blocks define) is walked once for each name, not once for each var().
    const CustomProperties::Definition* findIn(const Scope& scope, std::string_view name, size_t nameHash,
                                               size_t& steps);
    bool lookup(std::string_view name, size_t level, size_t depth, std::string& out, size_t& foundAt,
                VarFailure& failure);

    const CustomProperties& properties_;
    std::vector<Scope> chain_;
    // Those of *, body, html and :root that have definitions, which every chain ends with,
    // looked up once.
    Scope roots_[4];
    size_t rootCount_ = 0;
    std::string scratch_;
    std::vector<SelectorCompound> compounds_;
    std::vector<Frame> frames_;
    // Open addressing, linear probing; a free slot's link is kNoLink. Cleared when full, so
    // that it never holds more than its fixed size.
    std::vector<Remembered> remembered_;
    size_t rememberedCount_ = 0;
    std::deque<std::string> rememberedNames_;  // the names that nothing defines
    size_t& budget_;
};

}  // namespace cssfilter::reader
