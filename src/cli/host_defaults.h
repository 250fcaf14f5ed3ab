#pragma once
// What the host holds in a style record for a field the style does not set: the import
// leaves such fields at zero, the host at its own "not set" values, which the export reads
// (a list type of 0 is a bullet list, of 1 no list).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/bytes.h"

namespace cssfilter::cli {

enum class PresenceWord { Character, Paragraph };  // charFlags, paraPresence

// A field of the fixed part under its presence bit, with what the host holds when the bit is clear.
struct HostField {
    size_t offset;
    size_t width;  // 1, 2 or 4 bytes
    PresenceWord word;
    uint32_t bit;
    uint32_t notSet;
    uint32_t mask;  // the bits of the field that the presence bit covers
};

// Every field that the host gives a value of its own, as the export's based-on reduction gives
// it to a removed attribute; the face names (cleared with charFlags 0x1) are not among them.
std::span<const HostField> hostDefaultFields();

// A copy of `record` in which every field of the fixed part whose presence bit is clear
// holds the host's "not set" value; the name, the items and every field that is set stay.
std::vector<uint8_t> withHostDefaults(ByteView record);

}  // namespace cssfilter::cli
