// The arena a sheet makes its model objects in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "css/model/stylesheet_model.h"
#include "platform/region_allocator.h"

namespace cssfilter {

namespace {
// Every model object is aligned to this.
constexpr size_t kAlignment = 8;
}  // namespace

static_assert(alignof(Rule) <= kAlignment && alignof(DotSelector) <= kAlignment &&
              alignof(HashSelector) <= kAlignment && alignof(Declaration) <= kAlignment);

namespace {
// Blocks of a large sheet become regions of pages of their own (see allocateTable), which
// the system can back with large pages.
constexpr size_t kLargestBlock = size_t{32} << 20;
}  // namespace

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

void ModelArena::addBlock(size_t bytes) {
    // Blocks double, so a small sheet takes little and a large one few blocks.
    const size_t header = (sizeof(Block) + kAlignment - 1) / kAlignment * kAlignment;
    const size_t size = std::max(blockSize_, header + bytes);
    auto* block = static_cast<Block*>(platform::allocateTable(size));
    block->previous = last_;
    block->size = size;
    last_ = block;
    next_ = reinterpret_cast<char*>(block) + header;
    top_ = reinterpret_cast<char*>(block) + size;
    if (blockSize_ < kLargestBlock) blockSize_ *= 2;
}

void* ModelArena::allocate(size_t bytes) {
    bytes = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    if (bytes > static_cast<size_t>(top_ - next_)) addBlock(bytes);
    void* at = next_;
    next_ += bytes;
    return at;
}

char* ModelArena::allocateText(size_t bytes) {
    if (bytes > static_cast<size_t>(top_ - next_)) addBlock(bytes);
    top_ -= bytes;
    return top_;
}

void ModelArena::releaseUnused() {
    if (last_ == nullptr) return;
    platform::releaseUnusedPages(last_->size, next_, static_cast<size_t>(top_ - next_));
    top_ = next_;
}

void ModelArena::expect(size_t bytes) {
    const size_t size = std::min(bytes, kLargestBlock);
    if (size > blockSize_) blockSize_ = size;
}

bool ModelArena::holds(const void* p) const {
    const auto at = reinterpret_cast<uintptr_t>(p);
    for (const Block* block = last_; block != nullptr; block = block->previous) {
        const auto start = reinterpret_cast<uintptr_t>(block);
        if (at >= start && at - start < block->size) return true;
    }
    return false;
}

}  // namespace cssfilter
