// The block mutator, as the export target builds it (StyleBlocks first) and as the dump target
// does (StyleLists first, CSSFILTER_MUTATE_PREFER_LIST): within the size it is given, the same
// seed the same result; its changes of whole records keep the block readable with the counts
// and sizes in step (a record more, a record fewer, a longer name), and the rest reach the
// header's, the section's and the records' fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "hostformat/block_readers.h"
#include "mutator_stub.h"
#include "reliability_inputs.h"

namespace cssfilter::reliability {
namespace {

Bytes mutated(const Bytes& block, size_t maxSize, unsigned seed) {
    Bytes buffer(std::max(maxSize, block.size()));
    std::memcpy(buffer.data(), block.data(), block.size());
    const size_t size = LLVMFuzzerCustomMutator(buffer.data(), block.size(), maxSize, seed);
    EXPECT_LE(size, maxSize);
    buffer.resize(std::min(size, maxSize));
    return buffer;
}

#if CSSFILTER_MUTATE_PREFER_LIST
#define MUTATOR_SUITE ListMutator
size_t recordsOf(const Bytes& list) { return hostformat::readStyleList(ByteView(list.data(), list.size())).records.size(); }
Bytes input() { return importedList(exampleSheet()); }
#else
#define MUTATOR_SUITE BlockMutator
size_t recordsOf(const Bytes& block) { return hostformat::readStyleBlock(ByteView(block.data(), block.size())).records.size(); }
Bytes input() { return wrappedBlock(importedList(exampleSheet())); }
#endif

TEST(MUTATOR_SUITE, KeepsRecordChangesReadableAndReachesEveryPart) {
    const Bytes block = input();
    ASSERT_FALSE(block.empty());
    const size_t records = recordsOf(block);
    size_t readable = 0, moreRecords = 0, fewerRecords = 0, resized = 0, unreadable = 0;
    for (unsigned seed = 0; seed < 3000; ++seed) {
        const Bytes out = mutated(block, 65536, seed);
        EXPECT_EQ(out, mutated(block, 65536, seed)) << "seed " << seed;
        EXPECT_LE(mutated(block, block.size(), seed).size(), block.size()) << "seed " << seed;
        try {
            const size_t now = recordsOf(out);
            ++readable;
            moreRecords += now > records;
            fewerRecords += now < records;
            resized += now == records && out.size() != block.size();
        } catch (const hostformat::BlockFormatError&) {
            ++unreadable;
        }
    }
    EXPECT_GT(moreRecords, 3000u / 100);
    EXPECT_GT(fewerRecords, 3000u / 100);
    EXPECT_GT(resized, 3000u / 100);   // longer names and added items
    EXPECT_GT(unreadable, 3000u / 50); // sizes, counts and offsets broken on purpose
    EXPECT_GT(readable, 3000u / 2);
}

}  // namespace
}  // namespace cssfilter::reliability
