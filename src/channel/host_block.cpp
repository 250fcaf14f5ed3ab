#include "channel/host_block.h"

#include <algorithm>
#include <cstdint>

#include "channel/errors.h"

namespace cssfilter {

void resizeHostBlock(HGLOBAL& block, size_t bytes) {
    if (block != nullptr && GlobalSize(block) == bytes) return;
    if (block == nullptr) {
        block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        if (block == nullptr) fail(kErrHostMemory);
        return;
    }
    HGLOBAL resized = GlobalReAlloc(block, bytes, GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (resized == nullptr) fail(kErrHostMemory);
    block = resized;
}

void reserveHostBlock(HGLOBAL& block, size_t bytes) {
    const size_t held = block == nullptr ? 0 : GlobalSize(block);
    if (block != nullptr && held >= bytes) return;
    resizeHostBlock(block, held > SIZE_MAX / 2 ? bytes : std::max(bytes, held * 2));
}

}  // namespace cssfilter
