// A structure-aware mutator for the block targets (export, dump). A block the readers take,
// as a StyleBlock or a StyleList, is changed where its meaning lies: the header's version,
// counts and table offsets, the section's length, sizes and record count, a record's size,
// name size, kind, based-on link (none, itself, a neighbour, a cycle, out of range), flags,
// colours and items, and whole records doubled, dropped or given long names with the counts
// and sizes kept in step. Blocks the readers refuse, and a share of the rest, get libFuzzer's
// own byte mutations.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "common/bytes.h"
#include "hostformat/block_readers.h"
#include "hostformat/style_records.h"

// Rewrites one fuzz input in place, driven by a generator seeded from the call, so the same input
// and seed repeat the same structural change. LLVMFuzzerCustomMutator copies the input and has
// layoutOf run the real readers to learn where the count, section and records lie. One of
// mutateHeader, mutateRecord or mutateRecords then makes a single change through get and put, and
// the result is copied back. A Layout's record offsets hold only while the block keeps its length,
// so it serves one change and is then dropped. Inputs without a layout go to LLVMFuzzerMutate as
// they came.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

namespace hf = cssfilter::hostformat;
using Random = std::minstd_rand;
using Bytes = std::vector<uint8_t>;

// A number from 0 to n - 1. For n = 0 it gives 0 instead of dividing by zero, which is no valid
// index into an empty container, so callers that index must rule out emptiness first.
size_t below(Random& random, size_t n) { return n == 0 ? 0 : random() % n; }

// Reads a little-endian number of at most four bytes: 34 12 gives 0x1234. Bytes past the end count
// as zero, so an offset computed from a damaged field cannot read outside the block.
uint32_t get(const Bytes& b, size_t at, size_t width) {
    uint32_t v = 0;
    for (size_t i = 0; i < width && at + i < b.size(); ++i) v |= uint32_t{b[at + i]} << (8 * i);
    return v;
}

