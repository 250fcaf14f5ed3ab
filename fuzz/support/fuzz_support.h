#pragma once
// What the fuzz targets share: a broken property ends the run loudly (libFuzzer keeps the
// input, the seed runner names it), the two conversions run both through the exports and
// through the per-call objects directly (so that an exception the frame would turn into 9
// shows up as what it is), the check that a StyleList is well formed, and a StyleList's
// records wrapped into the smallest StyleBlock the export takes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "platform/platform.h"

namespace cssfilter::fuzz {

using Bytes = std::vector<uint8_t>;

// Prints "fuzz check failed: <what>" and aborts.
[[noreturn]] void checkFailed(const std::string& what);

inline void check(bool ok, const char* what) {
    if (!ok) checkFailed(what);
}

// Global blocks the platform holds right now; empty where the platform cannot tell (Win32).
std::optional<size_t> liveBlocks();
// The cursor the calling thread shows; null where the platform cannot tell.
HCURSOR shownCursor();

// A movable, zero-initialised global block of exactly `bytes`; null when none can be had.
HGLOBAL newGlobalBlock(const uint8_t* data, size_t size);
// GlobalSize bytes of a block, read under a lock.
Bytes blockBytes(HGLOBAL block);

// Texts as the host passes them: NUL-terminated 8-bit text (ended by NULs enough for a zero
// unit too, should it begin like a byte-order mark), and the same bytes read as
// UTF-16 units (an odd last byte padded with 0) after a byte-order mark, with a zero unit.
Bytes eightBitText(const uint8_t* data, size_t size);
Bytes utf8WithMark(const uint8_t* data, size_t size);
Bytes utf16WithMark(const uint8_t* data, size_t size, bool bigEndian);

struct Outcome {
    unsigned code = 0;
    Bytes bytes;  // the StyleList or the CSS text (with its NUL) on success
};

// QV_Import; checks the host-visible contract of a call whatever its result: a documented
// code, *phStyles untouched on failure, one new block on success and none on failure,
// the cursor put back.
Outcome importThroughExport(const Bytes& text);
// The same import through a CssImporter in a frame of our own: any exception other than a
// coded failure is a fault. Gives what QV_Import gives.
Outcome importDirect(const Bytes& text);

// QV_Export to memory, with the same host-visible checks; on success the text block is
// exactly count + 1 bytes and ends with its only NUL.
Outcome exportThroughExport(const Bytes& block);
Outcome exportDirect(const Bytes& block);
// QV_Export to a file (native only: a memory file); the code, and the file's bytes with a NUL
// appended so that they compare with the memory text.
std::optional<Outcome> exportToFile(const Bytes& block);

// An empty string when `list` is a well-formed StyleList: header consistent, the records
// walk exactly to its end, each name NUL-terminated with the right nameSize, the items walk
// exactly to each record's end with sizes and payload types that go together.
std::string styleListProblem(ByteView list);
// The records of a well-formed StyleList.
std::vector<ByteView> styleListRecords(ByteView list);
// The name of a record as UTF-16 units, without the NUL.
std::u16string recordName(ByteView record);

// The records, unchanged, in a StyleBlock of version 1900: one empty first-table entry, then
// a style section of the 34-byte header and the records.
Bytes wrapInStyleBlock(const std::vector<ByteView>& records);

}  // namespace cssfilter::fuzz
