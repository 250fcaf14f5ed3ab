/*
 * Turns a record's declared box size, position and offsets into attribute items written through
 * RecordWriter. Each length is reduced to a unit code and an integer, and a value without such a
 * form writes no item. mapBoxItems drives the helpers and fixes the item order: width, height,
 * position, then top, right, bottom and left.
 */
#include <optional>
#include <string_view>

#include "hostformat/style_records.h"
#include "import/import_internal.h"
#include "import/record_writer.h"

namespace cssfilter::importing {

namespace {

struct LengthPayload {
    uint32_t unit;
    int32_t payload;
};

// 1.5em becomes 150 in hundredths of an em, while 12.5% loses its fraction and becomes 12. Units
// outside these three groups give nullopt.
std::optional<LengthPayload> lengthPayload(const ImportState& state, std::string_view text) {
    const Measure length = parsedMeasure(state, text);
    if (isAbsoluteUnit(length.unit)) return LengthPayload{hostformat::kAttrUnitTwips, toTwips(length.value, length.unit)};
    if (length.unit == kUnitEm) return LengthPayload{hostformat::kAttrUnitEm100, truncateToInt32(length.value * 100.0)};
    if (length.unit == kUnitPercent) return LengthPayload{hostformat::kAttrUnitPercent, truncateToInt32(length.value)};
    return std::nullopt;
}

void appendLengthItem(ImportState& state, PropertyId id, uint32_t itemType) {
    const std::string_view text = declaredText(state, id);
    if (text.empty()) return;
    if (id == prop::kHeight && text == "auto") return;
    const std::optional<LengthPayload> length = lengthPayload(state, text);
    // Negative lengths write no item, and this holds for the four offsets as well as for width and
    // height.
    if (!length || length->payload < 0) return;
    RecordWriter(state).appendI32Item(itemType, length->unit, length->payload);
}

void appendPositionItem(ImportState& state) {
    if (declaredText(state, prop::kPosition).empty()) return;
    uint32_t code = 0;
    switch (declaredKeyword(state, prop::kPosition)) {
    case val::kStatic: code = hostformat::kAttrPositionStatic; break;
    case val::kRelative: code = hostformat::kAttrPositionRelative; break;
    case val::kAbsolute: code = hostformat::kAttrPositionAbsolute; break;
    case val::kFixed: code = hostformat::kAttrPositionFixed; break;
    // An unrecognised keyword writes no item, rather than one with code 0.
    default: return;
    }
    RecordWriter(state).appendPlainItem(hostformat::kItemPosition, code);
}

// Must name each property mapBoxItems reads: a record declaring only a property left out here
// could be dropped by the early return.
constexpr PropertySet kBoxProperties = {prop::kWidth, prop::kHeight, prop::kPosition, prop::kTop,
                                        prop::kRight, prop::kBottom, prop::kLeft};

}  // namespace

void mapBoxItems(ImportState& state) {
    if (!mayDeclareAny(state, kBoxProperties)) return;
    appendLengthItem(state, prop::kWidth, hostformat::kItemWidth);
    appendLengthItem(state, prop::kHeight, hostformat::kItemHeight);
    appendPositionItem(state);
    appendLengthItem(state, prop::kTop, hostformat::kItemTop);
    appendLengthItem(state, prop::kRight, hostformat::kItemRight);
    appendLengthItem(state, prop::kBottom, hostformat::kItemBottom);
    appendLengthItem(state, prop::kLeft, hostformat::kItemLeft);
}

}  // namespace cssfilter::importing
