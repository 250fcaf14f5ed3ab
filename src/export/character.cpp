/*
 * Turns the character attributes of a reduced style record into CSS declarations, added to the
 * rule currently open in the RuleText. For a character style, a flag bit decides whether an
 * attribute is looked at; a paragraph style has all of them looked at, whatever its bits. Several
 * values then have a test of their own for "unset", so an attribute that passes the flag test may
 * still print nothing.
 */
#include <array>

#include "export/export_internal.h"

namespace cssfilter::exporting {

namespace {
namespace rec = hostformat::rec;
}  // namespace

void appendCharacterAttributes(const ReducedRecord& record, RuleText& list) {
    const ByteView& fixed = record.fixed;
    const uint16_t kind = fixed.u16(rec::kStyleKind);
    const bool paragraph = kind == rec::kStyleParagraph;
    const uint32_t flags = fixed.u32(rec::kCharFlags);
    // With no declaration added here, endRule takes the whole rule back.
    if (flags == 0 && !paragraph) return;
    const auto considered = [&](uint32_t bit) { return paragraph || (flags & bit) != 0; };

    if (considered(rec::kCharFontName)) {
        std::array<char, rec::kFontNameSize> face{};
        fixed.copyTo(rec::kFontName, face.data(), face.size());
        const std::string_view field(face.data(), face.size());
        // Without a NUL in the field, find returns npos and substr takes the whole field, so a
        // name that fills it completely is kept.
        const std::string_view name = field.substr(0, field.find('\0'));
        if (!name.empty()) appendDeclaration(list, prop::kFontFamily, name);
    }
    if (considered(rec::kCharFontSize)) {
        const int16_t size = fixed.i16(rec::kFontSize);
        // The stored size is negated before formatting: -240 becomes 240 twips and prints "12pt".
        // The negation happens in int, so -32768 does not overflow.
        if (size != 0) appendDeclaration(list, prop::kFontSize, formatPoints(-size).append("pt").view());
    }
    if (considered(rec::kCharFontWeight)) {
        const int16_t weight = fixed.i16(rec::kFontWeight);
        if (weight != 0) appendDeclaration(list, prop::kFontWeight, weight == 700 ? "bold" : "normal");
    }
    if (considered(rec::kCharItalic))
        appendDeclaration(list, prop::kFontStyle, fixed.u8(rec::kItalicFlag) != 0 ? "italic" : "normal");

    ValueText decoration;
    if (considered(rec::kCharUnderline) && fixed.u8(rec::kUnderlineFlag) != 0) decoration.append("underline ");
    if (considered(rec::kCharStrikeout) && fixed.u8(rec::kStrikeoutFlag) != 0) decoration.append("line-through");
    // A character style that flags a line but has it switched off must say "none" to cancel one
    // set elsewhere; a paragraph style prints nothing in that case. With both lines on, the value
    // is "underline line-through".
    if (decoration.empty() && kind == rec::kStyleCharacter && (flags & (rec::kCharUnderline | rec::kCharStrikeout)) != 0)
        decoration.append("none");
    if (!decoration.empty()) appendDeclaration(list, prop::kTextDecoration, decoration.view());

    if (considered(rec::kCharTextColor)) {
        const uint32_t color = fixed.u32(rec::kTextColor);
        if (color != rec::kTextColorUnset) appendDeclaration(list, prop::kColor, formatColor(color).view());
    }
    if (considered(rec::kCharBackColor)) {
        const uint32_t color = fixed.u32(rec::kBackColor);
        // Two different stored values both count as no background, and neither may reach
        // formatColor, which would print it as a real color.
        if (color != rec::kBackColorUnset && color != rec::kBackColorUnsetHost)
            appendDeclaration(list, prop::kBackgroundColor, formatColor(color).view());
    }
}

}  // namespace cssfilter::exporting
