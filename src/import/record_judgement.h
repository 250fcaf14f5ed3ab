#pragma once
// For tools that explain an import: which declared properties of a record change its bytes.
#include "import/import_state.h"

namespace cssfilter::importing {

// After the open record is filled, with an observer: fills it again without the winning
// declaration of each property its name declares (an earlier one then gives the value, and
// the style still counts as declaring something), reports every property whose winner
// changes a byte, and leaves the record as it was. The exports never get here.
void reportChangingProperties(ImportState& state);

}  // namespace cssfilter::importing
