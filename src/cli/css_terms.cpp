/*
 * Puts a property's row of the accepted-values table into words. acceptedValues reduces the row to
 * one leading kind but keeps the whole kind mask and the keywords, and describeAccepted builds its
 * phrase from these. The leading kind settles the special wordings; the mask supplies the rest.
 */
#include "cli/css_terms.h"

#include "css/model/accepted_values.h"

namespace cssfilter::cli {

namespace {

// {"left", "right", "center"} gives "left, right or center"; a single part stands alone and an
// empty list gives an empty string.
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
    const accepted::Row* row = acceptedValuesOf(id);
    if (row == nullptr) return {};
    AcceptedValues out;
    const accepted::Kinds kinds = row->kinds;
    out.kinds = kinds;
    // Returns a fresh value, so the mask set above is dropped: `kinds` is 0 here and the leading
    // kind alone tells the story.
    if ((kinds & (accepted::kAnyText | accepted::kNonEmptyText)) != 0) return {ValueKind::Anything, {}};
    // The order of tests ranks the kinds: a row with both length and number leads with Length.
    // With no kind matched and no keywords, it stays Nothing.
    if ((kinds & accepted::kLength) != 0) out.kind = ValueKind::Length;
    else if ((kinds & accepted::kColour) != 0) out.kind = ValueKind::Colour;
    else if ((kinds & accepted::kBorderStyle) != 0) out.kind = ValueKind::BorderStyle;
    else if ((kinds & accepted::kNumber) != 0) out.kind = ValueKind::Number;
    else if ((kinds & accepted::kInteger) != 0) out.kind = ValueKind::Integer;
    else if (!row->keywords.empty()) out.kind = ValueKind::Keywords;
    for (const ValueId keyword : row->keywords) out.keywords.emplace_back(valueNameOf(keyword));
    return out;
}

std::string describeAccepted(const AcceptedValues& accepted) {
    if (accepted.kind == ValueKind::Nothing) return {};
    if (accepted.kind == ValueKind::Anything) return "any value";
    // Handled apart because kKindWords has no entry for border styles.
    if (accepted.kind == ValueKind::BorderStyle) {
        std::vector<std::string> styles(accepted.keywords.begin(), accepted.keywords.end());
        return "a border style (" + joinedWithOr(styles) + ")";
    }
    // Every kind the row takes, in this order, then its keywords.
    static constexpr struct {
        accepted::Kinds kind;
        const char* words;
    } kKindWords[] = {
        {accepted::kLength, "a length"},
        {accepted::kColour, "a colour"},
        {accepted::kNumber, "a number"},
        {accepted::kInteger, "an integer"},
    };
    // A row taking lengths, numbers and the keyword normal reads "a length, a number or normal".
    std::vector<std::string> parts;
    for (const auto& kind : kKindWords) {
        if ((accepted.kinds & kind.kind) != 0) parts.emplace_back(kind.words);
    }
    for (std::string_view keyword : accepted.keywords) parts.emplace_back(keyword);
    return joinedWithOr(parts);
}

std::string propertyName(PropertyId id, std::string_view fallback) {
    const char* name = propertyNameOf(id);
    return name != nullptr ? std::string(name) : std::string(fallback);
}

}  // namespace cssfilter::cli
