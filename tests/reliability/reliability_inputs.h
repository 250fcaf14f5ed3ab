#pragma once
// Inputs the reliability tests share: the bundled example sheet, a sheet whose records pass
// the import's 64000-byte buffer several times over, and StyleBlocks of their records.
#include <cstdint>
#include <string>
#include <vector>

#include "sheet_generator.h"

namespace cssfilter::reliability {

using Bytes = std::vector<uint8_t>;

// A file of the source tree, whole.
std::string sourceFile(const std::string& relative);
// `text` with its terminating NUL, as the host passes it.
Bytes hostText(const std::string& text);
// An 8-bit Latin-1 text as UTF-16 after its byte-order mark, with the zero unit.
Bytes utf16Text(const std::string& latin1, bool bigEndian);

// examples/example.css.
std::string exampleSheet();

// The StyleList QV_Import makes of `css`; an empty vector when the import fails.
Bytes importedList(const std::string& css);
// The records of a StyleList in the smallest StyleBlock the export takes.
Bytes wrappedBlock(const Bytes& styleList);

}  // namespace cssfilter::reliability
