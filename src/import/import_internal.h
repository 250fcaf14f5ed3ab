#pragma once
// The stages of the import below importStyles: one record per selector name, filled by
// the attribute groups from the name's merged declarations.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "css/model/colors.h"
#include "css/model/keywords.h"
#include "css/model/lengths.h"
#include "css/model/stylesheet_model.h"
#include "channel/channels.h"
#include "hostformat/style_records.h"
#include "import/import_state.h"
#include "platform/region_allocator.h"

namespace cssfilter::importing {

// The names met so far in one import: the UTF-16 names (NUL included) of the records begun,
// and how each selector text already met was settled, so that a text met again needs no
// conversion and no search of the UTF-16 names. Open-addressed tables that allocate
// nothing per name.
class EmittedNames {
public:
    enum class Settled : uint8_t { NotYet, Taken, TooLong };

    void reserve(size_t names);
    // Room for this many UTF-16 names without growing.
    void reserveNames(size_t names);
    // The settlement of a selector text, NotYet when it is met for the first time; the
    // text must outlive the tables (it is a selector's own text).
    Settled& settlementOf(std::string_view text);
    bool contains(std::u16string_view name) const;
    void insert(std::u16string_view name);

private:
    struct TextSlot {
        std::string_view text;
        size_t hash = 0;
        bool used = false;
        Settled settled = Settled::NotYet;
    };
    struct NameSlot {
        size_t hash = 0;
        size_t offset = 0;  // into units_
        size_t length = 0;  // 0: free
    };
    void growNames(size_t capacity);
    std::u16string_view nameAt(const NameSlot& slot) const { return std::u16string_view(units_).substr(slot.offset, slot.length); }

