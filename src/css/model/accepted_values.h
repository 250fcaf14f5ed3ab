#pragma once
// What each property accepts, one row per property in PropertyId order: the kinds of value it
// takes and its keywords. The reader's validation and the words explain prints both read it.
//
// A new kind of value is a new bit below, its test in the reader's acceptsKind and its words
// in the CLI's describeAccepted; the rows then name it where it applies.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "css/model/keywords.h"

namespace cssfilter {

namespace accepted {

// The kinds of value besides the keywords; a row may take several.
using Kinds = uint16_t;
constexpr Kinds kAnyText = 1u << 0;       // any value, kept as written, an empty one included
constexpr Kinds kNonEmptyText = 1u << 1;  // any value but an empty one
constexpr Kinds kLength = 1u << 2;        // a length or a percentage, a bare zero included
constexpr Kinds kColour = 1u << 3;        // a colour: #rgb, #rrggbb, rgb(...) or a colour name
constexpr Kinds kNumber = 1u << 4;        // a decimal number
constexpr Kinds kInteger = 1u << 5;       // an integer
constexpr Kinds kBorderStyle = 1u << 6;   // the keywords are the border styles, and named so

// A run of keywords that must stay consecutive in value_list.inc, for the code that tests
// membership by range.
struct KeywordRange {
    ValueId first;
    ValueId last;
    constexpr bool holds(ValueId id) const { return id >= first && id <= last; }
};

// True when the ids follow one another without a gap: the run's order in value_list.inc.
template <size_t N>
constexpr bool consecutive(const std::array<ValueId, N>& ids) {
    for (size_t i = 1; i < N; ++i) {
        if (ids[i] != ids[i - 1] + 1) return false;
    }
    return true;
}
template <size_t N>
constexpr KeywordRange rangeOf(const std::array<ValueId, N>& run) {
    return {run.front(), run.back()};
}

template <size_t... N>
constexpr std::array<ValueId, (N + ...)> join(const std::array<ValueId, N>&... parts) {
    std::array<ValueId, (N + ...)> out{};
    size_t at = 0;
    ((std::copy(parts.begin(), parts.end(), out.begin() + static_cast<std::ptrdiff_t>(at)), at += N), ...);
    return out;
}

// ---- the runs, each checked against value_list.inc's order ----
constexpr std::array<ValueId, 10> kBorderStyles = {val::kNone,  val::kHidden, val::kDotted, val::kDashed,
                                                   val::kSolid, val::kDouble, val::kGroove, val::kRidge,
                                                   val::kInset, val::kOutset};
static_assert(consecutive(kBorderStyles), "value_list.inc keeps the border styles together, in this order");
constexpr KeywordRange kBorderStyleRange = rangeOf(kBorderStyles);

constexpr std::array<ValueId, 14> kFontWeights = {val::kNormal, val::kBold, val::kBolder, val::kLighter, val::kLight,
                                                  val::k100,    val::k200,  val::k300,    val::k400,     val::k500,
                                                  val::k600,    val::k700,  val::k800,    val::k900};
static_assert(consecutive(kFontWeights), "value_list.inc keeps the font weights together, in this order");
constexpr KeywordRange kFontWeightRange = rangeOf(kFontWeights);
static_assert(kFontWeights[0] == val::kNormal);
constexpr KeywordRange kWeightsBesideNormal{kFontWeights[1], kFontWeights.back()};  // normal is also a font style

// The list types of one run; armenian and georgian lie elsewhere and are named one by one.
constexpr std::array<ValueId, 12> kListTypeRun = {val::kDisc,       val::kCircle,     val::kSquare,
                                                  val::kDecimal,    val::kDecimalLeadingZero,
                                                  val::kLowerRoman, val::kUpperRoman, val::kLowerGreek,
                                                  val::kLowerAlpha, val::kLowerLatin, val::kUpperAlpha,
                                                  val::kUpperLatin};
static_assert(consecutive(kListTypeRun), "value_list.inc keeps these list types together, in this order");
constexpr KeywordRange kListTypeRange = rangeOf(kListTypeRun);

// The display keywords of tables.
constexpr std::array<ValueId, 10> kTableDisplays = {
    val::kTable,          val::kInlineTable, val::kTableRowGroup,    val::kTableHeaderGroup, val::kTableFooterGroup,
    val::kTableRow,       val::kTableColumnGroup, val::kTableColumn, val::kTableCell,        val::kTableCaption};

// ---- the keyword sets, in the order explain names them ----
constexpr std::array<ValueId, 1> kAutoOnly = {val::kAuto};
constexpr std::array<ValueId, 1> kNormalOnly = {val::kNormal};
constexpr std::array<ValueId, 2> kBackgroundAttachments = {val::kFixed, val::kScroll};
constexpr std::array<ValueId, 3> kBorderWidths = {val::kThin, val::kMedium, val::kThick};
constexpr std::array<ValueId, 2> kBorderCollapses = {val::kCollapse, val::kSeparate};
constexpr std::array<ValueId, 2> kCaptionSides = {val::kTop, val::kBottom};
constexpr std::array<ValueId, 4> kClears = {val::kNone, val::kLeft, val::kRight, val::kBoth};
constexpr std::array<ValueId, 2> kDirections = {val::kLtr, val::kRtl};
constexpr auto kDisplays =
    join(std::array<ValueId, 5>{val::kNone, val::kInline, val::kBlock, val::kListItem, val::kRunIn}, kTableDisplays);
constexpr std::array<ValueId, 2> kEmptyCellsKeywords = {val::kShow, val::kHide};
constexpr std::array<ValueId, 3> kFloats = {val::kNone, val::kLeft, val::kRight};
constexpr std::array<ValueId, 3> kFontStyles = {val::kItalic, val::kOblique, val::kNormal};
constexpr std::array<ValueId, 2> kFontVariants = {val::kNormal, val::kSmallCaps};
constexpr std::array<ValueId, 2> kListStylePositions = {val::kInside, val::kOutside};
constexpr auto kListStyleTypes = join(std::array<ValueId, 1>{val::kNone}, kListTypeRun,
                                      std::array<ValueId, 2>{val::kArmenian, val::kGeorgian});
constexpr std::array<ValueId, 1> kOutlineColors = {val::kInvert};
constexpr std::array<ValueId, 1> kBackgroundColors = {val::kTransparent};  // no background
constexpr std::array<ValueId, 4> kOverflows = {val::kHidden, val::kAuto, val::kVisible, val::kScroll};
constexpr std::array<ValueId, 5> kPageBreaks = {val::kLeft, val::kRight, val::kAuto, val::kAlways, val::kAvoid};
constexpr std::array<ValueId, 2> kPageBreaksInside = {val::kAuto, val::kAvoid};
constexpr std::array<ValueId, 4> kPositions = {val::kAbsolute, val::kFixed, val::kRelative, val::kStatic};
constexpr std::array<ValueId, 2> kTableLayouts = {val::kAuto, val::kFixed};
constexpr std::array<ValueId, 4> kTextAligns = {val::kLeft, val::kRight, val::kCenter, val::kJustify};
constexpr std::array<ValueId, 4> kTextTransforms = {val::kNone, val::kCapitalize, val::kUppercase, val::kLowercase};
constexpr std::array<ValueId, 3> kUnicodeBidis = {val::kNormal, val::kEmbed, val::kBidiOverride};
constexpr std::array<ValueId, 8> kVerticalAligns = {val::kBaseline, val::kSub,    val::kSuper,  val::kTop,
                                                    val::kTextTop,  val::kMiddle, val::kBottom, val::kTextBottom};
constexpr std::array<ValueId, 3> kVisibilities = {val::kHidden, val::kVisible, val::kCollapse};
constexpr std::array<ValueId, 3> kWhiteSpaces = {val::kNormal, val::kNowrap, val::kPre};

struct Row {
    PropertyId id;
    Kinds kinds;                        // 0: keywords only, or nothing at all without them
    std::span<const ValueId> keywords;  // in the order explain names them

