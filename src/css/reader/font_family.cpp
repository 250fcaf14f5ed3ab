// font-family: only the first family of the list is used.
#include <string_view>

#include "common/text.h"
#include "css/reader/reader_internal.h"

namespace cssfilter::reader {
namespace {

size_t skipSpaces(std::string_view text, size_t i) {
    while (i < text.size() && text[i] == ' ') ++i;
    return i;
}

}  // namespace

void expandFontFamily(DeclarationTarget list, std::string_view value, ReaderObserver* observer) {
    if (value.empty()) return;
    size_t i = skipSpaces(value, 0);
    if (i == value.size()) return;
    char terminator = ',';
    if (value[0] == '\'' || value[0] == '"') {
        terminator = value[0];
        ++i;
    }
    i = skipSpaces(value, i);
    const size_t end = value.find(terminator, i);
    const std::string_view family = trimTrailing(value.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
    if (!family.empty()) addDeclaration(list, prop::kFontFamily, family, observer);
}

}  // namespace cssfilter::reader
