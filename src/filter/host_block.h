#pragma once
// The movable, zero-initialised blocks both directions hand over to the host.
#include <cstddef>

#include "platform/platform.h"

namespace cssfilter {

// Makes `block` `bytes` long: allocates it when it is null, grows or shrinks it otherwise.
// Error 3 when the system refuses; the old block then stays valid in `block`, still ours to free.
void resizeHostBlock(HGLOBAL& block, size_t bytes);

}  // namespace cssfilter
