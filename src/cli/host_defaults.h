#pragma once
// What the host holds in a style record for a field the style does not set: the import
// leaves such fields at zero, the host at its own "not set" values, which the export reads
// (a list type of 0 is a bullet list, of 1 no list).
#include <cstdint>
#include <vector>

#include "common/bytes.h"

namespace cssfilter::cli {

// A copy of `record` in which every field of the fixed part whose presence bit is clear
// holds the host's "not set" value; the name, the items and every field that is set stay.
std::vector<uint8_t> withHostDefaults(ByteView record);

}  // namespace cssfilter::cli
