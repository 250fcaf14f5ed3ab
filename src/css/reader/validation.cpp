// The gate every declaration passes: the property must be known and must accept the value.
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/chars.h"
#include "common/text.h"
#include "css/model/colors.h"
#include "css/model/lowered_text.h"
#include "css/reader/modern_values.h"
#include "css/reader/reader_internal.h"

namespace cssfilter::reader {
namespace {

bool isOneOf(ValueId id, std::initializer_list<ValueId> accepted) {
    if (id == val::kNoKeyword) return false;
    for (const ValueId a : accepted) {
        if (a == id) return true;
    }
    return false;
}

bool isInRange(ValueId id, ValueId first, ValueId last) { return id >= first && id <= last; }

// An optional sign, then only zeros and at most one point, with at least one zero.
bool isBareZero(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    bool sawZero = false;
    bool sawPoint = false;
    for (; i < text.size(); ++i) {
        if (text[i] == '0') {
            sawZero = true;
        } else if (text[i] == '.' && !sawPoint) {
            sawPoint = true;
        } else {
            return false;
        }
    }
    return sawZero;
}

bool isLengthUnit(std::string_view pair) {
    static constexpr std::string_view kUnits[] = {"cm", "em", "in", "mm", "pc", "pt", "px"};
    for (const std::string_view unit : kUnits) {
        if (pair == unit) return true;
    }
    return false;
}

}  // namespace

void addDeclaration(DeclarationTarget list, std::string_view name, std::string_view value, ReaderObserver* observer) {
    const PropertyId id = propertyIdOf(name);
    if (id == kUnknownProperty) {
        if (observer) observer->declarationDropped(ReaderDrop::UnknownProperty, id, name);
        return;
    }
    addDeclaration(list, id, value, observer);
}

void addDeclaration(DeclarationTarget list, PropertyId id, std::string_view value, ReaderObserver* observer) {
    std::string rewritten;
    const std::string_view trimmed = modernValue(id, trimTrailing(value), rewritten);
    if (!isValidValue(id, trimmed)) {
        if (observer) observer->declarationDropped(ReaderDrop::RejectedValue, id, trimmed);
        return;
    }
    const StyleFactory& factory = styleFactory();
    if (auto declaration = list.arena ? factory.newDeclaration(*list.arena, id, trimmed) : factory.newDeclaration(id, trimmed)) {
        if (observer) observer->declarationKept(id, declaration->value());
        list.list.push_back(std::move(declaration));
    }
}

bool isValidValue(PropertyId id, std::string_view value) {
    if (acceptsModernValue(id, value)) return true;
    // These take any value as it is; the rest look at its lower-case form.
    switch (id) {
        case prop::kFontFamily:
        case prop::kFontSize:
        case prop::kOrphans:
        case prop::kTextDecoration:
        case prop::kWidows:
            return true;
        case prop::kQuotes:
            return !value.empty();
        default:
            break;
    }
    const LoweredText lowered(value);
    const std::string_view lower = lowered;
    const ValueId v = valueIdOf(lower);
    const auto lengthOr = [&](std::initializer_list<ValueId> keywords) {
        return isOneOf(v, keywords) || isLength(lower);
    };
    switch (id) {
        case prop::kBackgroundAttachment:
            return isOneOf(v, {val::kFixed, val::kScroll});
        case prop::kBackgroundColor:
        case prop::kBorderBottomColor:
        case prop::kBorderLeftColor:
        case prop::kBorderRightColor:
        case prop::kBorderTopColor:
        case prop::kColor:
        case prop::kTextDecorationColor:
            return isColor(lower);
        case prop::kBorderBottomStyle:
        case prop::kBorderLeftStyle:
        case prop::kBorderRightStyle:
        case prop::kBorderTopStyle:
        case prop::kOutlineStyle:
            return isBorderStyle(lower);
        case prop::kBorderBottomWidth:
        case prop::kBorderLeftWidth:
        case prop::kBorderRightWidth:
        case prop::kBorderTopWidth:
        case prop::kOutlineWidth:
            return lengthOr({val::kMedium, val::kThick, val::kThin});
        case prop::kBorderCollapse:
            return isOneOf(v, {val::kCollapse, val::kSeparate});
        case prop::kBorderSpacing:
        case prop::kMarginBottom:
        case prop::kMarginLeft:
        case prop::kMarginRight:
        case prop::kMarginTop:
        case prop::kMaxHeight:
        case prop::kMaxWidth:
        case prop::kMinHeight:
        case prop::kMinWidth:
        case prop::kPaddingBottom:
        case prop::kPaddingLeft:
        case prop::kPaddingRight:
        case prop::kPaddingTop:
        case prop::kTextIndent:
        case prop::kWidth:
            return isLength(lower);
        case prop::kBottom:
        case prop::kLeft:
        case prop::kRight:
        case prop::kTop:
        case prop::kHeight:
            return lengthOr({val::kAuto});
        case prop::kCaptionSide:
            return isOneOf(v, {val::kTop, val::kBottom});
        case prop::kClear:
            return isOneOf(v, {val::kNone, val::kLeft, val::kRight, val::kBoth});
        case prop::kDirection:
            return isOneOf(v, {val::kLtr, val::kRtl});
        case prop::kDisplay:
            return isOneOf(v, {val::kNone, val::kInline, val::kBlock, val::kListItem, val::kRunIn}) ||
                   isInRange(v, val::kTable, val::kTableCaption);
        case prop::kEmptyCells:
            return isOneOf(v, {val::kShow, val::kHide});
        case prop::kFloat:
            return isOneOf(v, {val::kNone, val::kLeft, val::kRight});
        case prop::kFontStyle:
            return isOneOf(v, {val::kItalic, val::kOblique, val::kNormal});
        case prop::kFontVariant:
            return isOneOf(v, {val::kNormal, val::kSmallCaps});
        case prop::kFontWeight:
            return isInRange(v, val::kNormal, val::k900);
        case prop::kLetterSpacing:
        case prop::kLineHeight:
        case prop::kWordSpacing:
            return lengthOr({val::kNormal});
        case prop::kListStylePosition:
            return isOneOf(v, {val::kInside, val::kOutside});
        case prop::kListStyleType:
            return v == val::kNone || isInRange(v, val::kDisc, val::kUpperLatin) ||
                   isOneOf(v, {val::kArmenian, val::kGeorgian});
        case prop::kOpacity:
            return isNumber(lower);
        case prop::kOutlineColor:
            return v == val::kInvert || isColor(lower);
        case prop::kOverflow:
            return isOneOf(v, {val::kHidden, val::kAuto, val::kVisible, val::kScroll});
        case prop::kPageBreakAfter:
        case prop::kPageBreakBefore:
            return isOneOf(v, {val::kLeft, val::kRight, val::kAuto, val::kAlways, val::kAvoid});
        case prop::kPageBreakInside:
            return isOneOf(v, {val::kAuto, val::kAvoid});
        case prop::kPosition:
            return isOneOf(v, {val::kAbsolute, val::kFixed, val::kRelative, val::kStatic});
        case prop::kTableLayout:
            return isOneOf(v, {val::kAuto, val::kFixed});
        case prop::kTextAlign:
            return isOneOf(v, {val::kLeft, val::kRight, val::kCenter, val::kJustify});
        case prop::kTextTransform:
            return isOneOf(v, {val::kNone, val::kCapitalize, val::kUppercase, val::kLowercase});
        case prop::kUnicodeBidi:
            return isOneOf(v, {val::kNormal, val::kEmbed, val::kBidiOverride});
        case prop::kVerticalAlign:
            return isOneOf(v, {val::kBaseline, val::kSub, val::kSuper, val::kTop, val::kTextTop, val::kMiddle,
                               val::kBottom, val::kTextBottom});
        case prop::kVisibility:
            return isOneOf(v, {val::kHidden, val::kVisible, val::kCollapse});
        case prop::kWhiteSpace:
            return isOneOf(v, {val::kNormal, val::kNowrap, val::kPre});
        case prop::kZIndex:
            return v == val::kAuto || isInteger(lower);
        default:
            return false;
    }
}

bool isLength(std::string_view text) {
    if (text.empty()) return false;
    if (isBareZero(text)) return true;
    const auto first = static_cast<unsigned char>(text[0]);
    if (!isDigitByte(first) && first != '-' && first != '+' && first != '.') return false;
    size_t i = first == '-' || first == '+' ? 1 : 0;
    while (i < text.size() && (isDigitByte(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
    if (i == text.size()) return false;
    if (text[i] == '%') return true;
    // Only the two unit bytes count; what follows them is not looked at.
    return text.size() - i >= 2 && isLengthUnit(text.substr(i, 2));
}

bool isColor(std::string_view text) {
    text = trimTrailing(text);
    if (text.size() < 3) return false;
    if (text.substr(0, 3) == "rgb" || text.substr(0, 4) == "hsl(" || text.substr(0, 5) == "hsla(") return true;
    if (text[0] == '#') {
        if (text.size() != 4 && text.size() != 7 && text.size() != 5 && text.size() != 9) return false;
        for (const char c : text.substr(1)) {
            if (!isHexDigitByte(static_cast<unsigned char>(c))) return false;
        }
        return true;
    }
    return NamedColors::lookup(LoweredText(text)).has_value();
}

bool isBorderStyle(std::string_view text) {
    return isInRange(valueIdOf(LoweredText(text).view()), val::kNone, val::kOutset);
}

bool isInteger(std::string_view text) {
    if (text.empty()) return false;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
        if (!isDigitByte(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

bool isNumber(std::string_view text) {
    if (text.empty()) return false;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) return false;
    bool sawPoint = false;
    for (; i < text.size(); ++i) {
        if (text[i] == '.') {
            if (sawPoint) return false;
            sawPoint = true;
        } else if (!isDigitByte(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace cssfilter::reader
