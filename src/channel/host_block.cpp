/*
 * Allocates and grows global blocks through one shared helper, which throws error 3 on refusal.
 * The two reserving functions differ in how far they grow a block and in whether the gained bytes
 * are zeroed.
 */
#include "channel/host_block.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "channel/errors.h"

namespace cssfilter {

namespace {

void resizeBlock(HGLOBAL& block, size_t bytes, UINT flags) {
    if (block != nullptr && GlobalSize(block) == bytes) return;
    if (block == nullptr) {
        block = GlobalAlloc(flags, bytes);
        if (block == nullptr) fail(kErrHostMemory);
        return;
    }
    HGLOBAL resized = GlobalReAlloc(block, bytes, flags);
    if (resized == nullptr) fail(kErrHostMemory);
    block = resized;
}

}  // namespace

void resizeHostBlock(HGLOBAL& block, size_t bytes) { resizeBlock(block, bytes, GMEM_MOVEABLE | GMEM_ZEROINIT); }

void reserveHostBlock(HGLOBAL& block, size_t bytes) {
    const size_t held = block == nullptr ? 0 : GlobalSize(block);
    if (block != nullptr && held >= bytes) return;
    // A block of 8001 bytes asked for 16001 becomes 16002. Past half of SIZE_MAX doubling would
    // wrap, so the exact size is used.
    resizeHostBlock(block, held > SIZE_MAX / 2 ? bytes : std::max(bytes, held * 2));
}

void reserveWrittenBlock(HGLOBAL& block, size_t bytes, size_t planned) {
    const size_t held = block == nullptr ? 0 : GlobalSize(block);
    if (block != nullptr && held >= bytes) return;
    // With 1000 bytes held, 1100 needed and 900 planned, the block becomes 1500.
    const size_t grown = held > SIZE_MAX / 3 ? bytes : held + held / 2;
    resizeBlock(block, std::max({bytes, planned, grown}), GMEM_MOVEABLE);
}

}  // namespace cssfilter
