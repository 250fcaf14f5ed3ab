/*
 * Describes the fields of a style record and of its table format as constant tables, and turns
 * stored values into readable text. A field's row gives its offset, width and sign, with which
 * fieldValue reads the number, and its show kind, by which showNumber picks the wording. Codes are
 * named by exact match and flag words bit by bit. A value without a name is still printed as a
 * number, so unexpected data stays visible in the output.
 */
#include "hostformat/record_fields.h"

#include <array>
#include <cstdio>

#include "hostformat/style_records.h"

namespace cssfilter::hostformat {

namespace {

using enum FieldShow;
constexpr FlagWord kNoWord = FlagWord::None;
constexpr FlagWord kChar = FlagWord::CharFlags;
constexpr FlagWord kPara = FlagWord::ParaPresence;

// Rows with kNoWord and 0 bits belong to no flag word. Both font name rows share one bit, and
// paraFlags is covered by two entries of the presence word, since alignment and the other flags
// are marked separately. The width column is a uint8_t, so the font name sizes cast into it must
// not exceed 255. The array's length is deduced from the rows, so a new row needs no count
// changed.
constexpr std::array kRecordFields{
    RecordField{"recordSize", rec::kRecordSize, 4, false, kNoWord, 0, Number, true},
    RecordField{"styleKind", rec::kStyleKind, 2, false, kNoWord, 0, StyleKind, true},
    RecordField{"basedOn", rec::kBasedOn, 2, true, kNoWord, 0, Position, true},
    RecordField{"fontSize", rec::kFontSize, 2, true, kChar, rec::kCharFontSize, FontSize, false},
    RecordField{"fontWeight", rec::kFontWeight, 2, true, kChar, rec::kCharFontWeight, FontWeight, false},
    RecordField{"italicFlag", rec::kItalicFlag, 1, false, kChar, rec::kCharItalic, Switch, false},
    RecordField{"underlineFlag", rec::kUnderlineFlag, 1, false, kChar, rec::kCharUnderline, Switch, false},
    RecordField{"strikeoutFlag", rec::kStrikeoutFlag, 1, false, kChar, rec::kCharStrikeout, Switch, false},
    RecordField{"fontName", rec::kFontName, static_cast<uint8_t>(rec::kFontNameSize), false, kChar,
                rec::kCharFontName, Text8, false},
    RecordField{"fontNameW", rec::kFontNameW, static_cast<uint8_t>(rec::kFontNameWSize), false, kChar,
                rec::kCharFontName, Text16, false},
    RecordField{"textColor", rec::kTextColor, 4, false, kChar, rec::kCharTextColor, Color, false},
    RecordField{"backColor", rec::kBackColor, 4, false, kChar, rec::kCharBackColor, Color, false},
    RecordField{"paraFlags", rec::kParaFlags, 2, false, kPara, rec::kParaAlignment | rec::kParaFlagBits,
                ParaFlags, false},
    RecordField{"leftIndent", rec::kLeftIndent, 2, true, kPara, rec::kParaLeftIndent, Twips, false},
    RecordField{"rightIndent", rec::kRightIndent, 2, true, kPara, rec::kParaRightIndent, Twips, false},
    RecordField{"firstLineIndent", rec::kFirstLineIndent, 2, true, kPara, rec::kParaFirstLineIndent, Twips,
                false},
    RecordField{"spaceBefore", rec::kSpaceBefore, 2, true, kPara, rec::kParaSpaceBefore, Twips, false},
    RecordField{"spaceAfter", rec::kSpaceAfter, 2, true, kPara, rec::kParaSpaceAfter, Twips, false},
    RecordField{"lineSpacing", rec::kLineSpacing, 2, false, kPara, rec::kParaLineSpacing, LineSpacing, false},
    RecordField{"borderFlags", rec::kBorderFlags, 2, false, kPara, rec::kParaBorderFlags, BorderFlags, false},
    RecordField{"borderWidth", rec::kBorderWidth, 2, false, kPara, rec::kParaBorderWidth, Twips, false},
    RecordField{"borderDistance", rec::kBorderDistance, 2, false, kPara, rec::kParaBorderDistance, Twips,
                false},
    RecordField{"listType", rec::kListType, 2, false, kPara, rec::kParaListType, ListType, false},
    RecordField{"listParam1", rec::kListParam1, 2, false, kPara, rec::kParaListParam1, Number, false},
    RecordField{"listParam2", rec::kListParam2, 1, false, kPara, rec::kParaListParam2, Number, false},
    RecordField{"listParam3", rec::kListParam3, 2, false, kPara, rec::kParaListParam3, Number, false},
    RecordField{"listParam4", rec::kListParam4, 2, false, kPara, rec::kParaListParam4, Number, false},
    RecordField{"listParam5", rec::kListParam5, 2, false, kPara, rec::kParaListParam5, Number, false},
    RecordField{"listParam6", rec::kListParam6, 2, false, kPara, rec::kParaListParam6, Number, false},
    RecordField{"bulletChar", rec::kBulletChar, 1, false, kPara, rec::kParaBulletChar, Character, false},
    RecordField{"listParam7", rec::kListParam7, 2, true, kPara, rec::kParaListParam7, Number, false},
    RecordField{"nameSize", rec::kNameSize, 2, false, kNoWord, 0, Number, true},
    RecordField{"charFlags", rec::kCharFlags, 4, false, kNoWord, 0, CharFlagWord, false},
    RecordField{"paraPresence", rec::kParaPresence, 4, false, kNoWord, 0, ParaPresenceWord, false},
};

// Each row but the last names the bit of the table's flag word that belongs to it. The tableFlags
// row is that word itself, so its own bit is 0. The last column is 0 except for left and right
// padding and the back color.
constexpr std::array kTableFields{
    TableField{"borderLeftWidth", table::kBorderLeftWidth, 2, table::kFlagBorderLeftWidth, Twips, 0},
    TableField{"borderTopWidth", table::kBorderTopWidth, 2, table::kFlagBorderTopWidth, Twips, 0},
    TableField{"borderRightWidth", table::kBorderRightWidth, 2, table::kFlagBorderRightWidth, Twips, 0},
    TableField{"borderBottomWidth", table::kBorderBottomWidth, 2, table::kFlagBorderBottomWidth, Twips, 0},
    TableField{"paddingLeft", table::kPaddingLeft, 2, table::kFlagPaddingLeft, Twips,
               table::kDefaultPaddingLeftRight},
    TableField{"paddingTop", table::kPaddingTop, 2, table::kFlagPaddingTop, Twips, 0},
    TableField{"paddingRight", table::kPaddingRight, 2, table::kFlagPaddingRight, Twips,
               table::kDefaultPaddingLeftRight},
    TableField{"paddingBottom", table::kPaddingBottom, 2, table::kFlagPaddingBottom, Twips, 0},
    TableField{"backColor", table::kBackColor, 4, table::kFlagBackColor, Color, rec::kBackColorUnset},
    TableField{"verticalAlign", table::kVerticalAlign, 1, table::kFlagVerticalAlign, VerticalAlign, 0},
    TableField{"borderLeftColor", table::kBorderLeftColor, 4, table::kFlagBorderLeftColor, Color, 0},
    TableField{"borderTopColor", table::kBorderTopColor, 4, table::kFlagBorderTopColor, Color, 0},
    TableField{"borderRightColor", table::kBorderRightColor, 4, table::kFlagBorderRightColor, Color, 0},
    TableField{"borderBottomColor", table::kBorderBottomColor, 4, table::kFlagBorderBottomColor, Color, 0},
    TableField{"tableFlags", table::kTableFlags, 4, 0, TableFlagWord, 0},
};

// flagWordNames prints names in the order of these rows, so moving a row changes the text.
constexpr std::array kCharFlagNames{
    FlagName{rec::kCharFontName, "fontName"},     FlagName{rec::kCharFontSize, "fontSize"},
    FlagName{rec::kCharFontWeight, "fontWeight"}, FlagName{rec::kCharItalic, "italic"},
    FlagName{rec::kCharUnderline, "underline"},   FlagName{rec::kCharStrikeout, "strikeout"},
    FlagName{rec::kCharTextColor, "textColor"},   FlagName{rec::kCharBackColor, "backColor"},
};

// Alignment and paraFlags are two entries here although both describe the one paraFlags field of
// the record.
constexpr std::array kParaPresenceNames{
    FlagName{rec::kParaAlignment, "alignment"},
    FlagName{rec::kParaLeftIndent, "leftIndent"},
    FlagName{rec::kParaRightIndent, "rightIndent"},
    FlagName{rec::kParaFirstLineIndent, "firstLineIndent"},
    FlagName{rec::kParaSpaceBefore, "spaceBefore"},
    FlagName{rec::kParaSpaceAfter, "spaceAfter"},
    FlagName{rec::kParaLineSpacing, "lineSpacing"},
    FlagName{rec::kParaBorderFlags, "borderFlags"},
    FlagName{rec::kParaBorderWidth, "borderWidth"},
    FlagName{rec::kParaBorderDistance, "borderDistance"},
    FlagName{rec::kParaListType, "listType"},
    FlagName{rec::kParaListParam1, "listParam1"},
    FlagName{rec::kParaListParam3, "listParam3"},
    FlagName{rec::kParaListParam5, "listParam5"},
    FlagName{rec::kParaListParam6, "listParam6"},
    FlagName{rec::kParaBulletChar, "bulletChar"},
    FlagName{rec::kParaListParam7, "listParam7"},
    FlagName{rec::kParaListParam2, "listParam2"},
    FlagName{rec::kParaListParam4, "listParam4"},
    FlagName{rec::kParaFlagBits, "paraFlags"},
};

// The alignment is missing here because it is a value under a mask, not a set of independent bits;
// showParaFlags names it separately.
constexpr std::array kParaFlagNames{
    FlagName{rec::kKeepTogether, "keepTogether"},       FlagName{rec::kKeepWithNext, "keepWithNext"},
    FlagName{rec::kPageBreakBefore, "pageBreakBefore"}, FlagName{rec::kWidow2, "widow2"},
    FlagName{rec::kWidow3, "widow3"},                   FlagName{rec::kWidow4, "widow4"},
};

constexpr std::array kBorderFlagNames{
    FlagName{rec::kBorderLeft, "left"},     FlagName{rec::kBorderRight, "right"},
    FlagName{rec::kBorderTop, "top"},       FlagName{rec::kBorderBottom, "bottom"},
    FlagName{rec::kBorderSingle, "single"}, FlagName{rec::kBorderDouble, "double"},
};

// These names match those in kTableFields, so a flag can be traced to its field by name.
constexpr std::array kTableFlagNames{
    FlagName{table::kFlagBorderLeftWidth, "borderLeftWidth"},
    FlagName{table::kFlagBorderTopWidth, "borderTopWidth"},
    FlagName{table::kFlagBorderRightWidth, "borderRightWidth"},
    FlagName{table::kFlagBorderBottomWidth, "borderBottomWidth"},
    FlagName{table::kFlagPaddingLeft, "paddingLeft"},
    FlagName{table::kFlagPaddingTop, "paddingTop"},
    FlagName{table::kFlagPaddingRight, "paddingRight"},
    FlagName{table::kFlagPaddingBottom, "paddingBottom"},
    FlagName{table::kFlagBorderLeftColor, "borderLeftColor"},
    FlagName{table::kFlagBorderTopColor, "borderTopColor"},
    FlagName{table::kFlagBorderRightColor, "borderRightColor"},
    FlagName{table::kFlagBorderBottomColor, "borderBottomColor"},
    FlagName{table::kFlagBackColor, "backColor"},
    FlagName{table::kFlagVerticalAlign, "verticalAlign"},
};

// Pairs a whole value with its name. Unlike a FlagName, it is compared for equality, so codes
// cannot be combined.
struct CodeName {
    uint32_t code;
    const char* name;
};

constexpr std::array kItemTypeNames{
    CodeName{kItemElementKind, "elementKind"},
    CodeName{kItemFontSizeRelative, "fontSizeRelative"},
    CodeName{kItemMarginLeft, "marginLeft"},
    CodeName{kItemMarginTop, "marginTop"},
    CodeName{kItemMarginRight, "marginRight"},
    CodeName{kItemMarginBottom, "marginBottom"},
    CodeName{kItemWhiteSpace, "whiteSpace"},
    CodeName{kItemWidth, "width"},
    CodeName{kItemFirstLineIndentRelative, "firstLineIndentRelative"},
    CodeName{kItemPosition, "position"},
    CodeName{kItemTop, "top"},
    CodeName{kItemLeft, "left"},
    CodeName{kItemRight, "right"},
    CodeName{kItemBottom, "bottom"},
    CodeName{kItemHeight, "height"},
    CodeName{kItemFloat, "float"},
    CodeName{kItemPageBreakAfter, "pageBreakAfter"},
    CodeName{kItemPageBreakBefore, "pageBreakBefore"},
    CodeName{kItemStackingOrder, "stackingOrder"},
    CodeName{kItemOpacity, "opacity"},
    CodeName{kItemColorAlpha, "colorAlpha"},
};

// Holds only the values that are not element kinds; attributeValueName goes on to
// kElementKindNames when a code is not found here.
constexpr std::array kAttributeValueNames{
    CodeName{kAttrNone, "none"},
    CodeName{kAttrUnitEm100, "unitEm100"},
    CodeName{kAttrUnitTwips, "unitTwips"},
    CodeName{kAttrUnitPercent, "unitPercent"},
    CodeName{kAttrWhiteSpaceNormal, "whiteSpaceNormal"},
    CodeName{kAttrWhiteSpacePre, "whiteSpacePre"},
    CodeName{kAttrWhiteSpaceNoWrap, "whiteSpaceNoWrap"},
    CodeName{kAttrPositionStatic, "positionStatic"},
    CodeName{kAttrPositionRelative, "positionRelative"},
    CodeName{kAttrPositionAbsolute, "positionAbsolute"},
    CodeName{kAttrPositionFixed, "positionFixed"},
    CodeName{kAttrRight, "right"},
    CodeName{kAttrLeft, "left"},
    CodeName{kAttrAlways, "always"},
    CodeName{kAttrAvoid, "avoid"},
    CodeName{kAttrAuto, "auto"},
};

constexpr std::array kElementKindNames{
    CodeName{kElementInline, "inline"},
    CodeName{kElementBlock, "block"},
    CodeName{kElementRunIn, "runIn"},
    CodeName{kElementCompact, "compact"},
    CodeName{kElementMarker, "marker"},
    CodeName{kElementTable, "table"},
    CodeName{kElementInlineTable, "inlineTable"},
    CodeName{kElementTableRowGroup, "tableRowGroup"},
    CodeName{kElementTableHeaderGroup, "tableHeaderGroup"},
    CodeName{kElementTableFooterGroup, "tableFooterGroup"},
    CodeName{kElementTableRow, "tableRow"},
    CodeName{kElementTableColumnGroup, "tableColumnGroup"},
    CodeName{kElementTableColumn, "tableColumn"},
    CodeName{kElementTableCell, "tableCell"},
    CodeName{kElementTableCaption, "tableCaption"},
    CodeName{kElementNotDisplayed, "notDisplayed"},
    CodeName{kElementHidden, "hidden"},
    CodeName{kElementListItem, "listItem"},
};

constexpr std::array kListTypeNames{
    CodeName{rec::kListNone, "none"},
    CodeName{rec::kListBullet, "bullet"},
    CodeName{rec::kListDecimal, "decimal"},
    CodeName{rec::kListLowerAlpha, "lowerAlpha"},
    CodeName{rec::kListUpperAlpha, "upperAlpha"},
    CodeName{rec::kListUpperRoman, "upperRoman"},
    CodeName{rec::kListLowerRoman, "lowerRoman"},
};

// Searches in order, so the first of two rows with the same code would win. An unknown code gives
// nullptr, which callers must handle before building a string from it; named does so.
template <size_t N>
const char* lookup(const std::array<CodeName, N>& table, uint32_t code) {
    for (const CodeName& entry : table) {
        if (entry.code == code) return entry.name;
    }
    return nullptr;
}

// A null name is allowed and leaves the bare number: 700 with "bold" gives "700 (bold)", while 650
// with nullptr gives "650".
std::string named(const char* name, int64_t value) {
    std::string text = std::to_string(value);
    if (name) text += std::string(" (") + name + ")";
    return text;
}

// digits is a minimum, filled with zeros, and longer values are not cut: 0x1F with 4 digits gives
// "0x001F". The buffer holds up to 13 digits after the prefix, and the callers here ask for at
// most 8.
std::string hexText(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

// "none" appears only for a word of 0, because flagWordNames also reports bits that have no name.
std::string wordText(uint32_t word, int digits, std::span<const FlagName> names) {
    const std::string set = flagWordNames(word, names);
    return hexText(word, digits) + " (" + (set.empty() ? "none" : set) + ")";
}

}  // namespace

// The spans point into constant arrays with static storage, so callers may keep them for the life
// of the program.
std::span<const RecordField> recordFields() { return kRecordFields; }
std::span<const TableField> tableFormatFields() { return kTableFields; }
std::span<const FlagName> charFlagNames() { return kCharFlagNames; }
std::span<const FlagName> paraPresenceNames() { return kParaPresenceNames; }
std::span<const FlagName> paraFlagNames() { return kParaFlagNames; }
std::span<const FlagName> borderFlagNames() { return kBorderFlagNames; }
std::span<const FlagName> tableFlagNames() { return kTableFlagNames; }

// 0 is a named kind here, so nullptr means an unknown code rather than a missing style kind.
const char* styleKindName(uint32_t kind) {
    switch (kind) {
        case 0: return "none";
        case rec::kStyleParagraph: return "paragraph";
        case rec::kStyleCharacter: return "character";
        default: return nullptr;
    }
}

// Bits outside the mask are ignored, so the whole paraFlags word can be passed. Any pattern
// without a case of its own falls to "left", so the result is never null; showParaFlags relies on
// that when it assigns it to a string.
const char* alignmentName(uint16_t paraFlags) {
    switch (paraFlags & rec::kAlignMask) {
        case rec::kAlignRight: return "right";
        case rec::kAlignCenter: return "center";
        case rec::kAlignJustify: return "justify";
        default: return "left";
    }
}

const char* listTypeName(uint32_t listType) { return lookup(kListTypeNames, listType); }
const char* itemTypeName(uint32_t itemType) { return lookup(kItemTypeNames, itemType); }
const char* elementKindName(uint32_t kind) { return lookup(kElementKindNames, kind); }

// The attribute names are tried first, so a code present in both tables would get its name from
// kAttributeValueNames. The result is nullptr when neither table has it.
const char* attributeValueName(uint32_t value) {
    if (const char* name = lookup(kAttributeValueNames, value)) return name;
    return elementKindName(value);
}

const char* payloadTypeName(uint32_t payloadType) {
    switch (payloadType) {
        case item::kPayloadNone: return "none";
        case item::kPayloadI32: return "i32";
        case item::kPayloadU8: return "u8";
        default: return nullptr;
    }
}

// Values above 2 give nullptr, and showNumber then prints the number alone.
const char* verticalAlignName(uint32_t align) {
    switch (align) {
        case 0: return "top";
        case 1: return "middle";
        case 2: return "bottom";
        default: return nullptr;
    }
}

// The sign matters for short fields: a stored 16-bit 0xFF10 reads as -240 when signed and as 65296
// when not. The 64-bit result keeps unsigned 32-bit words, such as colors and flag words, from
// turning negative. A width other than 1, 2 or 4 throws, so the text rows are not meant to be read
// through here.
int64_t fieldValue(ByteView bytes, size_t offset, uint8_t width, bool isSigned) {
    switch (width) {
        case 1: return isSigned ? static_cast<int8_t>(bytes.u8(offset)) : bytes.u8(offset);
        case 2: return isSigned ? bytes.i16(offset) : bytes.u16(offset);
        case 4: return isSigned ? bytes.i32(offset) : bytes.u32(offset);
        default: throw OutOfBlock{offset, width};
    }
}

// Judges by the stored value alone and does not consult the record's flag words. A text is set
// when its first character is not zero, whatever follows it. A color is set when its top byte is
// 0, so black, stored as 0, counts as set although a plain number of 0 does not.
bool fieldIsSet(const RecordField& field, ByteView fixedPart) {
    switch (field.show) {
        case Text8: return fixedPart.u8(field.offset) != 0;
        case Text16: return fixedPart.u16(field.offset) != 0;
        case Color: return (fixedPart.u32(field.offset) >> 24) == 0;
        default: return fieldValue(fixedPart, field.offset, field.width, field.isSigned) != 0;
    }
}

std::string flagWordNames(uint32_t word, std::span<const FlagName> names) {
    std::string text;
    uint32_t rest = word;
    for (const FlagName& flag : names) {
        // An entry of several bits is named only when all of them are set. An entry with no bits
        // would match every word, so it is skipped.
        if ((word & flag.bits) != flag.bits || flag.bits == 0) continue;
        if (!text.empty()) text += ", ";
        text += flag.name;
        // Matching uses word and only rest is reduced, so entries that share bits can both be
        // named. With names a = 1 and b = 2, the word 7 gives "a, b, 0x4".
        rest &= ~flag.bits;
    }
    if (rest != 0) {
        if (!text.empty()) text += ", ";
        text += hexText(rest, 1);
    }
    return text;
}

std::string colorText(uint32_t color) {
    // A real color uses only the low three bytes. A nonzero top byte marks either one of the known
    // unset values or something that is no color, and both are shown in raw hex so they can be
    // told apart.
    if ((color >> 24) != 0) {
        const bool unset = color == rec::kTextColorUnset || color == rec::kBackColorUnset ||
                           color == rec::kBackColorUnsetHost;
        return hexText(color, 8) + (unset ? " (unset)" : " (invalid)");
    }
    // Exactly '#', six digits and the terminator; the masks below keep each part to two digits.
    char text[8];
    // The lowest byte comes first in the text, so the stored order is the reverse of the printed
    // one: 0x00FF8000 becomes "#0080ff".
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>(color & 0xFF),
                  static_cast<unsigned>((color >> 8) & 0xFF), static_cast<unsigned>((color >> 16) & 0xFF));
    return text;
}

std::string hundredthsText(int64_t hundredths) {
    // Negating in unsigned arithmetic stays defined even for the smallest int64_t, whose positive
    // counterpart does not fit the signed type.
    const uint64_t magnitude = hundredths < 0 ? 0 - static_cast<uint64_t>(hundredths) : static_cast<uint64_t>(hundredths);
    // The sign is written as text because the whole part can be 0: -5 gives "-0.05", where a
    // signed division would lose the minus.
    std::string text = (hundredths < 0 ? "-" : "") + std::to_string(magnitude / 100);
    const uint64_t fraction = magnitude % 100;
    if (fraction != 0) {
        text += '.';
        text += static_cast<char>('0' + fraction / 10);
        // The tens digit is always written and a trailing zero dropped: 1205 gives "12.05", 1250
        // gives "12.5" and 1200 gives "12".
        if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
    }
    return text;
}

// 20 twips to the point, so hundredths of a point are exact.
std::string pointsText(int64_t twips) { return hundredthsText(twips * 5); }

// 240 gives "240 twips (12 pt)" and 30 gives "30 twips (1.5 pt)".
std::string twipsText(int64_t twips) { return std::to_string(twips) + " twips (" + pointsText(twips) + " pt)"; }

// alignmentPresent matters only when the alignment bits are 0, which can mean a chosen alignment
// or none at all. For a word of 0, false gives "0x0000 (none)", while true puts an alignment name
// in place of "none".
std::string showParaFlags(uint16_t paraFlags, bool alignmentPresent) {
    std::string names;
    if (alignmentPresent || (paraFlags & rec::kAlignMask) != 0) names = alignmentName(paraFlags);
    // The alignment bits are cleared first; otherwise flagWordNames would find no name for them
    // and add them again as leftover hex.
    const std::string flags = flagWordNames(paraFlags & ~uint32_t{rec::kAlignMask}, kParaFlagNames);
    if (!flags.empty()) names += (names.empty() ? "" : ", ") + flags;
    return hexText(paraFlags, 4) + " (" + (names.empty() ? "none" : names) + ")";
}

std::string showNumber(FieldShow show, int64_t value) {
    // Keeps the low 32 bits for the kinds that are codes or bit words; the numeric kinds below use
    // value, so their sign survives.
    const uint32_t word = static_cast<uint32_t>(value);
    switch (show) {
        case Number: return std::to_string(value);
        case StyleKind: return named(styleKindName(word), value);
        // Values up to 1, negative ones included, are marked as no position: 1 gives "1 (none)"
        // and 2 gives "2".
        case Position: return value <= 1 ? std::to_string(value) + " (none)" : std::to_string(value);
        // The sign is turned for the points, as a negative stored size stands for a positive
        // height: -240 gives "-240 (12 pt)".
        case FontSize: return std::to_string(value) + " (" + pointsText(-value) + " pt)";
        case Twips: return twipsText(value);
        case FontWeight:
            return named(value == 400 ? "normal" : value == 700 ? "bold" : nullptr, value);
        case Switch: return named(value == 0 ? "off" : value == 1 ? "on" : nullptr, value);
        case Color: return colorText(word);
        // No presence word is available here, so the alignment is always named. Code that knows
        // whether it is present can call showParaFlags directly.
        case ParaFlags: return showParaFlags(static_cast<uint16_t>(word), true);
        case LineSpacing:
            // One field holds two units, told apart by the exact bit. With the bit set, the low 15
            // bits are twips, so 240 there gives "exact 240 twips (12 pt)"; without it, 120 gives
            // "120%".
            if (word & rec::kLineSpacingExact) return "exact " + twipsText(word & 0x7FFF);
            return std::to_string(value) + "%";
        case BorderFlags: return wordText(word, 4, kBorderFlagNames);
        case ListType: return named(listTypeName(word), value);
        // The braces give text a scope of its own; without them the later case labels would jump
        // over its initialization, which C++ does not allow.
        case Character: {
            std::string text = hexText(word, 2);
            // Only printable ASCII is shown as a character, so control codes and bytes from 0x7F
            // up cannot disturb the output: 0x2A gives "0x2A '*'", 0xB7 only "0xB7".
            if (word >= 0x20 && word < 0x7F) text += std::string(" '") + static_cast<char>(word) + "'";
            return text;
        }
        // The digit count follows the field's width: 8 for these 32-bit words, 4 for the 16-bit
        // border flags.
        case CharFlagWord: return wordText(word, 8, kCharFlagNames);
        case ParaPresenceWord: return wordText(word, 8, kParaPresenceNames);
        case TableFlagWord: return wordText(word, 8, kTableFlagNames);
        case VerticalAlign: return named(verticalAlignName(word), value);
        // Text has no numeric form, so these kinds fall through to the plain number below. Listing
        // them instead of using a default lets compilers warn when a new FieldShow value has no
        // case.
        case Text8:
        case Text16: break;
    }
    return std::to_string(value);
}

}  // namespace cssfilter::hostformat
