#include <array>

#include "hostformat/style_records.h"
#include "import/import_internal.h"
#include "import/import_observer.h"
#include "import/record_writer.h"

namespace cssfilter::importing {

using namespace hostformat;

namespace {

// Declaring any of these without a display makes the style an implicit table cell.
constexpr PropertyId kCellProperties[] = {
    prop::kBorder,           prop::kBorderTop,         prop::kBorderLeft,        prop::kBorderRight,
    prop::kBorderBottom,     prop::kPadding,           prop::kPaddingTop,        prop::kPaddingLeft,
    prop::kPaddingRight,     prop::kPaddingBottom,     prop::kVerticalAlign,     prop::kBorderStyle,
    prop::kBorderBottomColor, prop::kBorderBottomStyle, prop::kBorderBottomWidth, prop::kBorderLeftColor,
    prop::kBorderLeftStyle,  prop::kBorderLeftWidth,   prop::kBorderRightColor,  prop::kBorderRightStyle,
    prop::kBorderRightWidth, prop::kBorderTopColor,    prop::kBorderTopStyle,    prop::kBorderTopWidth,
};
constexpr PropertySet kCellSet = [] {
    PropertySet set;
    for (const PropertyId id : kCellProperties) set.add(id);
    return set;
}();

struct DisplayRow {
    ValueId keyword;
    uint32_t elementKind;  // 0: no element-kind item
    uint16_t styleKind;
    bool stops;            // the record ends after its element-kind item
};

constexpr std::array<DisplayRow, 19> kDisplayTable = {{
    {val::kNoKeyword, 0, rec::kStyleParagraph, false},
    {val::kInline, kElementInline, rec::kStyleCharacter, false},
    {val::kBlock, kElementBlock, rec::kStyleParagraph, false},
    {val::kListItem, kElementListItem, rec::kStyleParagraph, false},
    {val::kRunIn, kElementRunIn, 0, true},
    {val::kCompact, kElementCompact, 0, true},
    {val::kMarker, kElementMarker, 0, true},
    {val::kTable, kElementTable, rec::kStyleParagraph, false},
    {val::kInlineTable, kElementInlineTable, rec::kStyleParagraph, false},
    {val::kTableRowGroup, kElementTableRowGroup, 0, true},
    {val::kTableHeaderGroup, kElementTableHeaderGroup, 0, true},
    {val::kTableFooterGroup, kElementTableFooterGroup, 0, true},
    {val::kTableRow, kElementTableRow, rec::kStyleParagraph, false},
    {val::kTableColumnGroup, kElementTableColumnGroup, 0, true},
    {val::kTableColumn, kElementTableColumn, 0, true},
    {val::kTableCell, kElementTableCell, rec::kStyleParagraph, false},
    {val::kTableCaption, kElementTableCaption, 0, true},
    {val::kNone, kElementNotDisplayed, 0, true},
    {val::kHidden, kElementHidden, 0, true},
}};

// Any keyword outside the table: no item, no attribute.
constexpr DisplayRow kOtherDisplay = {0, 0, 0, true};

constexpr std::array<int8_t, kValueCount> kDisplayRows =
    firstRowsByKey<kValueCount>(kDisplayTable, [](const DisplayRow& row) { return row.keyword; });

const DisplayRow& displayRow(ValueId keyword) {
    if (keyword < 0 || keyword >= kValueCount) return kOtherDisplay;
    const int8_t row = kDisplayRows[static_cast<size_t>(keyword)];
    return row < 0 ? kOtherDisplay : kDisplayTable[static_cast<size_t>(row)];
}

bool declaresCellProperty(const ImportState& state) {
    if (!mayDeclareAny(state, kCellSet)) return false;
    for (PropertyId id : kCellProperties)
        if (!declaredText(state, id).empty()) return true;
    return false;
}

// The declared set of the open record: the known properties of its merged view, which are
// those its declarations name (and any hidden ones, which only cost a lookup).
void noteDeclaredProperties(ImportState& state) {
    if (state.observer != nullptr || !state.skipUndeclared) {
        state.declared.addAll();
        return;
    }
    state.declared.clear();
    for (const PropertyId id : state.merged.knownProperties()) state.declared.add(id);
}

}  // namespace

std::string_view mergedValue(const ImportState& state, PropertyId id) {
    if (state.observer) state.observer->propertyRead(id);
    return state.merged.valueOf(id);
}

const std::vector<const Declaration*>& recordDeclarations(const ImportState& state) {
    if (!state.declarationsFetched) {
        state.channel.stylesheet.declarationsAt(state.namePlace, state.declarations);
        state.declarationsFetched = true;
    }
    return state.declarations;
}

HostColor plainColor(std::string_view text, Alpha& alpha) {
    std::string alphaText;
    const HostColor color = parseColor(text, alphaText);
    alpha = Alpha{!alphaText.empty(), alphaText.empty() ? uint8_t{0} : unitFractionByte(alphaText)};
    return color;
}

LengthValue parsedLength(const ImportState& state, std::string_view text) {
    return state.skipUndeclared ? state.parsed.length(text) : parseLength(text);
}

Measure plainMeasure(std::string_view text) {
    const LengthValue length = parseLength(text);
    return Measure{length.value, length.unit};
}

ValueId mergedKeyword(const ImportState& state, PropertyId id) {
    const std::string_view text = mergedValue(state, id);
    return text.empty() ? val::kNoKeyword : valueIdOf(text);
}

void mapStyle(ImportState& state) {
    state.tablePart = false;
    state.charFlags = 0;
    state.paraPresence = 0;
    // Each name is merged once, for its one record; nothing of it is kept.
    const Stylesheet& sheet = state.channel.stylesheet;
    if (state.namePlace == Stylesheet::kNoName) state.namePlace = sheet.placeOf(state.selectorText);
    sheet.mergedViewAt(state.namePlace, state.merged);
    if (state.merged.valueCount() == 0) {
        if (state.observer) state.observer->recordFilled(RecordContent::Nothing, 0, 0);
        return;
    }
    // The groups that walk the declarations themselves share one list per record, fetched
    // when the first of them needs it; the plain lookups fetch it here, before anything.
    state.declarationsFetched = false;
    if (!state.skipUndeclared) recordDeclarations(state);
    noteDeclaredProperties(state);

    const RecordWriter record(state);
    const ValueId display = declaredKeyword(state, prop::kDisplay);
    const DisplayRow& row = displayRow(display);
    uint32_t elementKind = row.elementKind;
    if (display == val::kNoKeyword && declaresCellProperty(state)) elementKind = kElementTableCell;
    state.tablePart = isTablePart(elementKind);
    record.putU16(rec::kStyleKind, row.styleKind);

    if (elementKind != 0) {
        // A table part's item goes on with the TableFormat.
        record.appendItemHead(state.tablePart ? item::kSizeTablePart : item::kSizeHead, kItemElementKind,
                              elementKind, item::kPayloadNone);
    }
    if (row.stops) {
        if (state.observer) state.observer->recordFilled(RecordContent::ElementKindOnly, elementKind, row.styleKind);
        return;
    }
    if (state.tablePart) mapTableFormat(state);

    mapParagraph(state);
    mapList(state);
    mapCharacter(state);
    mapPageBreakItems(state);
    mapStackingItems(state);

    if (record.u16(rec::kListParam1) == 0) {
        record.putU16(rec::kListParam1, 1);
        record.addParaPresence(rec::kParaListParam1);
    }
    // The groups above only add to the flags, which the record began with none of; the
    // returns before them have added none.
    record.putU32(rec::kCharFlags, state.charFlags);
    record.putU32(rec::kParaPresence, state.paraPresence);
    if (state.observer) state.observer->recordFilled(RecordContent::Attributes, elementKind, row.styleKind);
}

}  // namespace cssfilter::importing
