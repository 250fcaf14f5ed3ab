// The gate every declaration passes: the property must be known and must accept the value.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/chars.h"
#include "common/text.h"
#include "css/model/accepted_values.h"
#include "css/model/colors.h"
#include "css/model/lowered_text.h"
#include "css/reader/modern_values.h"
#include "css/reader/reader_internal.h"

namespace cssfilter::reader {
namespace {

// An optional sign, then only zeros and at most one point, with at least one zero.
bool isBareZero(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    bool sawZero = false;
    bool sawPoint = false;
    for (; i < text.size(); ++i) {
        if (text[i] == '0') {
            sawZero = true;
        } else if (text[i] == '.' && !sawPoint) {
            sawPoint = true;
        } else {
            return false;
        }
    }
    return sawZero;
}

bool isLengthUnit(std::string_view pair) {
    static constexpr std::string_view kUnits[] = {"cm", "em", "in", "mm", "pc", "pt", "px"};
    for (const std::string_view unit : kUnits) {
        if (pair == unit) return true;
    }
    return false;
}

// The kinds of value of a row other than the keywords and any text; `lower` is the value in
// lower case.
bool acceptsKind(accepted::Kinds kinds, std::string_view lower) {
    if ((kinds & accepted::kLength) != 0 && isLength(lower)) return true;
    if ((kinds & accepted::kColour) != 0 && isColor(lower)) return true;
    if ((kinds & accepted::kNumber) != 0 && isNumber(lower)) return true;
    if ((kinds & accepted::kInteger) != 0 && isInteger(lower)) return true;
    return false;
}

// The bytes of `value` in the sheet's lasting text, when it lies in the target's chunk and
// they are the same there; empty otherwise.
std::string_view lastingView(const DeclarationTarget& list, std::string_view value) {
    // The value may be a text of the reader's own (a spread shorthand side), outside the chunk.
    const auto at = reinterpret_cast<uintptr_t>(value.data());
    const auto start = reinterpret_cast<uintptr_t>(list.chunk.data());
    if (list.source == nullptr || at < start) return {};
    return lastingBytes(list.chunk, list.source, at - start, value);
}

}  // namespace

void addDeclaration(DeclarationTarget list, std::string_view name, std::string_view value, ReaderObserver* observer) {
    const PropertyId id = propertyIdOf(name);
    if (id == kUnknownProperty) {
        if (observer) observer->declarationDropped(ReaderDrop::UnknownProperty, id, name);
        return;
    }
    addDeclaration(list, id, value, observer);
}

void addDeclaration(DeclarationTarget list, PropertyId id, std::string_view value, ReaderObserver* observer) {
    std::string rewritten;
    const std::string_view trimmed = modernValue(id, trimTrailing(value), rewritten);
    if (!isValidValue(id, trimmed)) {
        if (observer) observer->declarationDropped(ReaderDrop::RejectedValue, id, trimmed);
        return;
    }
    const StyleFactory& factory = styleFactory();
    const std::string_view lasting = list.arena != nullptr ? lastingView(list, trimmed) : std::string_view();
    std::unique_ptr<Declaration> declaration;
    if (!lasting.empty()) {
        declaration = factory.newDeclaration(*list.arena, id, ModelText::Lasting{lasting});
    } else {
        declaration = list.arena ? factory.newDeclaration(*list.arena, id, trimmed) : factory.newDeclaration(id, trimmed);
    }
    if (declaration) {
        if (observer) observer->declarationKept(id, declaration->value());
        list.list.push_back(std::move(declaration));
    }
}

bool isValidValue(PropertyId id, std::string_view value) {
    const accepted::Row* row = acceptedValuesOf(id);
    if (row == nullptr) return false;
    // These take any value as it is; the rest look at its lower-case form.
    if ((row->kinds & accepted::kAnyText) != 0) return true;
    if ((row->kinds & accepted::kNonEmptyText) != 0) return !value.empty();
    if (row->kinds == 0 && row->keywords.empty()) return false;
    const LoweredText lowered(value);
    const std::string_view lower = lowered;
    if (!row->keywords.empty() && row->takesKeyword(valueIdOf(lower))) return true;
    return acceptsKind(row->kinds, lower);
}

bool isLength(std::string_view text) {
    if (text.empty()) return false;
    if (isBareZero(text)) return true;
    const auto first = static_cast<unsigned char>(text[0]);
    if (!isDigitByte(first) && first != '-' && first != '+' && first != '.') return false;
    size_t i = first == '-' || first == '+' ? 1 : 0;
    while (i < text.size() && (isDigitByte(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
    if (i == text.size()) return false;
    if (text[i] == '%') return true;
    // Only the two unit bytes count; what follows them is not looked at.
    return text.size() - i >= 2 && isLengthUnit(text.substr(i, 2));
}

bool isColor(std::string_view text) {
    text = trimTrailing(text);
    if (text.size() < 3) return false;
    if (text.substr(0, 3) == "rgb" || text.substr(0, 4) == "hsl(" || text.substr(0, 5) == "hsla(") return true;
    if (text[0] == '#') {
        if (text.size() != 4 && text.size() != 7 && text.size() != 5 && text.size() != 9) return false;
        for (const char c : text.substr(1)) {
            if (!isHexDigitByte(static_cast<unsigned char>(c))) return false;
        }
        return true;
    }
    return NamedColors::lookup(LoweredText(text)).has_value();
}

bool isBorderStyle(std::string_view text) {
    return accepted::kBorderStyleRange.holds(valueIdOf(LoweredText(text).view()));
}

bool isInteger(std::string_view text) {
    if (text.empty()) return false;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
        if (!isDigitByte(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

bool isNumber(std::string_view text) {
    if (text.empty()) return false;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) return false;
    bool sawPoint = false;
    for (; i < text.size(); ++i) {
        if (text[i] == '.') {
            if (sawPoint) return false;
            sawPoint = true;
        } else if (!isDigitByte(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace cssfilter::reader
