#pragma once
// The fixed CSS vocabulary: 103 properties and 173 value keywords, each known by its number.
#include <cstdint>
#include <string_view>

namespace cssfilter {

using PropertyId = int16_t;
using ValueId = int32_t;

// propertyIdOf's answer for a name in no row; distinct from every id, 0 (background) included.
constexpr PropertyId kUnknownProperty = -1;
constexpr int kPropertyCount = 103;
constexpr int kValueCount = 173;

namespace prop {
enum : PropertyId {
#define X(name, ident, initial, inherited) ident,
#include "css/model/property_list.inc"
#undef X
};
}  // namespace prop

namespace val {
enum : ValueId {
    kNoKeyword = 0,
#define X(name, ident) ident,
#include "css/model/value_list.inc"
#undef X
};
}  // namespace val

struct PropertyRow {
    const char* name;
    int32_t id;
    const char* initial;  // empty text where the property has none, never null
    int32_t inherited;
};

struct ValueRow {
    const char* name;
    int32_t id;
};

// Exact, case-sensitive lookups; nothing allocated, constant time.
const PropertyRow* lookupProperty(const char* text, size_t length);
const ValueRow* lookupValueKeyword(const char* text, size_t length);

// Folds ASCII case first; kUnknownProperty for a null or unknown name.
PropertyId propertyIdOf(const char* name);
PropertyId propertyIdOf(std::string_view name);
// Exact match, no case folding; 0 when the text is no keyword.
ValueId valueIdOf(const char* keyword);
ValueId valueIdOf(std::string_view keyword);
// The keyword of the text with its ASCII case folded, as valueIdOf(LoweredText(text)) without
// the copy; 0 when it is no keyword.
ValueId valueIdOfAnyCase(std::string_view text);
// The name in the table, or null for an id outside 0..102.
const char* propertyNameOf(PropertyId id);
// The keyword of a value id, or null for an id outside 1..173.
const char* valueNameOf(ValueId id);

}  // namespace cssfilter
