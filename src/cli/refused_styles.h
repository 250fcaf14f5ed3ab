#pragma once
// Exports of a set of records through the filter's memory output, and the styles the export
// refuses for their names, each with the character it refuses: shared by export and roundtrip.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/filter_binding.h"
#include "cli/style_wrap.h"
#include "common/bytes.h"
#include "platform/platform.h"

namespace cssfilter::cli {

struct ExportResult {
    WORD code = 0;
    std::vector<uint8_t> text;
};

// The records wrapped in `form` into the smallest StyleBlock, exported to a memory block.
ExportResult exportRecords(const FilterEntryPoints& filter, const std::vector<ByteView>& records, RecordForm form);

struct Refusal {
    size_t index;           // of the record among those given
    std::string name;       // UTF-8
    std::string character;  // as people read it
};

// The styles the export refuses, each tried on its own, with the first character it refuses.
std::vector<Refusal> refusedStyles(const FilterEntryPoints& filter, const std::vector<ByteView>& records,
                                   RecordForm form);

// Names each refusal on standard error: "cssfilter: SUBJECT: the export refuses style ..." or,
// when `skipping`, "... leaving out style ...".
void reportRefusals(const std::string& subject, const std::vector<Refusal>& refused, bool skipping);

// The records without the refused ones.
std::vector<ByteView> acceptedRecords(const std::vector<ByteView>& records, const std::vector<Refusal>& refused);

// The failure for a refusal that is not skipped: "SUBJECT: the export failed with 11 (...);
// --skip-refused leaves those styles out".
[[noreturn]] void refusalFailure(const std::string& subject, const std::string& step);

}  // namespace cssfilter::cli
