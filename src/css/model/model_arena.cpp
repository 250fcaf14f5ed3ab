// The model objects' memory: the heap with a tag in front, or a sheet's arena.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "css/model/stylesheet_model.h"
#include "platform/region_allocator.h"

namespace cssfilter {

namespace {

// The word in front of every model object; no model class needs more alignment than it gives.
constexpr size_t kTagSize = 8;
constexpr uintptr_t kOnHeap = 0x48454150u;
constexpr uintptr_t kInArena = 0x4152454Eu;

void* tagged(void* raw, uintptr_t tag) {
    std::memcpy(raw, &tag, sizeof tag);
    return static_cast<char*>(raw) + kTagSize;
}

}  // namespace

static_assert(alignof(Rule) <= kTagSize && alignof(DotSelector) <= kTagSize && alignof(HashSelector) <= kTagSize &&
              alignof(Declaration) <= kTagSize);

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
    const size_t header = (sizeof(Block) + kTagSize - 1) / kTagSize * kTagSize;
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
    bytes = (bytes + kTagSize - 1) / kTagSize * kTagSize;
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

void* ModelObject::operator new(size_t size) { return tagged(::operator new(kTagSize + size), kOnHeap); }

void* ModelObject::arenaMemory(ModelArena& arena, size_t size) {
    return tagged(arena.allocate(kTagSize + size), kInArena);
}

bool ModelObject::madeInArena(const ModelObject* object) {
    uintptr_t tag = 0;
    std::memcpy(&tag, reinterpret_cast<const char*>(object) - kTagSize, sizeof tag);
    return tag == kInArena;
}

void ModelObject::operator delete(void* p) noexcept {
    if (p == nullptr) return;
    void* raw = static_cast<char*>(p) - kTagSize;
    uintptr_t tag = 0;
    std::memcpy(&tag, raw, sizeof tag);
    // An arena's bytes go back with the arena.
    if (tag == kOnHeap) ::operator delete(raw);
}

}  // namespace cssfilter
