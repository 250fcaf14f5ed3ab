#include "css/reader/custom_properties.h"

#include <optional>

#include "common/chars.h"
#include "common/text.h"
#include "css/model/lengths.h"
#include "css/reader/reader_internal.h"
#include "css/reader/var_substitution.h"

namespace cssfilter::reader {
namespace {

bool containsIgnoreCase(std::string_view text, std::string_view lowerWord) {
    if (text.size() < lowerWord.size()) return false;
    for (size_t i = 0; i + lowerWord.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < lowerWord.size() && lowerAscii(static_cast<unsigned char>(text[i + k])) == lowerWord[k]) ++k;
        if (k == lowerWord.size()) return true;
    }
    return false;
}

// Points of a root font-size value; nothing when it gives none.
std::optional<double> rootSizePoints(std::string_view value) {
    const LengthValue length = parseLength(trimTrailing(trimLeading(stripImportant(value))));
    switch (length.unit) {
        case kUnitPt: return length.value;
        case kUnitPx: return length.value * 0.75;
        case kUnitPc: return length.value * 12;
        case kUnitIn: return length.value * 72;
        case kUnitCm: return length.value * 72 / 2.54;
        case kUnitMm: return length.value * 72 / 25.4;
        case kUnitEm: return length.value * 12;
        case kUnitPercent: return length.value * 12 / 100;
        default: return std::nullopt;
    }
}

bool isRootName(std::string_view selector) { return selector == ":root" || selector == "html"; }

}  // namespace

bool definesCustomProperty(std::string_view declarationText) {
    const std::string_view text = trimLeading(declarationText);
    return text.size() >= 2 && text[0] == '-' && text[1] == '-';
}

void cutCustomProperty(std::string_view declarationText, std::string_view& name, std::string_view& value) {
    const size_t colon = declarationText.find(':');
    name = trimTrailing(trimLeading(declarationText.substr(0, colon)));
    value = colon == std::string_view::npos
                ? std::string_view()
                : trimTrailing(trimLeading(stripImportant(declarationText.substr(colon + 1))));
}

bool needsSheetDefinitions(std::string_view text) {
    return containsIgnoreCase(text, "var(") || containsIgnoreCase(text, "rem");
}

SheetDefinitions::SheetDefinitions(std::string_view input)
    : budget(input.size() < (size_t{1} << 26) ? 16 * input.size() + (size_t{1} << 24) : size_t{1} << 30) {
    properties.collect(input);
}

SheetDefinitions::~SheetDefinitions() = default;

VarResolver& SheetDefinitions::resolverFor(std::string_view selector) {
    if (!resolver_ || resolverScope_ != selector) {
        resolverScope_.assign(selector);
        resolver_ = std::make_unique<VarResolver>(properties, resolverScope_, budget);
    }
    return *resolver_;
}

void CustomProperties::define(std::string_view selector, std::string_view name, std::string_view value) {
    auto scope = scopes_.find(selector);
    if (scope == scopes_.end()) scope = scopes_.emplace(std::string(selector), TextMap<std::string>()).first;
    auto found = scope->second.find(name);
    if (found == scope->second.end()) {
        scope->second.emplace(std::string(name), std::string(value));
    } else {
        found->second.assign(value);
    }
}

const std::string* CustomProperties::find(std::string_view selector, std::string_view name) const {
    const auto scope = scopes_.find(selector);
    if (scope == scopes_.end()) return nullptr;
    const auto found = scope->second.find(name);
    return found == scope->second.end() ? nullptr : &found->second;
}

void CustomProperties::collect(std::string_view input) {
    ReaderState state;
    state.input = input;
    if (input.empty() || isHtmlDocument(state)) return;
    std::optional<SelectorList> selectors;
    do {
        nextChunk(state);
        if (state.scanState == ScanState::SelectorChunk) {
            selectors = parseSelectorList(state.chunk, state.scratch);
        } else if (state.scanState == ScanState::BlockChunk) {
            if (selectors) {
                bool root = false;
                for (const auto& selector : *selectors) root = root || (selector && isRootName(selector->text()));
                const std::string_view chunk = state.chunk;
                size_t start = 0;
                while (start < chunk.size()) {
                    size_t end = chunk.find(';', start);
                    if (end == std::string_view::npos) end = chunk.size();
                    const std::string_view text = chunk.substr(start, end - start);
                    if (definesCustomProperty(text)) {
                        std::string_view name;
                        std::string_view value;
                        cutCustomProperty(text, name, value);
                        if (text.find(':') != std::string_view::npos) {
                            for (const auto& selector : *selectors)
                                if (selector) define(selector->text(), name, value);
                        }
                    } else if (root) {
                        const size_t colon = text.find(':');
                        if (colon != std::string_view::npos &&
                            equalsIgnoreAsciiCase(trimTrailing(trimLeading(text.substr(0, colon))), "font-size")) {
                            if (auto points = rootSizePoints(text.substr(colon + 1))) {
                                rootPoints_ = *points;
                            } else {
                                rootPoints_ = 12.0;
                            }
                        }
                    }
                    start = end + 1;
                }
            }
            selectors.reset();
            state.scanState = ScanState::SeekSelector;
        }
    } while (!state.atEnd());
}

}  // namespace cssfilter::reader
