#include "cli/css_terms.h"

namespace cssfilter::cli {

namespace {

std::string joinedWithOr(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += i + 1 == parts.size() ? " or " : ", ";
        out += parts[i];
    }
    return out;
}

}  // namespace

AcceptedValues acceptedValues(PropertyId id) {
    using K = ValueKind;
    switch (id) {
        case prop::kBackgroundAttachment: return {K::Keywords, {"fixed", "scroll"}};
        case prop::kBackgroundColor:
        case prop::kBorderBottomColor:
        case prop::kBorderLeftColor:
        case prop::kBorderRightColor:
        case prop::kBorderTopColor:
        case prop::kColor:
        case prop::kTextDecorationColor: return {K::Colour, {}};
        case prop::kBorderBottomStyle:
        case prop::kBorderLeftStyle:
        case prop::kBorderRightStyle:
        case prop::kBorderTopStyle:
        case prop::kOutlineStyle:
            return {K::BorderStyle,
                    {"none", "hidden", "dotted", "dashed", "solid", "double", "groove", "ridge", "inset", "outset"}};
        case prop::kBorderBottomWidth:
        case prop::kBorderLeftWidth:
        case prop::kBorderRightWidth:
        case prop::kBorderTopWidth:
        case prop::kOutlineWidth: return {K::Length, {"thin", "medium", "thick"}};
        case prop::kBorderCollapse: return {K::Keywords, {"collapse", "separate"}};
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
        case prop::kWidth: return {K::Length, {}};
        case prop::kBottom:
        case prop::kLeft:
        case prop::kRight:
        case prop::kTop:
        case prop::kHeight: return {K::Length, {"auto"}};
        case prop::kCaptionSide: return {K::Keywords, {"top", "bottom"}};
        case prop::kClear: return {K::Keywords, {"none", "left", "right", "both"}};
        case prop::kDirection: return {K::Keywords, {"ltr", "rtl"}};
        case prop::kDisplay:
            return {K::Keywords,
                    {"none", "inline", "block", "list-item", "run-in", "table", "inline-table", "table-row-group",
                     "table-header-group", "table-footer-group", "table-row", "table-column-group", "table-column",
                     "table-cell", "table-caption"}};
        case prop::kEmptyCells: return {K::Keywords, {"show", "hide"}};
        case prop::kFloat: return {K::Keywords, {"none", "left", "right"}};
        case prop::kFontFamily:
        case prop::kFontSize:
        case prop::kOrphans:
        case prop::kTextDecoration:
        case prop::kWidows:
        case prop::kQuotes: return {K::Anything, {}};
        case prop::kFontStyle: return {K::Keywords, {"italic", "oblique", "normal"}};
        case prop::kFontVariant: return {K::Keywords, {"normal", "small-caps"}};
        case prop::kFontWeight:
            return {K::Keywords,
                    {"normal", "bold", "bolder", "lighter", "light", "100", "200", "300", "400", "500", "600", "700",
                     "800", "900"}};
        case prop::kLetterSpacing:
        case prop::kLineHeight:
        case prop::kWordSpacing: return {K::Length, {"normal"}};
        case prop::kListStylePosition: return {K::Keywords, {"inside", "outside"}};
        case prop::kListStyleType:
            return {K::Keywords,
                    {"none", "disc", "circle", "square", "decimal", "decimal-leading-zero", "lower-roman",
                     "upper-roman", "lower-greek", "lower-alpha", "lower-latin", "upper-alpha", "upper-latin",
                     "armenian", "georgian"}};
        case prop::kOpacity: return {K::Number, {}};
        case prop::kOutlineColor: return {K::Colour, {"invert"}};
        case prop::kOverflow: return {K::Keywords, {"hidden", "auto", "visible", "scroll"}};
        case prop::kPageBreakAfter:
        case prop::kPageBreakBefore: return {K::Keywords, {"left", "right", "auto", "always", "avoid"}};
        case prop::kPageBreakInside: return {K::Keywords, {"auto", "avoid"}};
        case prop::kPosition: return {K::Keywords, {"absolute", "fixed", "relative", "static"}};
        case prop::kTableLayout: return {K::Keywords, {"auto", "fixed"}};
        case prop::kTextAlign: return {K::Keywords, {"left", "right", "center", "justify"}};
        case prop::kTextTransform: return {K::Keywords, {"none", "capitalize", "uppercase", "lowercase"}};
        case prop::kUnicodeBidi: return {K::Keywords, {"normal", "embed", "bidi-override"}};
        case prop::kVerticalAlign:
            return {K::Keywords, {"baseline", "sub", "super", "top", "text-top", "middle", "bottom", "text-bottom"}};
        case prop::kVisibility: return {K::Keywords, {"hidden", "visible", "collapse"}};
        case prop::kWhiteSpace: return {K::Keywords, {"normal", "nowrap", "pre"}};
        case prop::kZIndex: return {K::Integer, {"auto"}};
        default: return {K::Nothing, {}};
    }
}

std::string describeAccepted(const AcceptedValues& accepted) {
    std::vector<std::string> parts;
    switch (accepted.kind) {
        case ValueKind::Nothing: return {};
        case ValueKind::Anything: return "any value";
        case ValueKind::Keywords: break;
        case ValueKind::Length: parts.emplace_back("a length"); break;
        case ValueKind::Colour: parts.emplace_back("a colour"); break;
        case ValueKind::BorderStyle: break;
        case ValueKind::Number: parts.emplace_back("a number"); break;
        case ValueKind::Integer: parts.emplace_back("an integer"); break;
    }
    if (accepted.kind == ValueKind::BorderStyle) {
        std::vector<std::string> styles(accepted.keywords.begin(), accepted.keywords.end());
        return "a border style (" + joinedWithOr(styles) + ")";
    }
    for (std::string_view keyword : accepted.keywords) parts.emplace_back(keyword);
    return joinedWithOr(parts);
}

std::string propertyName(PropertyId id, std::string_view fallback) {
    const char* name = propertyNameOf(id);
    return name != nullptr ? std::string(name) : std::string(fallback);
}

}  // namespace cssfilter::cli
