// A block chunk into declarations: cut at ";", filter the bytes of names and values,
// and hand each declaration to the handler of its property.
#include <string>
#include <string_view>

#include "common/chars.h"
#include "common/text.h"
#include "css/reader/reader_internal.h"

namespace cssfilter::reader {
namespace {

bool isNameByte(unsigned char c) { return isAlnumByte(c) || c == '-' || c == '*'; }

// Bytes from 0x80 up are letters of the system code page.
bool isValueByte(unsigned char c) {
    if (isAlnumByte(c) || c >= 0x80) return true;
    switch (c) {
        case '#': case '.': case '-': case '(': case ')': case ',':
        case '"': case '\'': case '%': case '/':
            return true;
        default:
            return false;
    }
}

// One declaration's text (between semicolons) into its filtered name and value.
void cutDeclaration(std::string_view text, std::string& name, std::string& value) {
    name.clear();
    value.clear();
    const size_t colon = text.find(':');
    for (const char ch : text.substr(0, colon)) {
        if (isNameByte(static_cast<unsigned char>(ch))) name.push_back(ch);
    }
    if (colon == std::string_view::npos) return;
    for (const char ch : stripImportant(text.substr(colon + 1))) {
        const auto c = static_cast<unsigned char>(ch);
        if (isValueByte(c)) {
            value.push_back(ch);
        } else if (isSpaceByte(c) && !value.empty()) {
            value.push_back(' ');
        }
    }
}

}  // namespace

std::string_view stripImportant(std::string_view rawValue) {
    constexpr std::string_view kWord = "important";
    std::string_view rest = trimTrailing(rawValue);
    if (rest.size() < kWord.size() || !equalsIgnoreAsciiCase(rest.substr(rest.size() - kWord.size()), kWord)) {
        return rawValue;
    }
    rest = trimTrailing(rest.substr(0, rest.size() - kWord.size()));
    if (rest.empty() || rest.back() != '!') return rawValue;
    return rest.substr(0, rest.size() - 1);
}

std::optional<DeclarationList> parseDeclarationBlock(std::string_view chunk) {
    if (chunk.empty()) return std::nullopt;
    DeclarationList list;
    std::string name;
    std::string value;
    size_t start = 0;
    while (start < chunk.size()) {
        size_t end = chunk.find(';', start);
        if (end == std::string_view::npos) end = chunk.size();
        cutDeclaration(chunk.substr(start, end - start), name, value);
        if (!name.empty() && !value.empty()) dispatchDeclaration(list, name, value);
        start = end + 1;
    }
    return list;
}

void dispatchDeclaration(DeclarationList& list, std::string_view name, std::string_view value) {
    const PropertyId id = propertyIdOf(name);
    switch (id) {
        case kUnknownProperty: return;
        case prop::kBackground: expandBackground(list, value); return;
        case prop::kBorder: expandBorder(list, value); return;
        case prop::kBorderTop: expandBorderSide(list, value, "top"); return;
        case prop::kBorderRight: expandBorderSide(list, value, "right"); return;
        case prop::kBorderBottom: expandBorderSide(list, value, "bottom"); return;
        case prop::kBorderLeft: expandBorderSide(list, value, "left"); return;
        case prop::kBorderColor: expandBoxShorthand(list, value, kBorderColorSides); return;
        case prop::kBorderStyle: expandBoxShorthand(list, value, kBorderStyleSides); return;
        case prop::kBorderWidth: expandBoxShorthand(list, value, kBorderWidthSides); return;
        case prop::kMargin: expandBoxShorthand(list, value, kMarginSides); return;
        case prop::kPadding: expandBoxShorthand(list, value, kPaddingSides); return;
        case prop::kFont: expandFont(list, value); return;
        case prop::kFontFamily: expandFontFamily(list, value); return;
        case prop::kListStyle: expandListStyle(list, value); return;
        case prop::kTextDecoration: expandTextDecoration(list, value); return;
        default: addDeclaration(list, id, value); return;
    }
}

}  // namespace cssfilter::reader
