/*
 * Builds a table part's TableFormat block in a zeroed local buffer and appends it to the open
 * record, directly behind the element-kind head mapStyle has just written. Borders, background,
 * vertical alignment and padding fill their fields and add bits to one flags word, which is stored
 * once they are all done. Margins, box items and the float item are mapped after the append, so
 * nothing they add can come between the head and its block.
 */
#include <array>

#include "common/bytes.h"
#include "hostformat/style_records.h"
#include "import/import_internal.h"
#include "import/import_observer.h"
#include "import/record_writer.h"

namespace cssfilter::importing {

namespace table = hostformat::table;

namespace {

// The four tables below share one index: the side, in the order left, top, right, bottom. That
// order has to match the kSide constants.
constexpr std::array<size_t, 4> kBorderWidthFields = {table::kBorderLeftWidth, table::kBorderTopWidth,
                                                      table::kBorderRightWidth, table::kBorderBottomWidth};
constexpr std::array<size_t, 4> kBorderColorFields = {table::kBorderLeftColor, table::kBorderTopColor,
                                                      table::kBorderRightColor, table::kBorderBottomColor};
constexpr std::array<size_t, 4> kPaddingFields = {table::kPaddingLeft, table::kPaddingTop, table::kPaddingRight,
                                                  table::kPaddingBottom};
constexpr std::array<uint32_t, 4> kPaddingFlags = {table::kFlagPaddingLeft, table::kFlagPaddingTop,
                                                   table::kFlagPaddingRight, table::kFlagPaddingBottom};

struct PaddingProperty {
    PropertyId id;
    int side;  // -1: all four
};

constexpr std::array<PaddingProperty, 5> kPaddingProperties = {{
    {prop::kPadding, -1},
    {prop::kPaddingLeft, kSideLeft},
    {prop::kPaddingTop, kSideTop},
    {prop::kPaddingRight, kSideRight},
    {prop::kPaddingBottom, kSideBottom},
}};

constexpr PropertySet kPaddingSet = [] {
    PropertySet set;
    for (const PaddingProperty& property : kPaddingProperties) set.add(property.id);
    return set;
}();

// The row of each property in kPaddingProperties, -1 for none: every declaration of a table
// part is looked up, so by index rather than by a walk of the table.
constexpr std::array<int8_t, kPropertyCount> kPaddingRows = [] {
    std::array<int8_t, kPropertyCount> rows{};
    // Row 0 is a real row, that of kPadding, so a zeroed table could not mark the properties that
    // have none.
    for (int8_t& row : rows) row = -1;
    for (size_t i = 0; i < kPaddingProperties.size(); ++i)
        rows[static_cast<size_t>(kPaddingProperties[i].id)] = static_cast<int8_t>(i);
    return rows;
}();

const PaddingProperty* paddingProperty(PropertyId id) {
    // Checked before the cast, which would turn a negative id into a huge index.
    if (id < 0 || id >= kPropertyCount) return nullptr;
    const int8_t row = kPaddingRows[static_cast<size_t>(id)];
    return row < 0 ? nullptr : &kPaddingProperties[static_cast<size_t>(row)];
}

// The declared sides' widths and colours; a side whose width was never given, or is
// negative, keeps its default instead of taking the width's low 16 bits.
uint32_t writeBorders(const ImportState& state, const ByteSpan& format) {
    const BorderResult borders = resolveBorders(state);
    // Without a reported border the block keeps its zeroed widths and colours, and no border flag
    // is set.
    if (!borders.reported) return 0;
    uint32_t flags = 0;
    for (int side = kSideLeft; side <= kSideBottom; ++side) {
        const uint32_t sideBit = kTableBorderWidthFlags[side];
        // The width flag of a side doubles as its bit in declaredSides.
        if ((borders.declaredSides & sideBit) == 0) continue;
        if (borders.widths[side] >= 0) {
            format.putU16(kBorderWidthFields[side], saturateToU16(borders.widths[side]));
            flags |= sideBit;
        }
        // Independent of the width: a declared side with width -1 and a colour gets just the
        // colour and its flag.
        if ((borders.colorFlags & kTableBorderColorFlags[side]) != 0) {
            format.putU32(kBorderColorFields[side], borders.colors[side]);
            flags |= kTableBorderColorFlags[side];
        }
    }
    return flags;
}

}  // namespace

// Walks the declarations in list order, since the shorthand and the single sides overwrite each
// other. Padding 4pt followed by padding-left 2pt ends with 40 twips on the left and 80 elsewhere;
// the other way round, all four sides end at 80. A negative entry means unset to mapTableFormat.
Paddings mapPadding(const ImportState& state) {
    Paddings paddings;
    if (!mayDeclareAny(state, kPaddingSet)) return paddings;
    for (const Declaration* declaration : recordDeclarations(state)) {
        // An empty value is passed over, so unlike an unusable one it leaves an earlier padding
        // standing.
        if (declaration == nullptr || declaration->value().empty()) continue;
        const PaddingProperty* property = paddingProperty(declaration->propertyId());
        if (property == nullptr) continue;
        // This walk does not go through mergedValue, which would report the read, so the observer
        // is told here.
        if (state.observer) state.observer->propertyRead(property->id);
        const Measure length = parsedMeasure(state, declaration->value());
        // A later unusable value clears an earlier usable one.
        const int32_t twips = isAbsoluteUnit(length.unit) ? toTwips(length.value, length.unit) : -1;
        if (property->side < 0) paddings.sides.fill(twips);
        else paddings.sides[property->side] = twips;
    }
    return paddings;
}

void mapTableFormat(ImportState& state) {
    std::array<uint8_t, table::kSize> bytes{};
    const ByteSpan format(bytes.data(), bytes.size());
    // These defaults set no flag, so a reader can tell a declared value from an equal default.
    format.putU16(table::kPaddingLeft, table::kDefaultPaddingLeftRight);
    format.putU16(table::kPaddingRight, table::kDefaultPaddingLeftRight);
    format.putU32(table::kBackColor, hostformat::rec::kBackColorUnset);

    uint32_t flags = writeBorders(state, format);

    if (const std::string_view text = declaredText(state, prop::kBackgroundColor); !text.empty()) {
        // A colour that does not parse leaves the unset marker in the field and the flag clear.
        if (const HostColor color = parsedColor(state, text); color != kNoColor) {
            format.putU32(table::kBackColor, color);
            flags |= table::kFlagBackColor;
        }
    }

    // Top is 0, the same as the zeroed byte, so the flag alone tells a declared top from no
    // alignment. Other keywords write neither.
    uint8_t alignment = 0;
    bool aligned = true;
    switch (declaredKeyword(state, prop::kVerticalAlign)) {
    case val::kTop: alignment = 0; break;
    case val::kMiddle: alignment = 1; break;
    case val::kBottom: alignment = 2; break;
    default: aligned = false; break;
    }
    if (aligned) {
        format.putU8(table::kVerticalAlign, alignment);
        flags |= table::kFlagVerticalAlign;
    }

    const Paddings paddings = mapPadding(state);
    for (size_t side = 0; side < paddings.sides.size(); ++side) {
        // Zero is a usable padding and must pass; a negative entry keeps the default, which is 0
        // for top and bottom.
        if (paddings.sides[side] < 0) continue;
        format.putU16(kPaddingFields[side], saturateToU16(paddings.sides[side]));
        flags |= kPaddingFlags[side];
    }

    format.putU32(table::kTableFlags, flags);
    // Appended in full even when no flag is set, because the head already announces the size of a
    // table part.
    RecordWriter(state).appendBytes(bytes.data(), bytes.size());

    mapMargins(state);
    mapBoxItems(state);
    mapFloatItem(state);
}

}  // namespace cssfilter::importing
