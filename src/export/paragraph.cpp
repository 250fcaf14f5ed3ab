/*
 * Writes the paragraph-level declarations of a style, from alignment and page breaks to margins
 * and line height. The alignment is added unconditionally, so a paragraph rule is never empty and
 * endRule does not take it back. Lengths are stored in twips, twenty to the point, and printed in
 * points.
 */
#include "export/export_internal.h"

namespace cssfilter::exporting {

namespace {
namespace rec = hostformat::rec;

std::string_view alignmentOf(uint16_t flags) {
    switch (flags & rec::kAlignMask) {
        case rec::kAlignRight: return "right";
        case rec::kAlignCenter: return "center";
        case rec::kAlignJustify: return "justify";
        default: return "left";
    }
}

// append returns a reference to the temporary, which is copied into the result before the
// temporary is destroyed.
ValueText pointsText(int32_t twips) { return formatPoints(twips).append("pt"); }
}  // namespace

void appendParagraphAttributes(const ReducedRecord& record, RuleText& list) {
    const ByteView& fixed = record.fixed;
    const uint16_t flags = fixed.u16(rec::kParaFlags);

    appendDeclaration(list, prop::kTextAlign, alignmentOf(flags));
    if (flags & rec::kKeepTogether) appendDeclaration(list, prop::kPageBreakInside, "avoid");
    if (flags & rec::kKeepWithNext) appendDeclaration(list, prop::kPageBreakAfter, "avoid");
    if (flags & rec::kPageBreakBefore) appendDeclaration(list, prop::kPageBreakBefore, "always");
    static constexpr struct {
        uint16_t flag;
        std::string_view lines;
    } kWidowControl[] = {{rec::kWidow2, "2"}, {rec::kWidow3, "3"}, {rec::kWidow4, "4"}};
    // If more than one of these tests passes, the later pair takes effect, as CSS lets the last
    // declaration of a property win.
    for (const auto& widow : kWidowControl) {
        if (!(flags & widow.flag)) continue;
        appendDeclaration(list, prop::kWidows, widow.lines);
        appendDeclaration(list, prop::kOrphans, widow.lines);
    }

    // The body style gets neither a margin nor a text indent.
    if (!isBodyStyle(fixed, record.name)) {
        // The order is that of the CSS shorthand: top, right, bottom, left. Space before 240,
        // right indent 0, space after 120 and left indent 720 give "12pt 0pt 6pt 36pt".
        ValueText margin = pointsText(fixed.i16(rec::kSpaceBefore));
        margin.append(" ").append(pointsText(fixed.i16(rec::kRightIndent)));
        margin.append(" ").append(pointsText(fixed.i16(rec::kSpaceAfter)));
        margin.append(" ").append(pointsText(fixed.i16(rec::kLeftIndent)));
        appendDeclaration(list, prop::kMargin, margin.view());
        // For a list paragraph the first-line indent is not printed as a length; appendListStyle
        // uses its sign to choose the marker position.
        if (fixed.u16(rec::kListType) == rec::kListNone)
            appendDeclaration(list, prop::kTextIndent, pointsText(fixed.i16(rec::kFirstLineIndent)).view());
    }

    const uint16_t spacing = fixed.u16(rec::kLineSpacing);
    if (spacing != 0) {
        // With the exact flag, the low 15 bits are twips, so 280 there gives "14pt". Without it
        // the whole number is a percentage, so 120 gives "120%".
        const ValueText height = (spacing & rec::kLineSpacingExact)
                                     ? pointsText(spacing & 0x7FFF)
                                     : formatInteger(spacing).append("%");
        appendDeclaration(list, prop::kLineHeight, height.view());
    }
}

}  // namespace cssfilter::exporting
