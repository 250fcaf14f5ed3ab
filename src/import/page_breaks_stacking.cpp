/*
 * Appends the items for page breaks before and after, stacking order and opacity, each only when
 * its property gives something to write. Page breaks go by keyword, the other two by their
 * declared text.
 */
#include "hostformat/style_records.h"
#include "import/import_internal.h"
#include "import/record_writer.h"

namespace cssfilter::importing {

namespace {

void appendPageBreakItem(ImportState& state, PropertyId id, uint32_t itemType) {
    uint32_t code = 0;
    switch (declaredKeyword(state, id)) {
    case val::kRight: code = hostformat::kAttrRight; break;
    case val::kLeft: code = hostformat::kAttrLeft; break;
    case val::kAlways: code = hostformat::kAttrAlways; break;
    case val::kAvoid: code = hostformat::kAttrAvoid; break;
    case val::kAuto: code = hostformat::kAttrAuto; break;
    // No keyword, or one without a code, appends no item; an explicit auto does get one.
    default: return;
    }
    RecordWriter(state).appendPlainItem(itemType, code);
}

}  // namespace

void mapPageBreakItems(ImportState& state) {
    appendPageBreakItem(state, prop::kPageBreakBefore, hostformat::kItemPageBreakBefore);
    appendPageBreakItem(state, prop::kPageBreakAfter, hostformat::kItemPageBreakAfter);
}

void mapStackingItems(ImportState& state) {
    const RecordWriter record(state);
    const std::string_view order = declaredText(state, prop::kZIndex);
    // The text is tested, not the number, so z-index: 0 still appends an item holding 0.
    if (!order.empty()) record.appendI32Item(hostformat::kItemStackingOrder, hostformat::kAttrNone, leadingInteger(order));
    const std::string_view opacity = declaredText(state, prop::kOpacity);
    if (!opacity.empty()) record.appendU8Item(hostformat::kItemOpacity, hostformat::kAttrNone, unitFractionByte(opacity));
}

}  // namespace cssfilter::importing
