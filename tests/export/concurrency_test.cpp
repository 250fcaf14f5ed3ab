/*
 * Checks that exports running at the same time do not disturb each other. It builds eight quite
 * different blocks, exports each one alone to memory and to a file, and keeps those results as the
 * reference. Several threads then repeat the exports in shifted order and count every result that
 * differs from the reference.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "export_harness.h"

namespace cssfilter::test {
namespace {

namespace rec = hostformat::rec;

// Blocks that differ in every respect the export looks at, so that any state shared between
// calls would show up as a wrong text in one of them.
std::vector<Bytes> variedBlocks() {
    std::vector<Bytes> blocks;
    for (int k = 0; k < 8; ++k) {
        StyleBlockBuilder builder;
        // Every second block gets an additional table, so the records do not start from the same
        // layout in all blocks.
        if (k % 2) builder.secondTable({static_cast<uint32_t>(k)});
        builder.add(RecordBuilder("[NORMAL]").fontName("Arial"));
        // Block sizes grow with k. With the leading record, block 0 has 1 + 2 * 30 = 61 records
        // and block 7 has 1 + 2 * 100 = 201.
        for (int i = 0; i < 30 + 10 * k; ++i) {
            const auto n = static_cast<int16_t>(i * (k + 1));
            // Name lengths run through the range from 1 to 1500 before the number is added. The
            // letter marks the block, so text leaking from one export into another would be
            // recognisable, and the number keeps the names within a block distinct.
            builder.add(RecordBuilder(std::string(static_cast<size_t>(1 + (i * 37 + k) % 1500), static_cast<char>('a' + k)) +
                                      " " + std::to_string(i))
                            .basedOn(static_cast<int16_t>(i % 4))
                            .paraFlags(static_cast<uint16_t>((i % 4) << 14 | (k & 1 ? 0x20 : 0x08)))
                            .spaceBefore(n)
                            .leftIndent(static_cast<int16_t>(-n))
                            .lineSpacing(static_cast<uint16_t>(i % 3 ? 100 + k : 0x80F0))
                            .borderFlags(static_cast<uint16_t>(i % 16))
                            .borderWidth(static_cast<uint16_t>(15 * k))
                            .listType(static_cast<uint16_t>(1 + i % 8))
                            .fontName(k % 3 ? "Times New Roman" : "O'Hara")
                            .fontSize(static_cast<int16_t>(-200 - 10 * k))
                            .textColor(static_cast<uint32_t>(0x010203 * k)));
            builder.add(RecordBuilder("Char " + std::to_string(i), rec::kStyleCharacter)
                            .charFlags(static_cast<uint32_t>(0x1FF >> (i % 9)))
                            .italic(static_cast<uint8_t>(i & 1))
                            .underline(1)
                            .backColor(0x00FF00FFu + static_cast<uint32_t>(k)));
        }
        // Comes last, so that this block fails with a full set of good records before it. Error
        // results are thereby compared across threads too.
        if (k == 5) builder.add(RecordBuilder("bad/name"));
        blocks.push_back(builder.bytes());
    }
    return blocks;
}

TEST(ExportConcurrency, ExportsOnSeveralThreadsGiveTheSequentialResults) {
    const std::vector<Bytes> blocks = variedBlocks();
    std::vector<MemoryResult> expected;
    std::vector<FileResult> expectedFiles;
    for (const Bytes& block : blocks) {
        // The reference is complete before any thread starts; from then on it is only read, so it
        // needs no lock.
        expected.push_back(exportToMemory(block));
        expectedFiles.push_back(exportToFile(block));
    }
    EXPECT_EQ(expected[5].code, 11);
    // Guards against a comparison of trivially short texts.
    EXPECT_GT(expected[0].text.size(), 8000u);

    constexpr int kThreads = 8;
    constexpr int kRounds = 12;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop changes it; the rest is shared
        // by reference, so the threads must be joined before these locals go away.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // In any given round the eight threads take eight different blocks, and each
                // thread moves on to the next block every round.
                const size_t which = static_cast<size_t>(t + round) % blocks.size();
                // Every third round goes to a file, which makes 4 of the 12, so both kinds of
                // output can overlap.
                if (round % 3 == 2) {
                    const FileResult file = exportToFile(blocks[which]);
                    if (file.code != expectedFiles[which].code || file.contents != expectedFiles[which].contents)
                        ++mismatches;
                } else {
                    const MemoryResult memory = exportToMemory(blocks[which]);
                    if (memory.code != expected[which].code || memory.text != expected[which].text ||
                        memory.count != expected[which].count)
                        ++mismatches;
                }
            }
        });
    }
    // All threads have to finish before the count is final, and destroying a thread that is still
    // joinable would end the program.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace cssfilter::test
