// The arena a sheet makes its model objects in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "css/model/stylesheet_model.h"
#include "platform/region_allocator.h"

namespace cssfilter {

// Rounding to kAlignment relies on it being a power of two, the case in which this mask is zero.
static_assert((ModelArena::kAlignment & (ModelArena::kAlignment - 1)) == 0);
static_assert(alignof(Rule) <= ModelArena::kAlignment && alignof(DotSelector) <= ModelArena::kAlignment &&
              alignof(HashSelector) <= ModelArena::kAlignment && alignof(Declaration) <= ModelArena::kAlignment);

namespace {
// Blocks of a large sheet become regions of pages of their own (see allocateTable), which
// the system can back with large pages.
constexpr size_t kLargestBlock = size_t{32} << 20;
}  // namespace

// Header at the start of each block, linking it to the one made before. `size` counts the header
// too, since the release needs the whole extent.
struct ModelArena::Block {
    Block* previous;
    size_t size;
};

ModelArena::~ModelArena() {
    while (last_ != nullptr) {
        Block* previous = last_->previous;
        platform::releaseTable(last_, last_->size);
        last_ = previous;
    }
}

// Moves the free range to a new block: next_ starts behind the header and top_ at the end, and the
// two close in on each other. What the block before had left is not used again.
void ModelArena::addBlock(size_t bytes) {
    // Blocks double, so a small sheet takes little and a large one few blocks.
    const size_t header = (sizeof(Block) + kAlignment - 1) / kAlignment * kAlignment;
    // The sum below would wrap round and give a block far too small.
    if (bytes > SIZE_MAX - header) throw std::bad_alloc();
    const size_t size = std::max(blockSize_, header + bytes);
    auto* block = static_cast<Block*>(platform::allocateTable(size));
    block->previous = last_;
    block->size = size;
    last_ = block;
    newestStart_ = reinterpret_cast<uintptr_t>(block);
    newestSize_ = size;
    next_ = reinterpret_cast<char*>(block) + header;
    top_ = reinterpret_cast<char*>(block) + size;
    if (blockSize_ < kLargestBlock) blockSize_ *= 2;
}

void* ModelArena::allocateInNewBlock(size_t bytes) {
    if (bytes > SIZE_MAX - kAlignment) throw std::bad_alloc();
    bytes = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    addBlock(bytes);
    void* at = next_;
    next_ += bytes;
    return at;
}

char* ModelArena::allocateTextInNewBlock(size_t bytes) {
    addBlock(bytes);
    top_ -= bytes;
    return top_;
}

// Gives back the pages between next_ and top_ in the newest block, then closes that range, so no
// later piece is cut from released memory.
void ModelArena::releaseUnused() {
    if (last_ == nullptr) return;
    platform::releaseUnusedPages(last_->size, next_, static_cast<size_t>(top_ - next_));
    top_ = next_;
}

// Affects only blocks made later. A smaller expectation than blockSize_ changes nothing.
void ModelArena::expect(size_t bytes) {
    const size_t size = std::min(bytes, kLargestBlock);
    if (size > blockSize_) blockSize_ = size;
}

// The newest block is passed over, its range being in newestStart_ and newestSize_. Testing `at >=
// start` first keeps the subtraction from wrapping.
bool ModelArena::olderBlocksHold(uintptr_t at) const {
    if (last_ == nullptr) return false;
    for (const Block* block = last_->previous; block != nullptr; block = block->previous) {
        const auto start = reinterpret_cast<uintptr_t>(block);
        if (at >= start && at - start < block->size) return true;
    }
    return false;
}

}  // namespace cssfilter
