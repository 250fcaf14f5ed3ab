#pragma once
// The movable, zero-initialised blocks both directions hand over to the host.
#include <cstddef>

#include "platform/platform.h"

namespace cssfilter {

// Makes `block` `bytes` long: allocates it when it is null, grows or shrinks it when its size
// differs, and leaves it alone when it is that long already.
// Error 3 when the system refuses; the old block then stays valid in `block`, still ours to free.
void resizeHostBlock(HGLOBAL& block, size_t bytes);

// Makes `block` hold at least `bytes`, for a list or a text still growing. Each step at
// least doubles the block, since the system may copy a block to grow it and steps of the
// buffer's size would copy a large result over and over. Error 3 as for resizeHostBlock.
// The caller sizes the block to its content once it is complete.
void reserveHostBlock(HGLOBAL& block, size_t bytes);

// The same for a list the caller writes byte for byte before it hands the block over: the
// block takes `planned` bytes at once when that is more, grows by half again when even that
// is short, and nothing is zeroed on the way, since no byte it gains is handed over unwritten.
void reserveWrittenBlock(HGLOBAL& block, size_t bytes, size_t planned);

}  // namespace cssfilter
