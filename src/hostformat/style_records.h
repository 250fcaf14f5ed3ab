#pragma once
// The host's binary layouts: the FilterInfo record GetFilterInfo fills, the StyleList an
// import hands over, the StyleBlock an export reads, and the StyleRecord both carry. Little-endian and packed; every field is named
// here by offset and width and is read or written only through the checked helpers of
// common/bytes.h, never by casting host memory to a structure.
#include <cstddef>
#include <cstdint>

namespace cssfilter::hostformat {

// ---- FilterInfo (GetFilterInfo) ----
namespace info {
constexpr size_t kCbSize = 0;          // u32: on entry the host's record size, on return the bytes written
constexpr size_t kLowestVersion = 4;   // u32, the lowest StyleBlock version the filter accepts
constexpr size_t kHighestVersion = 8;  // u32, the highest
constexpr size_t kHostConstant32 = 12; // u32, a constant only the host interprets
constexpr size_t kHostConstant16 = 22; // u16, another such constant
constexpr size_t kSize = 56;           // every byte not named above is 0
constexpr uint32_t kHostConstant32Value = 1;
constexpr uint16_t kHostConstant16Value = 47;
}  // namespace info

// ---- StyleList (import output) ----
namespace list {
constexpr size_t kBlockSize = 0;          // u32, whole block, header included
constexpr size_t kFirstRecordOffset = 4;  // u32, always 12
constexpr size_t kRecordCount = 8;        // u32
constexpr size_t kHeaderSize = 12;
}  // namespace list

// ---- StyleBlock (export input) ----
namespace block {
constexpr size_t kVersion = 0;            // u16, 900..1900 accepted
constexpr size_t kFirstTableCount = 2;    // u16, must not be 0
constexpr size_t kFirstTableOffset = 4;   // u32, at least 14
constexpr size_t kSecondTableCount = 8;   // u16
constexpr size_t kSecondTableOffset = 10; // u32
constexpr size_t kHeaderSize = 14;
constexpr uint16_t kMinVersion = 900;
constexpr uint16_t kMaxVersion = 1900;

// First-table entry: u32 (low 16 bits n, high 16 bits 2), 2 + 2n host bytes, u32 L, L bytes.
constexpr size_t kFirstEntryHead = 0;
constexpr uint16_t kFirstEntryType = 2;
constexpr size_t kFirstEntryFixed = 6;    // the head word and the extra 16-bit word
// Second-table entry: 36-byte head with u32 L at offset 22, then L bytes.
constexpr size_t kSecondEntryHeadSize = 36;
constexpr size_t kSecondEntryLength = 22;

// Style section: u32 host's, u32 section length, then the section header.
constexpr size_t kSectionLength = 4;
constexpr size_t kSectionHeader = 8;
constexpr uint32_t kEmptySectionLength = 48;  // a length of 48 or less holds no styles
// Offsets within the section header.
constexpr size_t kSectionSize1 = 0;       // u16
constexpr size_t kSectionSize2 = 28;      // u16
constexpr size_t kSectionSize3 = 30;      // u16
constexpr size_t kSectionRecordCount = 32;  // u16
constexpr size_t kSectionHeaderMinSize = 34;
}  // namespace block

// ---- StyleRecord ----
namespace rec {
constexpr size_t kRecordSize = 0;        // u32
constexpr size_t kStyleKind = 4;         // u16: 1 paragraph, 2 character, 0 none
constexpr size_t kBasedOn = 8;           // i16, 1-based; 1 or less: none
constexpr size_t kFontSize = 10;         // i16, twips negated
constexpr size_t kFontWeight = 18;       // i16
constexpr size_t kItalicFlag = 20;       // u8
constexpr size_t kUnderlineFlag = 21;    // u8
constexpr size_t kStrikeoutFlag = 22;    // u8
constexpr size_t kFontName = 28;         // 32 bytes, 8-bit, zero-padded
constexpr size_t kFontNameSize = 32;
constexpr size_t kFontNameW = 76;        // 64 bytes, UTF-16, at most 32 units
constexpr size_t kFontNameWSize = 64;
constexpr size_t kTextColor = 142;       // u32
constexpr size_t kBackColor = 146;       // u32
constexpr size_t kParaFlags = 150;       // u16
constexpr size_t kLeftIndent = 152;      // i16
constexpr size_t kRightIndent = 154;     // i16
constexpr size_t kFirstLineIndent = 156; // i16
constexpr size_t kSpaceBefore = 158;     // i16
constexpr size_t kSpaceAfter = 160;      // i16
constexpr size_t kLineSpacing = 162;     // u16
constexpr size_t kBorderFlags = 164;     // u16
constexpr size_t kBorderWidth = 166;     // u16
constexpr size_t kBorderDistance = 168;  // u16
constexpr size_t kListType = 212;        // u16
constexpr size_t kListParam1 = 214;      // u16
constexpr size_t kListParam2 = 216;      // u8
constexpr size_t kListParam3 = 217;      // u16
constexpr size_t kListParam4 = 219;      // u16
constexpr size_t kListParam5 = 221;      // u16
constexpr size_t kListParam6 = 223;      // u16
constexpr size_t kBulletChar = 225;      // u8
constexpr size_t kListParam7 = 226;      // i16
constexpr size_t kNameSize = 246;        // u16, bytes of the UTF-16 name with its NUL
constexpr size_t kCharFlags = 248;       // u32
constexpr size_t kParaPresence = 252;    // u32
constexpr size_t kFixedSize = 274;
constexpr size_t kName = 274;

constexpr uint16_t kStyleParagraph = 1;
constexpr uint16_t kStyleCharacter = 2;

constexpr uint32_t kTextColorUnset = 0x40000000;
constexpr uint32_t kBackColorUnset = 0x50000000;
constexpr uint32_t kBackColorUnsetHost = 0x80000000;

// paraFlags
constexpr uint16_t kAlignMask = 0xC000;
constexpr uint16_t kAlignLeft = 0x0000;
constexpr uint16_t kAlignRight = 0x4000;
constexpr uint16_t kAlignCenter = 0x8000;
constexpr uint16_t kAlignJustify = 0xC000;
constexpr uint16_t kKeepTogether = 0x0001;
constexpr uint16_t kKeepWithNext = 0x0008;
constexpr uint16_t kPageBreakBefore = 0x0010;
constexpr uint16_t kWidow2 = 0x0020;
constexpr uint16_t kWidow3 = 0x0040;
constexpr uint16_t kWidow4 = 0x0080;

// lineSpacing
constexpr uint16_t kLineSpacingExact = 0x8000;

// borderFlags
constexpr uint16_t kBorderLeft = 0x1;
constexpr uint16_t kBorderRight = 0x2;
constexpr uint16_t kBorderTop = 0x4;
constexpr uint16_t kBorderBottom = 0x8;
constexpr uint16_t kBorderSingle = 0x20;
constexpr uint16_t kBorderDouble = 0x40;

// charFlags
constexpr uint32_t kCharFontName = 0x1;
constexpr uint32_t kCharFontSize = 0x2;
constexpr uint32_t kCharFontWeight = 0x4;
constexpr uint32_t kCharItalic = 0x8;
constexpr uint32_t kCharUnderline = 0x10;
constexpr uint32_t kCharStrikeout = 0x20;
constexpr uint32_t kCharTextColor = 0x80;
constexpr uint32_t kCharBackColor = 0x100;

// paraPresence
constexpr uint32_t kParaAlignment = 0x1;
constexpr uint32_t kParaLeftIndent = 0x2;
constexpr uint32_t kParaRightIndent = 0x4;
constexpr uint32_t kParaFirstLineIndent = 0x8;
constexpr uint32_t kParaSpaceBefore = 0x10;
constexpr uint32_t kParaSpaceAfter = 0x20;
constexpr uint32_t kParaLineSpacing = 0x40;
constexpr uint32_t kParaBorderFlags = 0x80;
constexpr uint32_t kParaBorderWidth = 0x100;
constexpr uint32_t kParaBorderDistance = 0x200;
constexpr uint32_t kParaListType = 0x800;
constexpr uint32_t kParaListParam1 = 0x1000;
constexpr uint32_t kParaListParam3 = 0x2000;
constexpr uint32_t kParaListParam5 = 0x4000;
constexpr uint32_t kParaListParam6 = 0x8000;
constexpr uint32_t kParaBulletChar = 0x10000;
constexpr uint32_t kParaListParam7 = 0x20000;
constexpr uint32_t kParaListParam2 = 0x40000;
constexpr uint32_t kParaListParam4 = 0x80000;
constexpr uint32_t kParaFlagBits = 0x100000;  // the paraFlags bits other than alignment

// listType
constexpr uint16_t kListNone = 1;
constexpr uint16_t kListBullet = 2;
constexpr uint16_t kListDecimal = 3;
constexpr uint16_t kListLowerAlpha = 4;
constexpr uint16_t kListUpperAlpha = 5;
constexpr uint16_t kListUpperRoman = 6;
constexpr uint16_t kListLowerRoman = 7;
// bulletChar of a bullet list
constexpr uint8_t kBulletDisc = 0xB7;
constexpr uint8_t kBulletCircle = 0x6F;
constexpr uint8_t kBulletSquare = 0x7F;
}  // namespace rec

// ---- Attribute items ----
namespace item {
constexpr size_t kItemSize = 0;     // u32: 16, 17, 20 or 100
constexpr size_t kItemType = 4;     // u32
constexpr size_t kItemValue = 8;    // u32, an AttributeValue
constexpr size_t kPayloadType = 12; // u32
constexpr size_t kPayload = 16;
constexpr size_t kHeadSize = 16;

constexpr uint32_t kPayloadNone = 0;
constexpr uint32_t kPayloadI32 = 3;
constexpr uint32_t kPayloadU8 = 17;

constexpr uint32_t kSizeHead = 16;
constexpr uint32_t kSizeU8 = 17;
constexpr uint32_t kSizeI32 = 20;
constexpr uint32_t kSizeTablePart = 100;
}  // namespace item

enum ItemType : uint32_t {
    kItemElementKind = 1,
    kItemFontSizeRelative = 2,
    kItemMarginLeft = 4,
    kItemMarginTop = 5,
    kItemMarginRight = 6,
    kItemMarginBottom = 7,
    kItemWhiteSpace = 8,
    kItemWidth = 9,
    kItemFirstLineIndentRelative = 12,
    kItemPosition = 13,
    kItemTop = 14,
    kItemLeft = 15,
    kItemRight = 16,
    kItemBottom = 17,
    kItemHeight = 18,
    kItemFloat = 19,
    kItemPageBreakAfter = 20,
    kItemPageBreakBefore = 21,
    kItemStackingOrder = 22,
    kItemOpacity = 23,
    kItemColorAlpha = 24,
};

enum AttributeValue : uint32_t {
    kAttrNone = 0,
    kAttrUnitEm100 = 1,   // hundredths of an em
    kAttrUnitTwips = 4,
    kAttrUnitPercent = 5,
    kAttrWhiteSpaceNormal = 25,
    kAttrWhiteSpacePre = 26,
    kAttrWhiteSpaceNoWrap = 27,
    kAttrPositionStatic = 28,
    kAttrPositionRelative = 29,
    kAttrPositionAbsolute = 30,
    kAttrPositionFixed = 31,
    kAttrRight = 33,
    kAttrLeft = 34,
    kAttrAlways = 35,
    kAttrAvoid = 36,
    kAttrAuto = 37,
};

enum ElementKind : uint32_t {
    kElementInline = 6,
    kElementBlock = 7,
    kElementRunIn = 8,
    kElementCompact = 9,
    kElementMarker = 10,
    kElementTable = 11,
    kElementInlineTable = 12,
    kElementTableRowGroup = 13,
    kElementTableHeaderGroup = 14,
    kElementTableFooterGroup = 15,
    kElementTableRow = 16,
    kElementTableColumnGroup = 17,
    kElementTableColumn = 18,
    kElementTableCell = 19,
    kElementTableCaption = 20,
    kElementNotDisplayed = 21,
    kElementHidden = 22,
    kElementListItem = 23,
};

constexpr bool isTablePart(uint32_t kind) {
    return kind == kElementTable || kind == kElementInlineTable || kind == kElementTableRow ||
           kind == kElementTableCell;
}

// ---- TableFormat (payload of a table part's element-kind item) ----
namespace table {
constexpr size_t kBorderLeftWidth = 0;     // u16
constexpr size_t kBorderTopWidth = 2;      // u16
constexpr size_t kBorderRightWidth = 4;    // u16
constexpr size_t kBorderBottomWidth = 6;   // u16
constexpr size_t kPaddingLeft = 8;         // u16, 30 when not given
constexpr size_t kPaddingTop = 10;         // u16, 0 when not given
constexpr size_t kPaddingRight = 12;       // u16, 30 when not given
constexpr size_t kPaddingBottom = 14;      // u16, 0 when not given
constexpr size_t kBackColor = 16;          // u32, 0x50000000 when not given
constexpr size_t kVerticalAlign = 20;      // u8: 0 top, 1 middle, 2 bottom
constexpr size_t kBorderLeftColor = 32;    // u32
constexpr size_t kBorderTopColor = 36;     // u32
constexpr size_t kBorderRightColor = 40;   // u32
constexpr size_t kBorderBottomColor = 44;  // u32
constexpr size_t kTableFlags = 80;         // u32
constexpr size_t kSize = 84;

constexpr uint16_t kDefaultPaddingLeftRight = 30;

constexpr uint32_t kFlagBorderLeftWidth = 0x1;
constexpr uint32_t kFlagBorderTopWidth = 0x2;
constexpr uint32_t kFlagBorderRightWidth = 0x4;
constexpr uint32_t kFlagBorderBottomWidth = 0x8;
constexpr uint32_t kFlagPaddingLeft = 0x10;
constexpr uint32_t kFlagPaddingTop = 0x20;
constexpr uint32_t kFlagPaddingRight = 0x40;
constexpr uint32_t kFlagPaddingBottom = 0x80;
constexpr uint32_t kFlagBorderLeftColor = 0x100;
constexpr uint32_t kFlagBorderTopColor = 0x200;
constexpr uint32_t kFlagBorderRightColor = 0x400;
constexpr uint32_t kFlagBorderBottomColor = 0x800;
constexpr uint32_t kFlagBackColor = 0x1000;
constexpr uint32_t kFlagVerticalAlign = 0x2000;
}  // namespace table

}  // namespace cssfilter::hostformat
