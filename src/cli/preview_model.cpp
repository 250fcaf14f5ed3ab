// The data of a preview page: a card per record, with the sheet's declarations for it, what
// explain says reached it, and the losses of its rules.
#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "cli/css_terms.h"
#include "cli/preview.h"
#include "css/reader/custom_properties.h"
#include "css/reader/modern_values.h"
#include "css/reader/var_substitution.h"

namespace cssfilter::cli {

namespace {

// The property a loss is about: what stands before the colon of "name: value", or the bare
// name of a declaration without a value; nothing for the losses of rules and of text outside them.
std::string lostProperty(const ExplainLoss& loss) {
    static constexpr std::string_view kOtherKinds[] = {"name-too-long", "empty-block", "unfinished-rule", "no-selector",
                                                       "at-rule",       "stray-text",  "block-without-selector"};
    if (std::find(std::begin(kOtherKinds), std::end(kOtherKinds), loss.kind) != std::end(kOtherKinds)) return {};
    const size_t colon = loss.message.find(':');
    const size_t end = colon == std::string::npos ? loss.message.find(' ') : colon;
    return loss.message.substr(0, end);
}

}  // namespace

std::vector<WrittenDeclaration> browserDeclarations(const std::vector<const ExplainRule*>& rules,
                                                    std::string_view selector, reader::SheetDefinitions* definitions) {
    std::vector<WrittenDeclaration> written;
    // The page's root font is 16px, 12pt: rem reads as the import reads it unless the sheet's root differs.
    const bool ownRoot = definitions != nullptr && definitions->properties.rootFontPoints() != 12.0;
    std::string substituted;
    std::string rem;
    for (const ExplainRule* rule : rules) {
        if (!rule->added) continue;
        for (const ExplainDeclaration& declaration : rule->declarations) {
            if (declaration.defined) continue;
            std::string_view value = declaration.value;
            if (definitions != nullptr && reader::holdsVar(value)) {
                VarFailure failure = VarFailure::None;
                // A declaration whose var() fails never reaches the import's sheet: nor the pane.
                if (!definitions->resolverFor(selector).substitute(value, substituted, nullptr, failure)) continue;
                value = substituted;
            }
            if (ownRoot) value = reader::remToPoints(value, definitions->properties.rootFontPoints(), rem);
            written.push_back({declaration.name, std::string(value)});
        }
    }
    return written;
}

PreviewModel buildPreview(const Explanation& explanation, const std::vector<ByteView>& records, const std::string& file,
                          const std::vector<std::string>& only) {
    PreviewModel model;
    model.file = file;
    model.explanation = &explanation;

    std::multimap<size_t, size_t> lossesAt;
    for (const ExplainLoss& loss : explanationLosses(explanation)) {
        lossesAt.emplace(loss.offset, model.losses.size());
        model.losses.push_back({loss.offset, loss.kind, lostProperty(loss), loss.message});
    }
    for (const ExplainRule& rule : explanation.rules) {
        for (const ExplainDeclaration& declaration : rule.declarations) {
            ++model.declarations;
            if (std::any_of(declaration.pieces.begin(), declaration.pieces.end(),
                            [](const ExplainPiece& piece) { return piece.fate == PieceFate::Carried; }))
                ++model.reachingDeclarations;
        }
    }

    // Records in StyleList order, each found by the selector that began it.
    std::vector<const ExplainSelector*> began(records.size() + 1, nullptr);
    for (const ExplainRule& rule : explanation.rules) {
        for (const ExplainSelector& selector : rule.selectors)
            if (selector.outcome == SelectorOutcome::Record && selector.record <= records.size())
                began[selector.record] = &selector;
    }
    std::unordered_map<std::string, size_t> cardOf;
    cardOf.reserve(records.size());
    for (uint32_t position = 1; position <= records.size(); ++position) {
        const ExplainSelector* selector = began[position];
        if (selector == nullptr) continue;
        if (!only.empty() && std::find(only.begin(), only.end(), selector->text) == only.end()) continue;
        PreviewCard card;
        card.name = selector->text;
        card.record = position;
        card.selector = selector;
        card.host = hostPaneOf(records[position - 1]);
        cardOf.emplace(card.name, model.cards.size());
        model.cards.push_back(std::move(card));
    }

    // One pass over the rules fills every card: its rules, declarations, the properties that
    // reached it (the last carried piece of each property wins) and the losses at its rules.
    std::map<size_t, std::map<PropertyId, size_t>> lastCarried;  // card -> property -> order
    size_t order = 0;
    for (const ExplainRule& rule : explanation.rules) {
        std::vector<size_t> cards;
        for (const ExplainSelector& selector : rule.selectors) {
            auto found = cardOf.find(selector.text);
            if (found != cardOf.end() && std::find(cards.begin(), cards.end(), found->second) == cards.end())
                cards.push_back(found->second);
        }
        for (const size_t index : cards) {
            PreviewCard& card = model.cards[index];
            card.rules.push_back(&rule);
            auto add = [&](size_t offset) {
                auto [first, last] = lossesAt.equal_range(offset);
                for (auto it = first; it != last; ++it) {
                    card.losses.push_back(it->second);
                    if (model.losses[it->second].card == static_cast<size_t>(-1)) model.losses[it->second].card = index;
                }
            };
            add(rule.offset);
            for (const ExplainDeclaration& declaration : rule.declarations) {
                add(declaration.offset);
                for (const ExplainPiece& piece : declaration.pieces) {
                    // explain's judgement, narrowed to this record: it read the property.
                    if (piece.fate == PieceFate::Carried && card.selector->read.count(piece.id) != 0)
                        lastCarried[index][piece.id] = order;
                    ++order;
                }
            }
        }
    }
    for (auto& [index, properties] : lastCarried) {
        std::vector<std::pair<size_t, PropertyId>> inOrder;
        for (const auto& [id, at] : properties) inOrder.emplace_back(at, id);
        std::sort(inOrder.begin(), inOrder.end());
        for (const auto& entry : inOrder) model.cards[index].reached.push_back(propertyName(entry.second));
    }
    // The import's own definitions, so that each card's var() take the values its record got.
    std::optional<reader::SheetDefinitions> definitions;
    if (reader::needsSheetDefinitions(explanation.text)) definitions.emplace(explanation.text);
    for (PreviewCard& card : model.cards)
        card.written = browserDeclarations(card.rules, card.name, definitions ? &*definitions : nullptr);
    return model;
}

}  // namespace cssfilter::cli
