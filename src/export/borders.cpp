/*
 * Turns a record's border flags, width and distance into CSS declarations. appendBorder writes
 * nothing when no side is set; otherwise sidesText spreads the width and the padding over the same
 * sides, in the shortest shorthand that can tell them apart.
 */
#include "export/export_internal.h"

namespace cssfilter::exporting {

namespace {
namespace rec = hostformat::rec;

constexpr uint16_t kSides = rec::kBorderLeft | rec::kBorderRight | rec::kBorderTop | rec::kBorderBottom;

// The width or padding text for the sides in `sides`, each set side `amount` `unit`, others 0.
ValueText sidesText(uint16_t sides, const ValueText& amount, std::string_view unit) {
    ValueText text;
    const auto side = [&](uint16_t bits) {
        text.append((sides & bits) ? amount.view() : "0").append(unit);
    };
    const uint16_t horizontal = rec::kBorderLeft | rec::kBorderRight;
    if (sides == kSides) {
        side(kSides);
    } else if (sides == (rec::kBorderTop | rec::kBorderBottom)) {
        side(rec::kBorderTop);
        text.append(" 0").append(unit);
    } else if (sides == horizontal) {
        text.append("0").append(unit).append(" ");
        side(horizontal);
    } else if ((sides & horizontal) == rec::kBorderLeft || (sides & horizontal) == rec::kBorderRight) {
        // Left and right differ, so all four values are needed, clockwise from the top: left and
        // top at 1px give "1px 0px 0px 1px".
        side(rec::kBorderTop);
        text.append(" ");
        side(rec::kBorderRight);
        text.append(" ");
        side(rec::kBorderBottom);
        text.append(" ");
        side(rec::kBorderLeft);
    } else {
        // Left and right are both set or both clear here, so one middle value serves them: top
        // alone at 1px gives "1px 0px 0px".
        side(rec::kBorderTop);
        text.append(" ");
        side(horizontal);
        text.append(" ");
        side(rec::kBorderBottom);
    }
    return text;
}
}  // namespace

void appendBorder(const ReducedRecord& record, int dotsPerInch, RuleText& list) {
    const uint16_t flags = record.fixed.u16(rec::kBorderFlags);
    // Masked because sidesText compares for equality: the double bit left in would keep four set
    // sides from matching kSides.
    const uint16_t sides = flags & kSides;
    if (sides == 0) return;

    const ValueText width = formatInteger(twipsToPixels(record.fixed.u16(rec::kBorderWidth), dotsPerInch));
    const ValueText padding = formatPoints(record.fixed.u16(rec::kBorderDistance));
    appendDeclaration(list, prop::kBorderColor, "black");
    appendDeclaration(list, prop::kBorderStyle, (flags & rec::kBorderDouble) ? "double" : "solid");
    appendDeclaration(list, prop::kBorderWidth, sidesText(sides, width, "px").view());
    appendDeclaration(list, prop::kPadding, sidesText(sides, padding, "pt").view());
}

}  // namespace cssfilter::exporting
