/*
 * Turns a style's UTF-16 name into selector text and converts one record into at most one rule.
 * The selector text is made beforehand by appendSelectorText and handed to convertStyleRecord,
 * which opens the rule, lets the attribute groups add to it and closes it. The order of the group
 * calls is the order of the declarations in the output.
 */
#include <string>
#include <string_view>

#include "common/chars.h"
#include "common/text.h"
#include "export/export_internal.h"
#include "channel/channels.h"
#include "channel/errors.h"
#include "platform/platform.h"

namespace cssfilter::exporting {

namespace {
namespace rec = hostformat::rec;

constexpr std::string_view kRefusedSelectorChars = "#{}/@\\";
}  // namespace

size_t nameUnitCount(ByteView name) {
    // Halving drops an odd last byte, so no read goes past the name.
    const size_t units = name.size() / 2;
    for (size_t i = 0; i < units; ++i)
        if (name.u16(2 * i) == 0) return i;
    return units;
}

char16_t nameUnit(ByteView name, size_t index) { return static_cast<char16_t>(name.u16(2 * index)); }

void appendSelectorText(ByteView name, std::basic_string<WCHAR>& wide, std::string& out) {
    // `out` already holds the selectors of earlier names; the check and the replacement below must
    // touch only what is added from here on.
    const size_t start = out.size();
    // The units up to the NUL, read once.
    wide.resize(name.size() / 2);
    size_t units = 0;
    for (; units < wide.size(); ++units) {
        const uint16_t unit = name.u16(2 * units);
        if (unit == 0) break;
        wide[units] = static_cast<WCHAR>(unit);
    }
    // WideCharToMultiByte treats a length of zero as an error, so an empty name skips the
    // conversion and adds nothing.
    if (units > 0) {
        const int wideUnits = static_cast<int>(units);  // nameSize is 16-bit, so this cannot wrap
        // This first call only measures. The length is passed explicitly, so no terminating NUL is
        // counted or written.
        const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), wideUnits, nullptr, 0, nullptr, nullptr);
        if (bytes <= 0) fail(kErrUnusableInput);
        out.resize(start + static_cast<size_t>(bytes));
        if (WideCharToMultiByte(CP_ACP, 0, wide.data(), wideUnits, out.data() + start, bytes, nullptr, nullptr) != bytes)
            fail(kErrUnusableInput);
    }
    const std::string_view text = std::string_view(out).substr(start);
    // The search runs on the converted bytes, because the code page may map some other character
    // onto one of the refused ones.
    if (text.find_first_of(kRefusedSelectorChars) != std::string_view::npos) fail(kErrBadStyleName);
    // "Heading 1" becomes "Heading_1"; a space left in would split the selector in two.
    for (size_t i = start; i < out.size(); ++i)
        if (out[i] == ' ') out[i] = '_';
}

bool isBodyStyle(ByteView fixed, ByteView name) {
    static constexpr char kBody[] = "body";
    // Ten bytes are four letters and the two-byte NUL. The second test keeps the four reads below
    // inside the view.
    if (fixed.u16(rec::kNameSize) != 10 || name.size() < 8) return false;
    for (size_t i = 0; i < 4; ++i) {
        const char16_t unit = nameUnit(name, i);
        // The range test must come before the cast, which keeps only the low byte: U+0162 would
        // otherwise pass as 'b' (0x62).
        if (unit > 0x7F || lowerAscii(static_cast<unsigned char>(unit)) != kBody[i]) return false;
    }
    return true;
}

namespace {

// The groups in their order, the paragraph ones only for a paragraph style.
void appendAttributes(const CssExporter& exporter, const ReducedRecord& record, RuleText& rules) {
    // The border group also needs the exporter's horizontal resolution, passed as dots per inch.
    if (record.fixed.u16(rec::kStyleKind) == rec::kStyleParagraph) {
        appendParagraphAttributes(record, rules);
        appendBorder(record, exporter.logPixelsX, rules);
        appendListStyle(record, rules);
    }
    appendCharacterAttributes(record, rules);
}

}  // namespace

void convertStyleRecord(CssExporter& exporter, const ReducedRecord& record, std::string_view selectorText,
                        RuleText& rules) {
    rules.beginRule(selectorText);
    appendAttributes(exporter, record, rules);
    rules.endRule();
}

}  // namespace cssfilter::exporting
