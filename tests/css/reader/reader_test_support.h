#pragma once
// Reads a CSS text and renders what came of it compactly, so a test states a whole sheet
// in one string: rules separated by " | ", each "KIND:text,...{property:value;...}", with
// S, W, D, H for simple, wildcard, dot and hash selectors.
#include <string>
#include <string_view>

#include "css/model/keywords.h"
#include "css/model/stylesheet_model.h"
#include "css/reader/reader.h"

namespace cssfilter::test {

inline char selectorKindLetter(int kind) {
    switch (kind) {
        case 1: return 'S';
        case 2: return 'W';
        case 3: return 'D';
        case 4: return 'H';
        default: return '?';
    }
}

inline std::string renderDeclarations(DeclarationEntries declarations) {
    std::string out;
    for (const auto& d : declarations) {
        if (!out.empty()) out += ';';
        const char* name = propertyNameOf(d->propertyId());
        out += name != nullptr ? name : "?";
        out += ':';
        out += d->value();
    }
    return out;
}

inline std::string renderSheet(const Stylesheet& sheet) {
    std::string out;
    for (const auto& rule : sheet.rules()) {
        if (!out.empty()) out += " | ";
        bool first = true;
        for (const auto& selector : rule->selectors()) {
            if (!first) out += ',';
            first = false;
            out += selectorKindLetter(selector->kind());
            out += ':';
            out += selector->text();
        }
        out += '{';
        out += renderDeclarations(rule->declarations());
        out += '}';
    }
    return out;
}

struct ReadResult {
    int32_t result = 0;
    std::string rules;
};

// The text is copied so that it ends in a NUL; a NUL inside it ends the text early.
inline ReadResult readSheet(std::string_view text) {
    const std::string copy(text);
    Stylesheet sheet;
    ReadResult r;
    r.result = parseStylesheet(copy.c_str(), sheet);
    r.rules = renderSheet(sheet);
    return r;
}

// The declarations that one block yields, read inside a rule for "p".
inline std::string readDeclarations(std::string_view block) {
    const ReadResult r = readSheet("p{" + std::string(block) + "}");
    const std::string prefix = "S:p{";
    if (r.rules.size() < prefix.size() + 1 || r.rules.compare(0, prefix.size(), prefix) != 0) return "<no rule: " + r.rules + ">";
    return r.rules.substr(prefix.size(), r.rules.size() - prefix.size() - 1);
}

}  // namespace cssfilter::test
