/*
 * Works out the four margins of the open record and writes each usable one twice, as a 32-bit item
 * and as a 16-bit paragraph field. It walks the declarations in document order instead of asking
 * for merged values, because margin and the single sides override one another by position. Texts
 * are gathered first, then converted to twips, then written.
 */
#include <array>
#include <optional>
#include <string_view>

#include "hostformat/style_records.h"
#include "import/import_internal.h"
#include "import/import_observer.h"
#include "import/record_writer.h"

namespace cssfilter::importing {

namespace rec = hostformat::rec;

namespace {

struct MarginSide {
    PropertyId property;
    uint32_t itemType;
    size_t field;
    uint32_t presence;
};

// Left, top, right, bottom: the order of the items and of the sides.
constexpr std::array<MarginSide, 4> kSides = {{
    {prop::kMarginLeft, hostformat::kItemMarginLeft, rec::kLeftIndent, rec::kParaLeftIndent},
    {prop::kMarginTop, hostformat::kItemMarginTop, rec::kSpaceBefore, rec::kParaSpaceBefore},
    {prop::kMarginRight, hostformat::kItemMarginRight, rec::kRightIndent, rec::kParaRightIndent},
    {prop::kMarginBottom, hostformat::kItemMarginBottom, rec::kSpaceAfter, rec::kParaSpaceAfter},
}};

constexpr PropertySet kMarginProperties = {prop::kMargin, prop::kMarginLeft, prop::kMarginTop, prop::kMarginRight,
                                           prop::kMarginBottom};

// Both markers are negative so that neither can be taken for an index into kSides, 0 to 3.
constexpr int8_t kNoSide = -1;
constexpr int8_t kEverySide = -2;

// The side in kSides each property sets, kEverySide for margin, kNoSide for the rest: every
// declaration of a record is looked up, so by index rather than by a walk of the sides.
constexpr std::array<int8_t, kPropertyCount> kMarginSides = [] {
    std::array<int8_t, kPropertyCount> sides{};
    // A zeroed table would map every other property to side 0, the left margin.
    for (int8_t& side : sides) side = kNoSide;
    for (size_t side = 0; side < kSides.size(); ++side)
        sides[static_cast<size_t>(kSides[side].property)] = static_cast<int8_t>(side);
    sides[static_cast<size_t>(prop::kMargin)] = kEverySide;
    return sides;
}();

int8_t marginSideOf(PropertyId id) {
    // The range check keeps an id outside the known properties from indexing past the table.
    return id < 0 || id >= kPropertyCount ? kNoSide : kMarginSides[static_cast<size_t>(id)];
}

}  // namespace

void mapMargins(ImportState& state) {
    // Tested first because recordDeclarations may have to fetch the list, which most records never
    // need.
    if (!mayDeclareAny(state, kMarginProperties)) return;
    const std::vector<const Declaration*>& declarations = recordDeclarations(state);
    if (declarations.empty()) return;

    // The last declaration for a side decides it, usable or not.
    std::array<std::optional<std::string_view>, 4> texts;
    for (const Declaration* declaration : declarations) {
        if (declaration == nullptr) continue;
        const PropertyId id = declaration->propertyId();
        const int8_t side = marginSideOf(id);
        if (side == kNoSide) continue;
        if (side == kEverySide) {
            // The whole text goes to all four sides and replaces what earlier declarations set.
            // With margin: 10pt and then margin-left: 5pt, left ends at 100 twips and the others
            // at 200; in the reverse order all four are 200.
            texts.fill(declaration->value());
            continue;
        }
        texts[static_cast<size_t>(side)] = declaration->value();
        if (state.observer) state.observer->propertyRead(id);
    }

    std::array<std::optional<int32_t>, 4> twips;
    for (size_t side = 0; side < kSides.size(); ++side) {
        if (!texts[side]) continue;
        const Measure length = parsedMeasure(state, *texts[side]);
        // A relative unit or a keyword leaves the side empty, so it gets neither item nor field,
        // even if an earlier declaration had a usable length.
        if (isAbsoluteUnit(length.unit)) twips[side] = toTwips(length.value, length.unit);
    }

    const RecordWriter record(state);
    for (size_t side = 0; side < kSides.size(); ++side)
        if (twips[side]) record.appendI32Item(kSides[side].itemType, hostformat::kAttrUnitTwips, *twips[side]);
    for (size_t side = 0; side < kSides.size(); ++side) {
        if (!twips[side]) continue;
        // 2000pt is 40000 twips: the item above carries that in full, while the field stops at
        // 32767.
        record.putI16(kSides[side].field, saturateToI16(*twips[side]));
        record.addParaPresence(kSides[side].presence);
    }
}

}  // namespace cssfilter::importing
