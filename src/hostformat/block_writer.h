#pragma once
// The smallest StyleBlock the export takes: a header, one first-table entry with no
// characters and no data, and a style section holding the given records as they stand.
#include <cstdint>
#include <vector>

#include "common/bytes.h"

namespace cssfilter::hostformat {

// The records go in unchanged and in order; their count must fit the section's 16 bits.
std::vector<uint8_t> minimalStyleBlock(const std::vector<ByteView>& records);

}  // namespace cssfilter::hostformat
