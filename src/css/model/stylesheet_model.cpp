#include "css/model/stylesheet_model.h"

#include <algorithm>

#include "common/text.h"

namespace cssfilter {

bool SimpleSelector::matches(const Selector* other) const {
    return other != nullptr && other->text() == text();
}

SimpleSelector::SimpleSelector(std::string_view element, char separator, std::string_view part)
    : elementSize_(element.size()) {
    text_.reserve(element.size() + 1 + part.size());
    text_.append(element).push_back(separator);
    text_.append(part);
}

bool Declaration::equals(const Declaration& other) const {
    return id_ == other.id_ && value_ == other.value_;
}

bool Declaration::valueEquals(std::string_view text) const {
    return equalsIgnoreAsciiCase(value_, text);
}

Rule::~Rule() {
    while (!declarations_.empty()) declarations_.pop_back();
    while (!selectors_.empty()) selectors_.pop_back();
}

bool Rule::matches(const Selector* selector) const {
    if (selector == nullptr) return false;
    return std::any_of(selectors_.begin(), selectors_.end(),
                       [selector](const std::unique_ptr<Selector>& own) { return own && own->matches(selector); });
}

namespace {

using ValueEntry = std::pair<PropertyId, std::string>;

auto findValue(const std::vector<ValueEntry>& values, PropertyId id) {
    return std::lower_bound(values.begin(), values.end(), id,
                            [](const ValueEntry& entry, PropertyId key) { return entry.first < key; });
}

}  // namespace

std::string_view MergedStyle::valueOf(PropertyId id) const {
    auto it = findValue(values_, id);
    if (it == values_.end() || it->first != id) return {};
    return it->second;
}

bool MergedStyle::hasValue(PropertyId id) const {
    auto it = findValue(values_, id);
    return it != values_.end() && it->first == id;
}

void MergedStyle::setValue(PropertyId id, std::string_view value) {
    auto it = std::lower_bound(values_.begin(), values_.end(), id,
                               [](const ValueEntry& entry, PropertyId key) { return entry.first < key; });
    if (it != values_.end() && it->first == id) {
        it->second.assign(value);
    } else {
        values_.emplace(it, id, std::string(value));
    }
}

Stylesheet::~Stylesheet() {
    while (!rules_.empty()) rules_.pop_back();
    mergedCache_.clear();
}

void Stylesheet::addRule(std::unique_ptr<Rule> rule) {
    if (!rule) return;
    const size_t index = rules_.size();
    for (const auto& selector : rule->selectors()) {
        if (!selector) continue;
        std::vector<size_t>& indices = rulesByName_[selector->text()];
        if (indices.empty() || indices.back() != index) indices.push_back(index);
    }
    rules_.push_back(std::move(rule));
}

const MergedStyle& Stylesheet::mergedStyle(std::string_view name) {
    std::string key(name);
    auto cached = mergedCache_.find(key);
    if (cached != mergedCache_.end()) return *cached->second;

    auto merged = std::make_unique<MergedStyle>(key);
    auto named = rulesByName_.find(key);
    if (named != rulesByName_.end()) {
        for (size_t index : named->second) {
            for (const auto& declaration : rules_[index]->declarations()) {
                if (declaration) merged->setValue(declaration->propertyId(), declaration->value());
            }
        }
    }
    const MergedStyle& result = *merged;
    mergedCache_.emplace(std::move(key), std::move(merged));
    return result;
}

std::vector<const Declaration*> Stylesheet::declarationsFor(std::string_view name) const {
    std::vector<const Declaration*> found;
    auto named = rulesByName_.find(std::string(name));
    if (named == rulesByName_.end()) return found;
    for (size_t index : named->second) {
        for (const auto& declaration : rules_[index]->declarations()) {
            if (declaration) found.push_back(declaration.get());
        }
    }
    return found;
}

std::unique_ptr<Selector> StyleFactory::newSimpleSelector(const char* text) const {
    return newSimpleSelector(text != nullptr ? std::string_view(text) : std::string_view());
}

std::unique_ptr<Selector> StyleFactory::newSimpleSelector(std::string_view text) const {
    return std::make_unique<SimpleSelector>(std::string(text));
}

std::unique_ptr<Selector> StyleFactory::newWildcardSelector() const {
    return std::make_unique<WildcardSelector>();
}

std::unique_ptr<Selector> StyleFactory::newDotSelector(std::string_view element, std::string_view className) const {
    return std::make_unique<DotSelector>(element, className);
}

std::unique_ptr<Selector> StyleFactory::newHashSelector(std::string_view element, std::string_view id) const {
    return std::make_unique<HashSelector>(element, id);
}

std::unique_ptr<Rule> StyleFactory::newRule(SelectorList* selectors, DeclarationList* declarations) const {
    if (selectors == nullptr || declarations == nullptr) return std::make_unique<Rule>();
    auto rule = std::make_unique<Rule>(std::move(*selectors), std::move(*declarations));
    selectors->clear();
    declarations->clear();
    return rule;
}

std::unique_ptr<Declaration> StyleFactory::newDeclaration(PropertyId id, const char* value) const {
    if (value == nullptr) return nullptr;
    return newDeclaration(id, std::string_view(value));
}

std::unique_ptr<Declaration> StyleFactory::newDeclaration(PropertyId id, std::string_view value) const {
    std::string text(unquote(value));
    switch (id) {
        case prop::kBackgroundColor:
        case prop::kColor:
            return std::make_unique<ColorDecl>(id, std::move(text));
        case prop::kDisplay:
            return std::make_unique<DisplayDecl>(id, std::move(text));
        default:
            return std::make_unique<Declaration>(id, std::move(text));
    }
}

const StyleFactory& styleFactory() {
    static const StyleFactory factory;
    return factory;
}

}  // namespace cssfilter
