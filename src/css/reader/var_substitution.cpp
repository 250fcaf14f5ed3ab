#include "css/reader/var_substitution.h"

#include <array>
#include <cstdint>
#include <iterator>

#include "common/byte_search.h"
#include "common/chars.h"
#include "common/text.h"

namespace cssfilter::reader {
namespace {

bool isNameByte(unsigned char c) { return isAlnumByte(c) || c == '-' || c == '_' || c >= 0x80; }

// Where the next "var(" that begins a function (no name byte before it) starts, or npos.
size_t findVar(std::string_view text, size_t from) {
    // Every value of a sheet with definitions is asked: its "(" are few, and found fast.
    for (size_t open = findByte(text, from + 3, '('); open != std::string_view::npos;
         open = findByte(text, open + 1, '(')) {
        const size_t i = open - 3;
        if (lowerAscii(static_cast<unsigned char>(text[i])) != 'v' ||
            lowerAscii(static_cast<unsigned char>(text[i + 1])) != 'a' ||
            lowerAscii(static_cast<unsigned char>(text[i + 2])) != 'r') {
            continue;
        }
        if (i > 0 && isNameByte(static_cast<unsigned char>(text[i - 1]))) continue;
        return i;
    }
    return std::string_view::npos;
}

// What a byte of a selector text is to the cuts below; most are none of these.
enum SelectorByte : uint8_t { kPlainByte, kOpening, kClosing, kCombinator, kColon };

constexpr std::array<uint8_t, 256> makeSelectorBytes() {
    std::array<uint8_t, 256> kinds{};
    kinds['['] = kinds['('] = kOpening;
    kinds[']'] = kinds[')'] = kClosing;
    kinds[' '] = kinds['>'] = kinds['+'] = kinds['~'] = kCombinator;
    kinds[':'] = kColon;
    return kinds;
}

constexpr std::array<uint8_t, 256> kSelectorBytes = makeSelectorBytes();

// The compounds of a selector text in order: cut at spaces and at > + ~ outside brackets
// and parentheses, each with its bare form, cut at its first ":" outside them: the compound
// without its pseudo-classes and pseudo-elements. Each style that uses var() has its
// selector cut so.
void compoundsOf(std::string_view selector, std::vector<SelectorCompound>& compounds) {
    compounds.clear();
    size_t start = 0;
    size_t colon = std::string_view::npos;  // the compound's first, outside brackets
    int depth = 0;
    const auto add = [&](size_t end) {
        const std::string_view text = selector.substr(start, end - start);
        compounds.push_back({text, colon == std::string_view::npos ? text : text.substr(0, colon - start)});
    };
    for (size_t i = 0; i < selector.size(); ++i) {
        const uint8_t kind = kSelectorBytes[static_cast<unsigned char>(selector[i])];
        if (kind == kPlainByte) continue;
        if (kind == kColon) {
            if (depth == 0 && colon == std::string_view::npos) colon = i;
        } else if (kind == kOpening) {
            ++depth;
        } else if (kind == kClosing) {
            if (depth > 0) --depth;
        } else if (depth == 0) {
            if (i > start) add(i);
            start = i + 1;
            colon = std::string_view::npos;
        }
    }
    // The end cuts as a space would; inside an unclosed bracket it does not.
    if (depth == 0 && selector.size() > start) add(selector.size());
}

// What a byte of a var()'s arguments is to the search for their end and the first comma.
enum ArgumentByte : uint8_t { kArgumentPlain, kArgumentOpen, kArgumentClose, kArgumentComma };

constexpr std::array<uint8_t, 256> makeArgumentBytes() {
    std::array<uint8_t, 256> kinds{};
    kinds['('] = kArgumentOpen;
    kinds[')'] = kArgumentClose;
    kinds[','] = kArgumentComma;
    return kinds;
}

constexpr std::array<uint8_t, 256> kArgumentBytes = makeArgumentBytes();

constexpr std::string_view kRootScopes[] = {"*", "body", "html", ":root"};

// Calls `visit` with each scope a style sees, nearest first, but the root scopes that every
// style sees last; a text may come more than once. `buffer` holds the one scope that is not
// a piece of the selector.
template <typename Visit>
void visitOwnScopes(std::string_view selector, std::string& buffer, std::vector<SelectorCompound>& compounds,
                    Visit&& visit) {
    visit(selector);
    compoundsOf(selector, compounds);
    if (!compounds.empty()) {
        // The same element without its state: the selector with its last compound bare,
        // then that compound alone.
        const std::string_view last = compounds.back().text;
        const std::string_view bare = compounds.back().bare;
        const size_t lastAt = static_cast<size_t>(last.data() - selector.data());
        if (!bare.empty()) {
            buffer.assign(selector.substr(0, lastAt));
            buffer.append(bare);
            visit(std::string_view(buffer));
            visit(bare);
        }
        // The ancestors, nearest first, each as written and then without its state.
        for (size_t i = compounds.size() - 1; i-- > 0;) {
            visit(compounds[i].text);
            visit(compounds[i].bare);
        }
    }
}

}  // namespace

bool holdsVar(std::string_view text) { return findVar(text, 0) != std::string_view::npos; }

std::vector<std::string> scopeChain(std::string_view selector) {
    std::vector<std::string> chain;
    std::string buffer;
    std::vector<SelectorCompound> compounds;
    const auto add = [&chain](std::string_view scope) {
        if (scope.empty()) return;
        for (const std::string& known : chain)
            if (known == scope) return;
        chain.emplace_back(scope);
    };
    visitOwnScopes(selector, buffer, compounds, add);
    for (const std::string_view root : kRootScopes) add(root);
    return chain;
}

VarResolver::VarResolver(const CustomProperties& properties, std::string_view selector, size_t& budget)
    : properties_(properties), budget_(budget) {
    for (const std::string_view root : kRootScopes) {
        const uint32_t id = properties_.scopeOf(root);
        if (properties_.lastLinkOf(id) == CustomProperties::kNoLink) continue;
        roots_[rootCount_++] = {id, properties_.lastLinkOf(id), properties_.scopeText(id)};
    }
    rescope(selector);
}

void VarResolver::rescope(std::string_view selector) {
    chain_.clear();
    // A sheet without definitions sees none anywhere.
    if (properties_.empty()) return;
    const auto add = [this](uint32_t id) {
        if (properties_.lastLinkOf(id) == CustomProperties::kNoLink) return;
        for (const Scope& known : chain_)
            if (known.id == id) return;
        chain_.push_back({id, properties_.lastLinkOf(id), properties_.scopeText(id)});
    };
    // A text the same as the one before it (a compound without a state, a selector of one
    // compound) names the same scope: it is looked up once.
    std::string_view last;
    bool looked = false;
    visitOwnScopes(selector, scratch_, compounds_, [&](std::string_view scope) {
        if (scope.empty() || (looked && scope == last)) return;
        looked = true;
        last = scope;
        add(properties_.scopeOf(scope));
    });
    for (size_t r = 0; r < rootCount_; ++r) {
        const Scope& root = roots_[r];
        bool known = false;
        for (const Scope& scope : chain_) known = known || scope.id == root.id;
        if (!known) chain_.push_back(root);
    }
}

void VarResolver::chainKey(std::vector<uint32_t>& key) const {
    key.clear();
    for (const Scope& scope : chain_) key.push_back(scope.link);
}

const CustomProperties::Definition* VarResolver::findIn(const Scope& scope, std::string_view name, size_t nameHash,
                                                        size_t& steps) {
    constexpr uint32_t kFewGroups = 4;
    constexpr size_t kSlots = size_t{1} << 14;
    if (properties_.groupsFrom(scope.link) <= kFewGroups) return properties_.findFrom(scope.link, name, nameHash, steps);
    if (remembered_.empty() || 2 * (rememberedCount_ + 1) > kSlots) {
        remembered_.assign(kSlots, {CustomProperties::kNoLink, 0, {}, nullptr});
        rememberedCount_ = 0;
        rememberedNames_.clear();
    }
    const size_t mask = kSlots - 1;
    size_t slot = (nameHash ^ (static_cast<size_t>(scope.link) * static_cast<size_t>(0x9E3779B97F4A7C15ULL))) & mask;
    for (; remembered_[slot].link != CustomProperties::kNoLink; slot = (slot + 1) & mask) {
        const Remembered& known = remembered_[slot];
        if (known.link == scope.link && known.nameHash == nameHash && known.name == name) return known.definition;
    }
    const CustomProperties::Definition* definition = properties_.findFrom(scope.link, name, nameHash, steps);
    // The name of a definition lives as long as the properties; another is kept here.
    const std::string_view kept = definition != nullptr ? definition->name : rememberedNames_.emplace_back(name);
    remembered_[slot] = {scope.link, nameHash, kept, definition};
    ++rememberedCount_;
    return definition;
}

bool VarResolver::spend(size_t bytes) {
    if (bytes > budget_) {
        budget_ = 0;
        return false;
    }
    budget_ -= bytes;
    return true;
}

bool VarResolver::substitute(std::string_view value, std::string& out, std::vector<VarUse>* uses,
                             VarFailure& failure) {
    out.clear();
    frames_.clear();
    failure = VarFailure::None;
    return expand(value, 0, 0, out, uses, failure);
}

bool VarResolver::expand(std::string_view text, size_t level, size_t depth, std::string& out,
                         std::vector<VarUse>* uses, VarFailure& failure) {
    // Fallbacks nest as deep as definitions do: both count.
    if (depth > kMaxDepth) {
        failure = VarFailure::TooDeep;
        return false;
    }
    size_t at = 0;
    for (;;) {
        const size_t var = findVar(text, at);
        const size_t plainEnd = var == std::string_view::npos ? text.size() : var;
        if (out.size() + (plainEnd - at) > kMaxSize || !spend(plainEnd - at)) {
            failure = VarFailure::TooLarge;
            return false;
        }
        out.append(text.substr(at, plainEnd - at));
        if (var == std::string_view::npos) return true;

        // The arguments run to the ")" that closes this var(; the first comma outside
        // nested parentheses ends the name.
        size_t close = std::string_view::npos;
        size_t comma = std::string_view::npos;
        int nesting = 0;
        for (size_t i = var + 4; i < text.size(); ++i) {
            const uint8_t kind = kArgumentBytes[static_cast<unsigned char>(text[i])];
            if (kind == kArgumentPlain) continue;
            if (kind == kArgumentOpen) {
                ++nesting;
            } else if (kind == kArgumentClose) {
                if (nesting == 0) {
                    close = i;
                    break;
                }
                --nesting;
            } else if (nesting == 0 && comma == std::string_view::npos) {
                comma = i;
            }
        }
        if (close == std::string_view::npos) {
            failure = VarFailure::Malformed;
            return false;
        }
        const size_t nameEnd = comma == std::string_view::npos ? close : comma;
        const std::string_view name = trimTrailing(trimLeading(text.substr(var + 4, nameEnd - var - 4)));
        if (name.size() < 3 || name[0] != '-' || name[1] != '-') {
            failure = VarFailure::Malformed;
            return false;
        }
        const size_t before = out.size();
        size_t foundAt = 0;
        VarFailure why = VarFailure::None;
        bool done = lookup(name, level, depth, out, foundAt, why);
        if (!done) {
            out.resize(before);
            // Too large or too deep ends the declaration; anything else takes the fallback.
            if (why == VarFailure::TooLarge || why == VarFailure::TooDeep || comma == std::string_view::npos) {
                failure = why;
                if (uses) uses->push_back({std::string(name), {}, {}, why});
                return false;
            }
            VarFailure fallbackWhy = VarFailure::None;
            const std::string_view fallback = trimTrailing(trimLeading(text.substr(comma + 1, close - comma - 1)));
            if (!expand(fallback, level, depth + 1, out, nullptr, fallbackWhy)) {
                failure = fallbackWhy;
                if (uses) uses->push_back({std::string(name), {}, {}, VarFailure::FallbackFailed});
                return false;
            }
            if (uses) uses->push_back({std::string(name), out.substr(before), {}, why});
        } else if (uses) {
            uses->push_back({std::string(name), out.substr(before), std::string(chain_[foundAt].text), VarFailure::None});
        }
        at = close + 1;
    }
}

bool VarResolver::lookup(std::string_view name, size_t level, size_t depth, std::string& out, size_t& foundAt,
                         VarFailure& failure) {
    if (!spend(16)) {
        failure = VarFailure::TooLarge;
        return false;
    }
    const CustomProperties::Definition* definition = nullptr;
    const size_t hash = hashPropertyName(name);
    // Each group looked into costs what a lookup does, so that scopes of many groups cost
    // what they hold.
    size_t steps = 0;
    for (size_t k = level; k < chain_.size() && definition == nullptr; ++k) {
        definition = findIn(chain_[k], name, hash, steps);
        foundAt = k;
    }
    if (!spend(16 * steps)) {
        failure = VarFailure::TooLarge;
        return false;
    }
    if (definition == nullptr) {
        failure = VarFailure::Undefined;
        return false;
    }
    if (depth >= kMaxDepth) {
        failure = VarFailure::TooDeep;
        return false;
    }
    for (size_t i = 0; i < frames_.size(); ++i) {
        if (frames_[i].definition != definition || frames_[i].level != foundAt) continue;
        // Every definition from that one on refers to itself through the others.
        for (size_t j = i; j < frames_.size(); ++j) frames_[j].inCycle = true;
        failure = VarFailure::Cycle;
        return false;
    }
    frames_.push_back({definition, foundAt, false});
    // A definition's own var() are those of the element it is defined on: they are looked
    // up from its scope outwards.
    const bool expanded = expand(definition->value(), foundAt, depth + 1, out, nullptr, failure);
    const bool inCycle = frames_.back().inCycle;
    frames_.pop_back();
    if (inCycle) {
        failure = VarFailure::Cycle;
        return false;
    }
    return expanded;
}

}  // namespace cssfilter::reader
