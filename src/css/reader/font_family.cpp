// font-family: the first family of the list that can name an installed face is used.
#include <string_view>

#include "common/text.h"
#include "css/reader/reader_internal.h"

namespace cssfilter::reader {
namespace {

size_t skipSpaces(std::string_view text, size_t i) {
    while (i < text.size() && text[i] == ' ') ++i;
    return i;
}

// Generic names of today's sheets that no machine has a face of; the generic families of
// old (serif, monospace, ...) are not among them: the import gives them a stand-in.
constexpr std::string_view kFacelessFamilies[] = {
    "system-ui", "-apple-system", "blinkmacsystemfont", "ui-sans-serif", "ui-serif",
    "ui-monospace", "ui-rounded", "emoji", "math", "fangsong",
};

// The family that starts at `from` and where the text after it begins (npos at the end).
// A quote only opens a family at the very start of the value when `quoteAnywhere` is false,
// as the first family has always been read.
std::string_view familyAt(std::string_view value, size_t from, bool quoteAnywhere, size_t& next) {
    next = std::string_view::npos;
    size_t i = skipSpaces(value, from);
    if (i == value.size()) return {};
    char terminator = ',';
    const size_t quoteAt = quoteAnywhere ? i : 0;
    if (value[quoteAt] == '\'' || value[quoteAt] == '"') {
        terminator = value[quoteAt];
        ++i;
    }
    i = skipSpaces(value, i);
    const size_t end = value.find(terminator, i);
    if (end != std::string_view::npos) {
        next = terminator == ',' ? end + 1 : value.find(',', end);
        if (next != std::string_view::npos && terminator != ',') ++next;
    }
    return trimTrailing(value.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
}

}  // namespace

bool isFacelessFamily(std::string_view family) {
    if (family.find('(') != std::string_view::npos) return true;
    for (const std::string_view name : kFacelessFamilies)
        if (equalsIgnoreAsciiCase(family, name)) return true;
    return false;
}

bool leadsWithFacelessFamily(std::string_view value) {
    size_t next = 0;
    return isFacelessFamily(familyAt(value, 0, false, next));
}

void expandFontFamily(DeclarationTarget list, std::string_view value, ReaderObserver* observer) {
    if (value.empty()) return;
    size_t next = 0;
    std::string_view family = familyAt(value, 0, false, next);
    while (!family.empty() && isFacelessFamily(family) && next != std::string_view::npos)
        family = familyAt(value, next, true, next);
    if (!family.empty() && !isFacelessFamily(family)) addDeclaration(list, prop::kFontFamily, family, observer);
}

}  // namespace cssfilter::reader
