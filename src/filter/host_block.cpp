/*
 * Allocates or resizes a movable memory block, raising an error code when the system refuses.
 */
#include "filter/host_block.h"

#include "filter/errors.h"

namespace cssfilter {

void resizeHostBlock(HGLOBAL& block, size_t bytes) {
    if (block == nullptr) {
        block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        if (block == nullptr) fail(kErrHostMemory);
        return;
    }
    // Kept in a local first: a failed GlobalReAlloc returns null but leaves the old block
    // allocated, and overwriting `block` would lose its handle.
    HGLOBAL resized = GlobalReAlloc(block, bytes, GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (resized == nullptr) fail(kErrHostMemory);
    block = resized;
}

}  // namespace cssfilter
