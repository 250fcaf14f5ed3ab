#pragma once
// roundtrip --check: which declarations of a sheet the host's records do not bring back when
// the exported CSS is imported again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/explain.h"
#include "cli/filter_binding.h"
#include "common/bytes.h"

namespace cssfilter::cli {

struct LostDeclaration {
    std::string style;  // UTF-8
    size_t offset = 0;  // of the declaration in the explanation's text
    std::string property;
    std::string value;
};

struct RoundtripCheck {
    size_t checked = 0;  // declarations that the import carried into a record
    std::vector<LostDeclaration> lost;
};

// Compares each record of the sheet's import (`records`) with the record of the same name that
// the import of the round trip's CSS (`exported`) gives, field by field and item by item, and
// names each carried declaration that sets something which did not come back. The fields a
// declaration sets are found by importing it alone.
RoundtripCheck checkRoundtrip(const FilterEntryPoints& filter, const Explanation& explanation,
                              const std::vector<ByteView>& records, const std::vector<uint8_t>& exported);

// "FILE:LINE:COL: warning: did not survive the round trip: style "S": PROPERTY: VALUE" lines,
// and a last line that counts them.
std::string renderRoundtripCheck(const RoundtripCheck& check, const Explanation& explanation, const std::string& file);

}  // namespace cssfilter::cli
