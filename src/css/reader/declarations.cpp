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

// The declaration as the reader cut it, at the offset of its first byte that is not a space.
void reportDeclaration(ReaderObserver& observer, std::string_view chunk, size_t start, const std::string& name,
                       const std::string& value, const std::vector<size_t>* offsets) {
    if (name.empty()) return;
    size_t first = start;
    while (first < chunk.size() && chunk[first] == ' ') ++first;
    const size_t offset = offsets != nullptr && first < offsets->size() ? (*offsets)[first] : first;
    observer.declarationRead(name, value, offset);
    if (value.empty()) observer.declarationDropped(ReaderDrop::NoValue, propertyIdOf(name), name);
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

std::optional<DeclarationList> parseDeclarationBlock(std::string_view chunk, ReaderObserver* observer,
                                                     const std::vector<size_t>* offsets) {
    if (chunk.empty()) return std::nullopt;
    DeclarationList list;
    std::string name;
    std::string value;
    size_t start = 0;
    while (start < chunk.size()) {
        size_t end = chunk.find(';', start);
        if (end == std::string_view::npos) end = chunk.size();
        cutDeclaration(chunk.substr(start, end - start), name, value);
        if (observer) reportDeclaration(*observer, chunk, start, name, value, offsets);
        if (!name.empty() && !value.empty()) dispatchDeclaration(list, name, value, observer);
        start = end + 1;
    }
    return list;
}

void dispatchDeclaration(DeclarationList& list, std::string_view name, std::string_view value,
                         ReaderObserver* observer) {
    const PropertyId id = propertyIdOf(name);
    switch (id) {
        case kUnknownProperty:
            if (observer) observer->declarationDropped(ReaderDrop::UnknownProperty, id, name);
            return;
        case prop::kBackground: expandBackground(list, value, observer); return;
        case prop::kBorder: expandBorder(list, value, observer); return;
        case prop::kBorderTop: expandBorderSide(list, value, "top", observer); return;
        case prop::kBorderRight: expandBorderSide(list, value, "right", observer); return;
        case prop::kBorderBottom: expandBorderSide(list, value, "bottom", observer); return;
        case prop::kBorderLeft: expandBorderSide(list, value, "left", observer); return;
        case prop::kBorderColor: expandBoxShorthand(list, value, kBorderColorSides, observer); return;
        case prop::kBorderStyle: expandBoxShorthand(list, value, kBorderStyleSides, observer); return;
        case prop::kBorderWidth: expandBoxShorthand(list, value, kBorderWidthSides, observer); return;
        case prop::kMargin: expandBoxShorthand(list, value, kMarginSides, observer); return;
        case prop::kPadding: expandBoxShorthand(list, value, kPaddingSides, observer); return;
        case prop::kFont: expandFont(list, value, observer); return;
        case prop::kFontFamily: expandFontFamily(list, value, observer); return;
        case prop::kListStyle: expandListStyle(list, value, observer); return;
        case prop::kTextDecoration: expandTextDecoration(list, value, observer); return;
        default: addDeclaration(list, id, value, observer); return;
    }
}

}  // namespace cssfilter::reader