    constexpr bool takesKeyword(ValueId value) const {
        if (value == val::kNoKeyword) return false;
        return std::find(keywords.begin(), keywords.end(), value) != keywords.end();
    }
};

// Shorthands take nothing themselves: the reader expands them into the properties they set.
constexpr Row kRows[] = {
    {prop::kBackground, 0, {}},
    {prop::kBackgroundAttachment, 0, kBackgroundAttachments},
    {prop::kBackgroundColor, kColour, kBackgroundColors},
    {prop::kBackgroundImage, 0, {}},
    {prop::kBackgroundPosition, 0, {}},
    {prop::kBackgroundRepeat, 0, {}},
    {prop::kBorder, 0, {}},
    {prop::kBorderBottom, 0, {}},
    {prop::kBorderBottomColor, kColour, {}},
    {prop::kBorderBottomStyle, kBorderStyle, kBorderStyles},
    {prop::kBorderBottomWidth, kLength, kBorderWidths},
    {prop::kBorderCollapse, 0, kBorderCollapses},
    {prop::kBorderColor, 0, {}},
    {prop::kBorderLeft, 0, {}},
    {prop::kBorderLeftColor, kColour, {}},
    {prop::kBorderLeftStyle, kBorderStyle, kBorderStyles},
    {prop::kBorderLeftWidth, kLength, kBorderWidths},
    {prop::kBorderRight, 0, {}},
    {prop::kBorderRightColor, kColour, {}},
    {prop::kBorderRightStyle, kBorderStyle, kBorderStyles},
    {prop::kBorderRightWidth, kLength, kBorderWidths},
    {prop::kBorderSpacing, kLength, {}},
    {prop::kBorderStyle, 0, {}},
    {prop::kBorderTop, 0, {}},
    {prop::kBorderTopColor, kColour, {}},
    {prop::kBorderTopStyle, kBorderStyle, kBorderStyles},
    {prop::kBorderTopWidth, kLength, kBorderWidths},
    {prop::kBorderWidth, 0, {}},
    {prop::kBottom, kLength, kAutoOnly},
    {prop::kCaptionSide, 0, kCaptionSides},
    {prop::kClear, 0, kClears},
    {prop::kClip, 0, {}},
    {prop::kColor, kColour, {}},
    {prop::kContent, 0, {}},
    {prop::kCounterIncrement, 0, {}},
    {prop::kCounterReset, 0, {}},
    {prop::kCursor, 0, {}},
    {prop::kDirection, 0, kDirections},
    {prop::kDisplay, 0, kDisplays},
    {prop::kEmptyCells, 0, kEmptyCellsKeywords},
    {prop::kFloat, 0, kFloats},
    {prop::kFont, 0, {}},
    {prop::kFontFamily, kAnyText, {}},
    {prop::kFontSize, kAnyText, {}},
    {prop::kFontSizeAdjust, 0, {}},
    {prop::kFontStretch, 0, {}},
    {prop::kFontStyle, 0, kFontStyles},
    {prop::kFontVariant, 0, kFontVariants},
    {prop::kFontWeight, 0, kFontWeights},
    {prop::kHeight, kLength, kAutoOnly},
    {prop::kLeft, kLength, kAutoOnly},
    {prop::kLetterSpacing, kLength, kNormalOnly},
    {prop::kLineHeight, kLength, kNormalOnly},
    {prop::kListStyle, 0, {}},
    {prop::kListStyleImage, 0, {}},
    {prop::kListStylePosition, 0, kListStylePositions},
    {prop::kListStyleType, 0, kListStyleTypes},
    {prop::kMargin, 0, {}},
    {prop::kMarginBottom, kLength, {}},
    {prop::kMarginLeft, kLength, {}},
    {prop::kMarginRight, kLength, {}},
    {prop::kMarginTop, kLength, {}},
    {prop::kMarkerOffset, 0, {}},
    {prop::kMaxHeight, kLength, {}},
    {prop::kMaxWidth, kLength, {}},
    {prop::kMinHeight, kLength, {}},
    {prop::kMinWidth, kLength, {}},
    {prop::kOpacity, kNumber, {}},
    {prop::kOrphans, kAnyText, {}},
    {prop::kOutline, 0, {}},
    {prop::kOutlineColor, kColour, kOutlineColors},
    {prop::kOutlineStyle, kBorderStyle, kBorderStyles},
    {prop::kOutlineWidth, kLength, kBorderWidths},
    {prop::kOverflow, 0, kOverflows},
    {prop::kPadding, 0, {}},
    {prop::kPaddingBottom, kLength, {}},
    {prop::kPaddingLeft, kLength, {}},
    {prop::kPaddingRight, kLength, {}},
    {prop::kPaddingTop, kLength, {}},
    {prop::kPage, 0, {}},
    {prop::kPageBreakAfter, 0, kPageBreaks},
    {prop::kPageBreakBefore, 0, kPageBreaks},
    {prop::kPageBreakInside, 0, kPageBreaksInside},
    {prop::kPosition, 0, kPositions},
    {prop::kQuotes, kNonEmptyText, {}},
    {prop::kRight, kLength, kAutoOnly},
    {prop::kSize, 0, {}},
    {prop::kTableLayout, 0, kTableLayouts},
    {prop::kTextAlign, 0, kTextAligns},
    {prop::kTextDecoration, kAnyText, {}},
    {prop::kTextDecorationColor, kColour, {}},
    {prop::kTextIndent, kLength, {}},
    {prop::kTextShadow, 0, {}},
    {prop::kTextTransform, 0, kTextTransforms},
    {prop::kTop, kLength, kAutoOnly},
    {prop::kUnicodeBidi, 0, kUnicodeBidis},
    {prop::kVerticalAlign, 0, kVerticalAligns},
    {prop::kVisibility, 0, kVisibilities},
    {prop::kWhiteSpace, 0, kWhiteSpaces},
    {prop::kWidows, kAnyText, {}},
    {prop::kWidth, kLength, {}},
    {prop::kWordSpacing, kLength, kNormalOnly},
    {prop::kZIndex, kInteger, kAutoOnly},
};
static_assert(std::size(kRows) == kPropertyCount);

constexpr bool rowsInPropertyOrder() {
    for (size_t i = 0; i < std::size(kRows); ++i) {
        if (kRows[i].id != static_cast<PropertyId>(i)) return false;
    }
    return true;
}
static_assert(rowsInPropertyOrder(), "one row per property, in PropertyId order");

}  // namespace accepted

// The row of a property; null for an id outside 0..102.
constexpr const accepted::Row* acceptedValuesOf(PropertyId id) {
    if (id < 0 || id >= kPropertyCount) return nullptr;
    return &accepted::kRows[id];
}

}  // namespace cssfilter
