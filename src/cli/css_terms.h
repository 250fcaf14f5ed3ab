#pragma once
// The words explain uses for CSS: what each property takes, and why a value or a word was
// dropped, so that a dropped declaration says what would have been kept.
#include <string>
#include <string_view>
#include <vector>

#include "css/model/accepted_values.h"
#include "css/model/keywords.h"

namespace cssfilter::cli {

enum class ValueKind {
    Nothing,      // the filter keeps no value of the property
    Anything,     // every value is kept
    Keywords,     // one of `keywords`
    Length,       // a length, or one of `keywords`
    Colour,       // a colour, or one of `keywords`
    BorderStyle,  // one of `keywords`, the border styles
    Number,       // a decimal number
    Integer,      // an integer, or one of `keywords`
};

struct AcceptedValues {
    ValueKind kind = ValueKind::Nothing;  // the row's first kind
    std::vector<std::string_view> keywords;
    accepted::Kinds kinds = 0;  // every kind of the row, for the wording
};

// What the reader accepts for `id`, from the same table the reader validates with (a single
// property; shorthands take nothing themselves).
AcceptedValues acceptedValues(PropertyId id);
// "a length", "left, right, center or justify", "a colour or invert"; empty for Nothing.
std::string describeAccepted(const AcceptedValues& accepted);

// The canonical name of a property, or `fallback` for an id outside the table.
std::string propertyName(PropertyId id, std::string_view fallback = {});

}  // namespace cssfilter::cli
