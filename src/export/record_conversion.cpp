#include <string>

#include "common/chars.h"
#include "export/export_internal.h"
#include "filter/channels.h"
#include "filter/errors.h"
#include "platform/platform.h"

namespace cssfilter::exporting {

namespace {
namespace rec = hostformat::rec;

constexpr std::string_view kRefusedSelectorChars = "#{}/@\\";
}  // namespace

size_t nameUnitCount(ByteView name) {
    const size_t units = name.size() / 2;
    for (size_t i = 0; i < units; ++i)
        if (name.u16(2 * i) == 0) return i;
    return units;
}

char16_t nameUnit(ByteView name, size_t index) { return static_cast<char16_t>(name.u16(2 * index)); }

std::string selectorTextOf(ByteView name) {
    const size_t units = nameUnitCount(name);
    std::string text;
    if (units > 0) {
        std::basic_string<WCHAR> wide(units, WCHAR{});
        for (size_t i = 0; i < units; ++i) wide[i] = static_cast<WCHAR>(nameUnit(name, i));
        const int wideUnits = static_cast<int>(units);  // nameSize is 16-bit, so this cannot wrap
        const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), wideUnits, nullptr, 0, nullptr, nullptr);
        if (bytes <= 0) fail(kErrUnusableInput);
        text.resize(static_cast<size_t>(bytes));
        if (WideCharToMultiByte(CP_ACP, 0, wide.data(), wideUnits, text.data(), bytes, nullptr, nullptr) != bytes)
            fail(kErrUnusableInput);
    }
    if (text.find_first_of(kRefusedSelectorChars) != std::string::npos) fail(kErrBadStyleName);
    for (char& c : text)
        if (c == ' ') c = '_';
    return text;
}

bool isBodyStyle(ByteView fixed, ByteView name) {
    static constexpr char kBody[] = "body";
    if (fixed.u16(rec::kNameSize) != 10 || name.size() < 8) return false;
    for (size_t i = 0; i < 4; ++i) {
        const char16_t unit = nameUnit(name, i);
        if (unit > 0x7F || lowerAscii(static_cast<unsigned char>(unit)) != kBody[i]) return false;
    }
    return true;
}

void appendDeclaration(DeclarationList& list, PropertyId id, std::string_view value) {
    if (auto declaration = styleFactory().newDeclaration(id, value)) list.push_back(std::move(declaration));
}

void convertStyleRecord(CssExporter& exporter, const ReducedRecord& record) {
    std::string selector = selectorTextOf(record.name);

    DeclarationList declarations;
    if (record.fixed.u16(rec::kStyleKind) == rec::kStyleParagraph) {
        appendParagraphAttributes(record, declarations);
        appendBorder(record, exporter.logPixelsX, declarations);
        appendListStyle(record, declarations);
    }
    appendCharacterAttributes(record, declarations);
    if (declarations.empty()) return;

    const StyleFactory& factory = styleFactory();
    SelectorList selectors = factory.newSelectorList();
    selectors.push_back(factory.newSimpleSelector(std::string_view(selector)));
    exporter.stylesheet.addRule(factory.newRule(&selectors, &declarations));
}

}  // namespace cssfilter::exporting
