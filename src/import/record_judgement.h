#pragma once
// For tools that explain an import: which declared properties of a record change its bytes.
#include "filter/channels.h"

namespace cssfilter {

// After the open record is filled, with an observer: fills it again without each property
// its name declares (the record still counts it as declared, so only its value is missing),
// reports every property whose absence changes a byte, and leaves the record as it was.
// The exports never get here.
void reportChangingProperties(CssImporter& importer);

}  // namespace cssfilter
