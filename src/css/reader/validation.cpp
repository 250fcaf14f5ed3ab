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

// Whether two bytes are a length unit; `foldCase` takes them in either case.
bool isLengthUnit(char first, char second, bool foldCase) {
    auto a = static_cast<unsigned char>(first);
    auto b = static_cast<unsigned char>(second);
    if (foldCase) {
        a = lowerAscii(a);
        b = lowerAscii(b);
    }
    constexpr auto pair = [](char x, char y) { return static_cast<unsigned>(x) | static_cast<unsigned>(y) << 8; };
    switch (a | static_cast<unsigned>(b) << 8) {
        case pair('c', 'm'): case pair('e', 'm'): case pair('i', 'n'): case pair('m', 'm'):
        case pair('p', 'c'): case pair('p', 't'): case pair('p', 'x'):
            return true;
        default:
            return false;
    }
}

// isLength, with the unit in either case when `foldCase`: the answer for the text's
// lower-case form, as only the unit's letters can differ there.
bool isLengthIn(std::string_view text, bool foldCase) {
    if (text.empty()) return false;
    if (isBareZero(text)) return true;
    const auto first = static_cast<unsigned char>(text[0]);
    if (!isDigitByte(first) && first != '-' && first != '+' && first != '.') return false;
    size_t i = first == '-' || first == '+' ? 1 : 0;
    while (i < text.size() && (isDigitByte(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
    if (i == text.size()) return false;
    if (text[i] == '%') return true;
    // Only the two unit bytes count; what follows them is not looked at.
    return text.size() - i >= 2 && isLengthUnit(text[i], text[i + 1], foldCase);
}

// isColor, with the function names in either case when `foldCase` (named colours and hex
// digits are taken in either case anyway).
bool isColorIn(std::string_view text, bool foldCase) {
    text = trimTrailing(text);
    if (text.size() < 3) return false;
    const auto at = [&](size_t i) {
        const auto c = static_cast<unsigned char>(text[i]);
        return foldCase ? lowerAscii(c) : c;
    };
    if (at(0) == 'r' && at(1) == 'g' && at(2) == 'b') return true;
    if (text.size() >= 4 && at(0) == 'h' && at(1) == 's' && at(2) == 'l' &&
        (at(3) == '(' || (text.size() >= 5 && at(3) == 'a' && at(4) == '('))) {
        return true;
    }
    if (text[0] == '#') {
        if (text.size() != 4 && text.size() != 7 && text.size() != 5 && text.size() != 9) return false;
        for (const char c : text.substr(1)) {
            if (!isHexDigitByte(static_cast<unsigned char>(c))) return false;
        }
        return true;
    }
    return NamedColors::lookup(LoweredText(text)).has_value();
}

// The kinds of value of a row other than the keywords and any text, each judged on the
// value's lower-case form without making it: only letters differ there, and only the units
// and colour names look at letters.
bool acceptsKind(accepted::Kinds kinds, std::string_view value) {
    if ((kinds & accepted::kLength) != 0 && isLengthIn(value, true)) return true;
    if ((kinds & accepted::kColour) != 0 && isColorIn(value, true)) return true;
    if ((kinds & accepted::kNumber) != 0 && isNumber(value)) return true;
    if ((kinds & accepted::kInteger) != 0 && isInteger(value)) return true;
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
    // Only line-height is rewritten: the call is spared for every other property.
    const std::string_view trimmed =
        id == prop::kLineHeight ? modernValue(id, trimTrailing(value), rewritten) : trimTrailing(value);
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
    // These take any value as it is; the rest judge it in either case.
    if ((row->kinds & accepted::kAnyText) != 0) return true;
    if ((row->kinds & accepted::kNonEmptyText) != 0) return !value.empty();
    if (row->kinds == 0 && row->keywords.empty()) return false;
    if (!row->keywords.empty() && row->takesKeyword(valueIdOfAnyCase(value))) return true;
    return acceptsKind(row->kinds, value);
}

bool isLength(std::string_view text) { return isLengthIn(text, false); }

bool isColor(std::string_view text) { return isColorIn(text, false); }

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