    platform::RegionVector<TextSlot> texts_;
    size_t usedTexts_ = 0;
    platform::RegionVector<NameSlot> names_;
    size_t usedNames_ = 0;
    std::u16string units_;
};

// A record for every selector of every rule, in order, then the StyleList to the host.
// The Stylesheet must already hold the rules.
void emitRecords(ImportState& state);

// One record for one selector; null selectors and names already emitted add nothing.
void emitRecord(ImportState& state, EmittedNames& names, const Selector* selector);
// Each distinct selector text in the order the rules first name it, a record for each
// name not held already; the path without an observer.
void emitDistinctTexts(ImportState& state, EmittedNames& names);
// The text into state.selectorText, its UTF-16 name and nameSize; false when the name is too long.
// An ASCII name's units are made only when nameUnits asks for them.
bool convertName(ImportState& state, std::string_view text);
// The current name's UTF-16 units, NUL included.
const std::u16string& nameUnits(ImportState& state);
// For a selector text met for the first time: converts it and begins its record, unless
// its UTF-16 name cannot be held or already has a record.
enum class Opened { Record, Duplicate, TooLong };
Opened openRecord(ImportState& state, EmittedNames& names, std::string_view text);
// Maps the open record's attributes and puts its fixed part in place.
void fillRecord(ImportState& state);
// Whether a record of the current name already exists.
bool isDuplicateName(ImportState& state, const EmittedNames& names);
// Opens a record: counts it, writes the zeroed fixed part with its unset colours, and the name.
void beginRecord(ImportState& state);
// Fills the open record from the merged declarations of its name.
void mapStyle(ImportState& state);

// Every declaration of the rules naming the open record's name, in document order.
const std::vector<const Declaration*>& recordDeclarations(const ImportState& state);

// Whether the open record's rules may give `id` a value: false only for a known property
// none of them declares, when no observer listens.
inline bool mayDeclare(const ImportState& state, PropertyId id) {
    return state.declared.has(id) || id < 0 || id >= kPropertyCount;
}
// Whether they may give any of `group` a value.
inline bool mayDeclareAny(const ImportState& state, const PropertySet& group) { return state.declared.meets(group); }
// The record's merged value of `id` as the merged view gives it (and the observer hears of the read).
std::string_view mergedValue(const ImportState& state, PropertyId id);
// The record's merged value of `id`, empty when nothing declares it.
inline std::string_view declaredText(const ImportState& state, PropertyId id) {
    return mayDeclare(state, id) ? mergedValue(state, id) : std::string_view();
}
// The ValueId of the merged value, matched exactly; 0 when there is none or it is no keyword.
ValueId mergedKeyword(const ImportState& state, PropertyId id);
// The same, 0 also when undeclared.
inline ValueId declaredKeyword(const ImportState& state, PropertyId id) {
    return mayDeclare(state, id) ? mergedKeyword(state, id) : val::kNoKeyword;
}

void mapParagraph(ImportState& state);
void mapList(ImportState& state);
void mapMargins(ImportState& state);
void mapBoxItems(ImportState& state);
void mapFloatItem(ImportState& state);
void mapWhiteSpaceItem(ImportState& state);
void mapPageBreakItems(ImportState& state);
void mapStackingItems(ImportState& state);
void mapTableFormat(ImportState& state);
void mapCharacter(ImportState& state);
// Fills fontName and fontNameW from an 8-bit face name and sets its presence bit.
void setFontName(ImportState& state, std::string_view faceName);

// The row of each key in `table`, -1 for none: the first row of a key, as a walk of the
// table finds it, so that a lookup made for every record or declaration is an index.
template <size_t Keys, typename Table, typename KeyOf>
constexpr std::array<int8_t, Keys> firstRowsByKey(const Table& table, KeyOf keyOf) {
    std::array<int8_t, Keys> rows{};
    for (int8_t& row : rows) row = -1;
    for (size_t i = 0; i < table.size(); ++i) {
        int8_t& row = rows[static_cast<size_t>(keyOf(table[i]))];
        if (row < 0) row = static_cast<int8_t>(i);
    }
    return rows;
}

// Sides in the order left, top, right, bottom.
enum BorderSide { kSideLeft = 0, kSideTop = 1, kSideRight = 2, kSideBottom = 3 };

// The host's flag of each side, by BorderSide: in a paragraph's borderFlags, and in a table
// format's flags for its border width and its border colour.
constexpr std::array<uint16_t, 4> kParagraphBorderSideFlags = {
    hostformat::rec::kBorderLeft, hostformat::rec::kBorderTop, hostformat::rec::kBorderRight,
    hostformat::rec::kBorderBottom};
constexpr std::array<uint32_t, 4> kTableBorderWidthFlags = {
    hostformat::table::kFlagBorderLeftWidth, hostformat::table::kFlagBorderTopWidth,
    hostformat::table::kFlagBorderRightWidth, hostformat::table::kFlagBorderBottomWidth};
constexpr std::array<uint32_t, 4> kTableBorderColorFlags = {
    hostformat::table::kFlagBorderLeftColor, hostformat::table::kFlagBorderTopColor,
    hostformat::table::kFlagBorderRightColor, hostformat::table::kFlagBorderBottomColor};

struct BorderResult {
    bool reported = false;
    std::array<int32_t, 4> widths{-1, -1, -1, -1};  // twips; -1 when never given
    std::array<HostColor, 4> colors{};
    int32_t commonWidth = 0;
    uint16_t sideFlags = 0;      // a paragraph's borderFlags: kParagraphBorderSideFlags and the line style
    uint32_t declaredSides = 0;  // kTableBorderWidthFlags of the sides a width or style was given for
    uint32_t colorFlags = 0;     // kTableBorderColorFlags of the sides a usable colour was given for
};
// The border properties: rules that declare none of them give no border.
inline constexpr PropertySet kBorderPropertySet = {
    prop::kBorder,           prop::kBorderLeft,        prop::kBorderTop,          prop::kBorderRight,
    prop::kBorderBottom,     prop::kBorderLeftStyle,   prop::kBorderTopStyle,     prop::kBorderRightStyle,
    prop::kBorderBottomStyle, prop::kBorderLeftWidth,  prop::kBorderTopWidth,     prop::kBorderRightWidth,
    prop::kBorderBottomWidth, prop::kBorderLeftColor,  prop::kBorderTopColor,     prop::kBorderRightColor,
    prop::kBorderBottomColor,
};
BorderResult resolveDeclaredBorders(const ImportState& state);
// Most records declare no border: they are answered here, without the walk.
inline BorderResult resolveBorders(const ImportState& state) {
    return mayDeclareAny(state, kBorderPropertySet) ? resolveDeclaredBorders(state) : BorderResult{};
}

struct Paddings {
    std::array<int32_t, 4> sides{-1, -1, -1, -1};  // twips, left, top, right, bottom; -1 not usable
};
Paddings mapPadding(const ImportState& state);

// parseColor of a value text, through the import's table of colours parsed before; `alpha`
// tells whether it gave an alpha text, and that text's unitFractionByte.
// The plain lookups (skipUndeclared off) parse each text anew.
HostColor plainColor(std::string_view text, Alpha& alpha);
inline HostColor parsedColor(const ImportState& state, std::string_view text, Alpha& alpha) {
    return state.skipUndeclared ? state.parsed.color(text, alpha) : plainColor(text, alpha);
}
inline HostColor parsedColor(const ImportState& state, std::string_view text) {
    return state.skipUndeclared ? state.parsed.color(text) : parseColor(text);
}
// parseLength of a value text, through the import's table of lengths parsed before.
LengthValue parsedLength(const ImportState& state, std::string_view text);
// Its number and unit only, which is all most attributes take.
Measure plainMeasure(std::string_view text);
inline Measure parsedMeasure(const ImportState& state, std::string_view text) {
    return state.skipUndeclared ? state.parsed.measure(text) : plainMeasure(text);
}

// ---- numbers from value texts ----

// True for pt, px, cm, mm, pc and in: the units that convert to twips.
bool isAbsoluteUnit(LengthUnit unit);
// Truncation toward zero that saturates at the int32 range (NaN gives 0).
int32_t truncateToInt32(double value);
// The integer a text begins with (leading white space and a sign allowed), saturated
// at the int32 range; 0 when it begins with no digit.
int32_t leadingInteger(std::string_view text);
// The decimal number a text begins with (leading white space and a sign allowed); 0 when none.
double leadingDecimal(std::string_view text);
// The number a text begins with, clamped to 0..1, as 0..255 rounded half away from zero.
uint8_t unitFractionByte(std::string_view text);

}  // namespace cssfilter::importing
