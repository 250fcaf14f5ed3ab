/*
 * Adds the marker type and marker position of a list paragraph, or neither when the record has no
 * list type.
 */
#include "export/export_internal.h"

namespace cssfilter::exporting {

namespace {
namespace rec = hostformat::rec;

std::string_view listStyleTypeOf(uint16_t listType, uint8_t bullet) {
    switch (listType) {
        case rec::kListDecimal: return "decimal";
        case rec::kListLowerAlpha: return "lower-alpha";
        case rec::kListUpperAlpha: return "upper-alpha";
        case rec::kListUpperRoman: return "upper-roman";
        case rec::kListLowerRoman: return "lower-roman";
        // Any other list type falls through to the bullet character, where everything but circle
        // and square becomes a disc.
        default: break;
    }
    if (bullet == rec::kBulletCircle) return "circle";
    if (bullet == rec::kBulletSquare) return "square";
    return "disc";
}
}  // namespace

void appendListStyle(const ReducedRecord& record, RuleText& list) {
    const uint16_t listType = record.fixed.u16(rec::kListType);
    if (listType == rec::kListNone) return;
    appendDeclaration(list, prop::kListStyleType, listStyleTypeOf(listType, record.fixed.u8(rec::kBulletChar)));
    // A negative first-line indent makes a hanging paragraph, with the marker outside the text
    // block: -360 gives "outside", 0 gives "inside".
    appendDeclaration(list, prop::kListStylePosition,
                      record.fixed.i16(rec::kFirstLineIndent) < 0 ? "outside" : "inside");
}

}  // namespace cssfilter::exporting
