#pragma once
// StyleList files and the StyleBlock that wraps their records, shared by wrap and roundtrip.
#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace cssfilter::cli {

// The bytes of a CSS file as the host passes them to the import: NUL-terminated, with a
// whole zero unit after UTF-16.
std::vector<uint8_t> hostText(std::vector<uint8_t> text);

// The records of a StyleList; a file failure, naming the file by `name`, when the bytes
// are no StyleList, a truncated one, or one whose records reach past their bounds.
std::vector<ByteView> styleListRecords(ByteView file, const std::string& name);

enum class RecordForm {
    AsTheHostHoldsThem,  // fields the style does not set hold the host's values (cli/host_defaults.h)
    AsImported,          // byte for byte as given
};

// The records in the smallest StyleBlock that the export accepts; a file failure when they
// do not read back as those records.
std::vector<uint8_t> wrapRecords(const std::vector<ByteView>& records, const std::string& name,
                                 RecordForm form = RecordForm::AsTheHostHoldsThem);

}  // namespace cssfilter::cli