// The counterpart of get: keeps the low `width` bytes of v, drops what would fall past the end and
// never grows the block.
void put(Bytes& b, size_t at, size_t width, uint32_t v) {
    for (size_t i = 0; i < width && at + i < b.size(); ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A new value for a field now holding `now`: an edge, a step from the old value, or anything.
uint32_t edgeValue(Random& random, uint32_t now, size_t width) {
    // The width is 2 or 4 here; four bytes are a case apart because shifting a 32-bit 1 by 32 is
    // undefined. For two bytes the edges are 65535, 32767 and 32768. A step may leave the range,
    // as 0 - 1 gives 0xFFFFFFFF, and put then stores only the low bytes, 0xFFFF.
    const uint32_t max = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    switch (random() % 8) {
        case 0: return 0;
        case 1: return max;
        case 2: return max >> 1;
        case 3: return (max >> 1) + 1;
        case 4: return now + 1;
        case 5: return now - 1;
        case 6: return now + static_cast<uint32_t>(below(random, 64)) - 32;
        default: return static_cast<uint32_t>(random()) & max;
    }
}

// Where the fields to change lie, as offsets from the block's start. The record count is four
// bytes wide in a StyleList and two in a StyleBlock, hence countWidth. sectionAt stays 0 for a
// list and must not be used there.
struct Layout {
    bool list = false;           // a StyleList; otherwise a StyleBlock
    size_t countAt = 0, countWidth = 0;
    size_t sectionAt = 0;        // StyleBlock: the section's offset
    std::vector<size_t> records; // offsets of the records
};

// Tries one reader, then the other; the first that accepts decides the layout, so preferList
// matters for a block both would take. A refusal arrives as an exception and becomes false.
// Offsets come from subtracting pointers, which needs the record views to point into `block`
// itself.
bool layoutOf(const Bytes& block, bool preferList, Layout& layout) {
    const cssfilter::ByteView view(block.data(), block.size());
    const auto asList = [&] {
        try {
            const hf::StyleListView list = hf::readStyleList(view);
            layout = Layout{true, hf::list::kRecordCount, 4, 0, {}};
            for (const cssfilter::ByteView& r : list.records) layout.records.push_back(static_cast<size_t>(r.data() - block.data()));
            return true;
        } catch (...) {
            return false;
        }
    };
    const auto asBlock = [&] {
        try {
            const hf::StyleSectionView section = hf::readStyleBlock(view);
            layout = Layout{false, section.sectionOffset + hf::block::kSectionHeader + hf::block::kSectionRecordCount, 2,
                            section.sectionOffset, {}};
            for (const cssfilter::ByteView& r : section.records) layout.records.push_back(static_cast<size_t>(r.data() - block.data()));
            return true;
        } catch (...) {
            return false;
        }
    };
    return preferList ? asList() || asBlock() : asBlock() || asList();
}

// Bytes put in or taken out at `at`: the container's size fields follow.
void resized(Bytes& block, const Layout& layout, long delta) {
    // Call this after the bytes have moved: a list's size is taken from the block as it now
    // stands, while a section's length is its old value plus delta. A negative delta works through
    // unsigned wrap-around: -40 becomes 0xFFFFFFD8, and adding that takes 40 away.
    if (layout.list) put(block, hf::list::kBlockSize, 4, static_cast<uint32_t>(block.size()));
    else put(block, layout.sectionAt + hf::block::kSectionLength, 4,
             get(block, layout.sectionAt + hf::block::kSectionLength, 4) + static_cast<uint32_t>(delta));
}

void mutateHeader(Random& random, Bytes& block, const Layout& layout) {
    static constexpr uint16_t kVersions[] = {0, 899, 900, 901, 1000, 1899, 1900, 1901, 0xFFFF};
    if (layout.list) {
        // One of the list's first three four-byte fields, at offset 0, 4 or 8.
        const size_t field = below(random, 3) * 4;
        put(block, field, 4, edgeValue(random, get(block, field, 4), 4));
        return;
    }
    switch (random() % 9) {
        case 0: put(block, hf::block::kVersion, 2, kVersions[below(random, std::size(kVersions))]); break;
        case 1: put(block, hf::block::kFirstTableCount, 2, edgeValue(random, get(block, 2, 2), 2)); break;
        case 2: put(block, hf::block::kFirstTableOffset, 4, edgeValue(random, get(block, 4, 4), 4)); break;
        case 3: put(block, hf::block::kSecondTableCount, 2, edgeValue(random, get(block, 8, 2), 2)); break;
        case 4: put(block, hf::block::kSecondTableOffset, 4, edgeValue(random, get(block, 10, 4), 4)); break;
        case 5: {
            const size_t at = layout.sectionAt + hf::block::kSectionLength;
            static constexpr uint32_t kLengths[] = {0, 47, 48, 49, 0xFFFFFFFF};
            put(block, at, 4, random() % 2 ? kLengths[below(random, std::size(kLengths))] : edgeValue(random, get(block, at, 4), 4));
            break;
        }
        case 6: case 7: {
            static constexpr size_t kSizes[] = {hf::block::kSectionSize1, hf::block::kSectionSize2, hf::block::kSectionSize3};
            const size_t at = layout.sectionAt + hf::block::kSectionHeader + kSizes[below(random, 3)];
            put(block, at, 2, edgeValue(random, get(block, at, 2), 2));
            break;
        }
        // Changes the count without adding or removing a record, so it may disagree with what
        // follows. Two bytes are right because lists have already returned above.
        default: put(block, layout.countAt, 2, edgeValue(random, get(block, layout.countAt, 2), 2));
    }
}

// Changes fields of record r in place, so no byte moves and the layout's offsets stay good, which
// the two-record cycle below relies on. r must be a valid index into layout.records.
void mutateRecord(Random& random, Bytes& block, const Layout& layout, size_t r) {
    namespace rec = hf::rec;
    const size_t at = layout.records[r];
    const size_t count = layout.records.size();
    switch (random() % 10) {
        case 0: put(block, at + rec::kRecordSize, 4, edgeValue(random, get(block, at, 4), 4)); break;
        case 1: put(block, at + rec::kNameSize, 2, edgeValue(random, get(block, at + rec::kNameSize, 2), 2)); break;
        case 2: put(block, at + rec::kStyleKind, 2, static_cast<uint32_t>(below(random, 4))); break;
        case 3: {  // based-on links: none, itself, another, a cycle of two, out of range
            // Links are stored as position plus one, with 0 for none. With r = 2 and other = 5,
            // the cycle writes 6 into record 2 and 3 into record 5. `other` may equal r, and the
            // cycle is then a link to itself.
            const size_t other = below(random, count);
            switch (random() % 5) {
                case 0: put(block, at + rec::kBasedOn, 2, static_cast<uint32_t>(below(random, 2))); break;
                case 1: put(block, at + rec::kBasedOn, 2, static_cast<uint32_t>(r + 1)); break;
                case 2: put(block, at + rec::kBasedOn, 2, static_cast<uint32_t>(other + 1)); break;
                case 3:
                    put(block, at + rec::kBasedOn, 2, static_cast<uint32_t>(other + 1));
                    put(block, layout.records[other] + rec::kBasedOn, 2, static_cast<uint32_t>(r + 1));
                    break;
                // `count` is the link to the last record, so a step up from it is the first value
                // out of range.
                default: put(block, at + rec::kBasedOn, 2, edgeValue(random, static_cast<uint32_t>(count), 2));
            }
            break;
        }
        case 4: put(block, at + rec::kCharFlags, 4, static_cast<uint32_t>(random()) & 0x1FF); break;
        case 5: {
            static constexpr size_t kColours[] = {rec::kTextColor, rec::kBackColor};
            static constexpr uint32_t kValues[] = {0x40000000, 0x50000000, 0x80000000, 0x00FFFFFF, 0, 0xFFFFFFFF};
            put(block, at + kColours[below(random, 2)], 4, kValues[below(random, std::size(kValues))]);
            break;
        }
        case 6: {  // a 16-bit field of the fixed part between the kind and the name size
            const size_t field = 8 + 2 * below(random, (rec::kNameSize - 8) / 2);
            put(block, at + field, 2, edgeValue(random, get(block, at + field, 2), 2));
            break;
        }
        default: {  // an item's size, type, value or payload type
            const size_t end = at + get(block, at, 4);
            size_t item = at + rec::kFixedSize + get(block, at + rec::kNameSize, 2);
            std::vector<size_t> items;
            // Walks the items by their own size fields. An item counts only if its 16-byte header
            // lies within both the record and the block, since the record's size may reach past
            // the block's end.
            while (item + 16 <= std::min(end, block.size()) && items.size() < 64) {
                items.push_back(item);
                const uint32_t size = get(block, item, 4);
                // A size below the header's would step into the same header again, or not move at
                // all for 0. The item itself is already listed and can still be chosen.
                if (size < 16) break;
                item += size;
            }
            if (items.empty()) break;
            const size_t chosen = items[below(random, items.size())];
            static constexpr uint32_t kItemSizes[] = {0, 15, 16, 17, 20, 99, 100, 101};
            const size_t field = 4 * below(random, 4);
            put(block, chosen + field, 4,
                field == 0 && random() % 2 ? kItemSizes[below(random, std::size(kItemSizes))]
                                          : edgeValue(random, get(block, chosen + field, 4), 4));
        }
    }
}

// Whole records: doubled, dropped, renamed longer, or given one more item; sizes kept in step.
void mutateRecords(Random& random, Bytes& block, const Layout& layout, size_t maxSize) {
    namespace rec = hf::rec;
    // The caller makes sure there is at least one record; with none, the index below would be out
    // of bounds.
    const size_t r = below(random, layout.records.size());
    const size_t at = layout.records[r];
    // Held to the bytes left in the block, so the iterators built from at + size stay within it.
    const size_t size = std::min<size_t>(get(block, at, 4), block.size() - at);
    const uint32_t count = get(block, layout.countAt, layout.countWidth);
    switch (random() % 4) {
        case 0: {
            const size_t copies = random() % 4 ? 1 : 1 + below(random, 200);
            if (block.size() + copies * size > maxSize) return;
            // Copied out first, because inserting into the block moves the bytes being doubled.
            // The copies go in before the original; later record offsets are then stale, but the
            // count and size fields written next lie ahead of the records.
            const Bytes record(block.begin() + static_cast<std::ptrdiff_t>(at), block.begin() + static_cast<std::ptrdiff_t>(at + size));
            for (size_t i = 0; i < copies; ++i) block.insert(block.begin() + static_cast<std::ptrdiff_t>(at), record.begin(), record.end());
            put(block, layout.countAt, layout.countWidth, count + static_cast<uint32_t>(copies));
            resized(block, layout, static_cast<long>(copies * size));
            break;
        }
        case 1:
            block.erase(block.begin() + static_cast<std::ptrdiff_t>(at), block.begin() + static_cast<std::ptrdiff_t>(at + size));
            put(block, layout.countAt, layout.countWidth, count - 1);
            resized(block, layout, -static_cast<long>(size));
            break;
        case 2: {  // a longer name: units put in before its NUL
            static constexpr size_t kUnits[] = {1, 31, 32, 33, 255, 1000, 16383};
            const size_t units = kUnits[below(random, std::size(kUnits))];
            const size_t nameSize = get(block, at + rec::kNameSize, 2);
            // The name must lie inside the record and hold at least its two-byte NUL, and the new
            // size must fit 16 bits. A 12-byte name given 16383 units grows to 32778 bytes; a
            // second such growth would need 65544 and is refused.
            if (size < rec::kFixedSize + nameSize || nameSize < 2 || block.size() + 2 * units > maxSize ||
                nameSize + 2 * units > 0xFFFF)
                return;
            // The index runs to 7, which is the literal's own terminator, so a run of zero units
            // ahead of the name's NUL is possible too.
            const uint8_t unit = static_cast<uint8_t>("aZ_ #{\xe9"[below(random, 8)]);
            Bytes name;
            for (size_t i = 0; i < units; ++i) name.insert(name.end(), {unit, 0});
            block.insert(block.begin() + static_cast<std::ptrdiff_t>(at + rec::kFixedSize + nameSize - 2), name.begin(), name.end());
            put(block, at + rec::kNameSize, 2, static_cast<uint32_t>(nameSize + 2 * units));
            put(block, at, 4, static_cast<uint32_t>(size + 2 * units));
            resized(block, layout, static_cast<long>(2 * units));
            break;
        }
        default: {  // one more item at the record's end
            static constexpr uint32_t kTypes[] = {1, 2, 4, 5, 8, 9, 12, 13, 14, 18, 19, 20, 21, 22, 23, 24, 3, 10, 11, 99};
            const uint32_t type = kTypes[below(random, std::size(kTypes))];
            // Types 23 and 24 get 17 bytes. Type 1 gets 100 half of the time; otherwise, as for
            // the remaining types, it is 20 or 16. The payload type and payload written below
            // follow from this size, not from the type.
            const uint32_t itemSize = type == 23 || type == 24 ? 17 : type == 1 && random() % 2 ? 100 : random() % 2 ? 20 : 16;
            if (block.size() + itemSize > maxSize) return;
            Bytes item(itemSize, 0);
            put(item, 0, 4, itemSize);
            put(item, 4, 4, type);
            put(item, 8, 4, static_cast<uint32_t>(below(random, 40)));
            put(item, 12, 4, itemSize == 20 ? 3 : itemSize == 17 ? 17 : 0);
            if (itemSize == 20) put(item, 16, 4, edgeValue(random, 100, 4));
            if (itemSize == 100) put(item, 96, 4, static_cast<uint32_t>(random()) & 0x3FFF);
            block.insert(block.begin() + static_cast<std::ptrdiff_t>(at + size), item.begin(), item.end());
            put(block, at, 4, static_cast<uint32_t>(size + itemSize));
            resized(block, layout, itemSize);
        }
    }
}

}  // namespace

#ifndef CSSFILTER_MUTATE_PREFER_LIST
#define CSSFILTER_MUTATE_PREFER_LIST 0
#endif

// The dump target reads its input first as a StyleList, the export target as a StyleBlock.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    Random random(seed);
    Bytes block(data, data + size);
    Layout layout;
    // The draw comes first, so a quarter of the inputs skip the readers altogether. Both ways out
    // pass on `data`, which is still unchanged because the work is done on a copy.
    if (random() % 4 == 0 || !layoutOf(block, CSSFILTER_MUTATE_PREFER_LIST != 0, layout))
        return LLVMFuzzerMutate(data, size, maxSize);
    if (layout.records.empty() || random() % 4 == 0) mutateHeader(random, block, layout);
    else if (random() % 3 == 0) mutateRecords(random, block, layout, maxSize);
    else mutateRecord(random, block, layout, below(random, layout.records.size()));
    // Growing steps check maxSize themselves and the others never lengthen the block; the cut
    // keeps the copy within the buffer whatever they did.
    const size_t out = std::min(block.size(), maxSize);
    std::memcpy(data, block.data(), out);
    return out;
}
