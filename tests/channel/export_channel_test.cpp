/*
 * Drives CssExporter through an export, checkArguments first, then appendText and flushOutput,
 * then finishExport, and compares what the host sees with what was put in. Text waits in a buffer
 * of which `fill` bytes are used, and a flush moves it to the file or the memory block and adds it
 * to totalWritten. Many tests keep the exporter in an inner scope, because its end unlocks the
 * host block and frees an output block that was not handed over; locks and live blocks are
 * compared after that. Fault points count platform calls or make a chosen one fail.
 */
#include <gtest/gtest.h>

#include <string>

#include "export_cases.h"
#include "channel/channels.h"

namespace cssfilter {
namespace {

using platform::FaultPoint;
using test::BlockKind;
using test::Bytes;
using test::codeOf;
using test::ExportCheckCase;
using test::ExportSetup;
using test::FaultScope;
using test::Output;
using test::Place;

// Accepted arguments for each of the two outputs, for the tests whose subject is the text and not
// the checks.
const ExportCheckCase kMemory{"memory", BlockKind::Good, Output::Memory, Place::Valid, {}, 0};
const ExportCheckCase kFile{"file", BlockKind::Good, Output::File, Place::Valid, {}, 0};

// The exporter is built directly in the caller's variable, so the lock and the block it holds are
// not copied. It works on the handles and pointers of `s`, which must live longer.
CssExporter makeExporter(const ExportSetup& s, const void* hostRecord = nullptr) {
    return CssExporter(s.hStyles(), s.hFile(), s.phText(), hostRecord, s.pcbWritten());
}

// Takes the whole block with the NUL that ends the text, so an empty text comes back as one byte
// and not as an empty string.
std::string memoryText(HGLOBAL h) {
    const Bytes b = test::globalBlockBytes(h);
    return std::string(b.begin(), b.end());
}

// Text in pieces of a few hundred bytes, each line distinct.
std::vector<std::string> pieces(size_t count) {
    std::vector<std::string> out;
    // Bodies are 50 to 949 bytes long: piece 1 has 147, piece 9 has 923, and piece 10 wraps round
    // to 120. With its frame a piece stays below 1000 bytes, so it fits in the 8000-byte buffer
    // whenever at most 5999 bytes are waiting.
    for (size_t i = 0; i < count; ++i)
        out.push_back("rule" + std::to_string(i) + " {" + std::string(50 + (i * 97) % 900, static_cast<char>('a' + i % 26)) + "}\r\n");
    return out;
}

TEST(ExportChecks, DecideTheCodeInTheirOrder) {
    for (const ExportCheckCase& c : test::exportCheckCases()) {
        SCOPED_TRACE(c.name);
        FaultScope faults;
        // Counted before the setup and compared after its end, so the host block itself cancels
        // out and a difference means a leaked block.
        const size_t blocksBefore = platform::liveBlockCount();
        {
            ExportSetup s(c);
            {
                CssExporter exporter = makeExporter(s);
                // Armed after the setup, whose constructor would otherwise reset it.
                if (c.fault) platform::failNthCall(*c.fault, 1);
                EXPECT_EQ(codeOf([&] { exporter.checkArguments(); }), c.code);
                // A null handle, a freed one and a block of 14 bytes must be refused without a try
                // at locking them.
                if (c.block == BlockKind::Null || c.block == BlockKind::Freed || c.block == BlockKind::Bytes14) {
                    EXPECT_EQ(platform::callCount(FaultPoint::GlobalLock), 0);
                }
                // The checks already allocate the memory output. Before any text it holds the one
                // NUL of an empty string.
                if (c.code == 0 && c.output == Output::Memory) {
                    ASSERT_NE(exporter.outputBlock, nullptr);
                    EXPECT_EQ(memoryText(exporter.outputBlock), std::string(1, '\0'));
                }
                if (c.code != 0 && c.output == Output::Memory) { EXPECT_EQ(exporter.outputBlock, nullptr); }
                if (c.output != Output::Memory) {
                    EXPECT_EQ(platform::callCount(FaultPoint::GlobalAlloc), 0);
                }
                // The file is cut at its position by the checks, before any text is written.
                if (c.code == 0 && c.output == Output::File) {
                    EXPECT_EQ(s.file()->contents(), "HEADER-");
                }
            }
            // Even accepted arguments leave the host's variables alone at this stage; they are
            // filled by finishExport.
            EXPECT_TRUE(s.textSlot().untouched());
            EXPECT_TRUE(s.writtenSlot().untouched());
            if (s.hostBlockIsLive()) { EXPECT_TRUE(test::isUnlocked(s.hStyles())); }
            // A file that cannot be cut, or whose block was refused first, keeps its full content.
            if (c.output == Output::ReadOnlyFile) { EXPECT_EQ(s.file()->contents(), ExportSetup::kFileContent); }
        }
        EXPECT_EQ(platform::liveBlockCount(), blocksBefore);
    }
}

TEST(ExportChecks, KeepTheLockedHostBlockItsHeaderAndVersion) {
    Bytes block = test::emptyStyleBlock(1234);
    // The 100 extra bytes must be counted and kept too: the size is that of the whole host block.
    block.resize(block.size() + 100, 0x5A);
    ExportSetup s(kMemory, &block);
    CssExporter exporter = makeExporter(s);
    ASSERT_EQ(codeOf([&] { exporter.checkArguments(); }), 0);
    EXPECT_EQ(exporter.blockBytes(), block.size());
    ASSERT_NE(exporter.block(), nullptr);
    EXPECT_EQ(Bytes(exporter.block(), exporter.block() + exporter.blockBytes()), block);
    // `header` is a copy of the block's first 14 bytes.
    EXPECT_EQ(Bytes(exporter.header.begin(), exporter.header.end()), Bytes(block.begin(), block.begin() + 14));
    EXPECT_EQ(exporter.version, 1234u);
    // The lock is held for as long as the exporter lives, which keeps the pointer from block()
    // valid.
    EXPECT_FALSE(test::isUnlocked(s.hStyles()));
}

TEST(ExportChecks, TreatAnUnreadableHostRecordAsAbsent) {
    // The record needs 442 readable bytes, so 441 are one too few.
    test::GuardedBytes full(442), partial(441);
    test::ProtectedPage noAccess(test::Access::None);
    struct Case {
        const char* name;
        const void* record;
        bool kept;
    };
    const Case cases[] = {
        {"442 readable bytes", full.data(), true},
        {"441 readable bytes", partial.data(), false},
        {"not readable", noAccess.data(), false},
        {"null", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportSetup s(kMemory);
        CssExporter exporter = makeExporter(s, c.record);
        ASSERT_EQ(codeOf([&] { exporter.checkArguments(); }), 0);
        // An unreadable record is no error: the code stays 0 and the exporter goes on with a null
        // pointer.
        EXPECT_EQ(exporter.hostRecord, c.kept ? c.record : nullptr);
    }
}

TEST(ExportChannel, ReadsTheScreenResolutionOnceAtConstruction) {
    ExportSetup s(kMemory);
    // No check has run yet, so the value must come from the constructor.
    const CssExporter exporter = makeExporter(s);
    HDC dc = GetDC(nullptr);
    EXPECT_EQ(exporter.logPixelsX, GetDeviceCaps(dc, LOGPIXELSX));
    ReleaseDC(nullptr, dc);
    // This also fixes the number itself, so the test needs a screen that reports 96.
    EXPECT_EQ(exporter.logPixelsX, 96);
}

TEST(ExportChannel, AnEmptyExportHandsOverAnEmptyTextOrLeavesTheFileTruncated) {
    for (const ExportCheckCase* c : {&kMemory, &kFile}) {
        SCOPED_TRACE(c->name);
        FaultScope faults;
        ExportSetup s(*c);
        // Taken after the setup, so the host block is included and the one block more found below
        // is the text handed over.
        const size_t blocksBefore = platform::liveBlockCount();
        {
            CssExporter exporter = makeExporter(s);
            ASSERT_EQ(codeOf([&] { exporter.checkArguments(); }), 0);
            ASSERT_EQ(codeOf([&] { exporter.finishExport(); }), 0);
        }
        // The count leaves out the NUL: it is 0 although the memory block holds one byte.
        EXPECT_EQ(s.writtenSlot().value<DWORD>(), 0u);
        EXPECT_EQ(platform::callCount(FaultPoint::WriteFile), 0);
        EXPECT_TRUE(test::isUnlocked(s.hStyles()));
        if (c->output == Output::Memory) {
            const auto handed = s.textSlot().value<HGLOBAL>();
            EXPECT_EQ(platform::liveBlockCount(), blocksBefore + 1);
            EXPECT_EQ(memoryText(handed), std::string(1, '\0'));
            // The block belongs to the host after finishExport, so the test has to free it.
            GlobalFree(handed);
        } else {
            EXPECT_TRUE(s.textSlot().untouched());
            EXPECT_EQ(s.file()->contents(), "HEADER-");
            EXPECT_EQ(s.file()->position(), ExportSetup::kFilePosition);
        }
    }
}

// Writes the pieces as the style-sheet writer does: append, then flush once a piece leaves
// more than 5999 bytes. Returns the total after each flush.
std::vector<size_t> writeLikeTheWriter(CssExporter& exporter, const std::vector<std::string>& text) {
    std::vector<size_t> totals;
    for (const std::string& piece : text) {
        exporter.appendText(piece);
        // 5999 waiting bytes stay and 6000 are flushed. The first fourteen pieces come to 6071
        // bytes, which makes the first flush. What is left after the last piece waits for
        // finishExport.
        if (exporter.fill > CssExporter::kFlushThreshold) {
            exporter.flushOutput();
            totals.push_back(exporter.totalWritten);
        }
    }
    return totals;
}

TEST(ExportChannel, FlushesOfAboutSixThousandBytesGiveTheSameTextToFileAndMemory) {
    const std::vector<std::string> text = pieces(120);
    std::string all;
    for (const std::string& p : text) all += p;
    std::string results[2];
    for (int m = 0; m < 2; ++m) {
        const ExportCheckCase& c = m == 0 ? kMemory : kFile;
        SCOPED_TRACE(c.name);
        ExportSetup s(c);
        {
            CssExporter exporter = makeExporter(s);
            ASSERT_EQ(codeOf([&] { exporter.checkArguments(); }), 0);
            std::vector<size_t> totals;
            ASSERT_EQ(codeOf([&] { totals = writeLikeTheWriter(exporter, text); }), 0);
            ASSERT_GE(totals.size(), 5u);
            size_t previous = 0;
            for (size_t total : totals) {
                // Both bounds rely on pieces that fit in the space left. A larger piece would make
                // appendText flush by itself, and two flushes would then count as one step here.
                EXPECT_GT(total - previous, CssExporter::kFlushThreshold);
                EXPECT_LE(total - previous, CssExporter::kTextBufferSize);
                previous = total;
            }
            // Each flush reaches the host at once.
            if (c.output == Output::File) { EXPECT_EQ(s.file()->contents().size(), 7 + totals.back()); }
            else { EXPECT_GE(GlobalSize(exporter.outputBlock), totals.back() + 1); }
            // Writes the rest of the buffer; for memory output it also passes the block and its
            // ownership to the host.
            ASSERT_EQ(codeOf([&] { exporter.finishExport(); }), 0);
        }
        EXPECT_EQ(s.writtenSlot().value<DWORD>(), all.size());
        if (c.output == Output::Memory) {
            const auto handed = s.textSlot().value<HGLOBAL>();
            const std::string block = memoryText(handed);
            GlobalFree(handed);
            ASSERT_EQ(block.size(), all.size() + 1);
            EXPECT_EQ(block.back(), '\0');
            results[m] = block.substr(0, all.size());
        } else {
            const std::string file = s.file()->contents();
            EXPECT_EQ(file.substr(0, 7), "HEADER-");
            results[m] = file.substr(7);
        }
        EXPECT_EQ(results[m], all);
    }
    // The two outputs must agree byte for byte, apart from the NUL that memory adds and the header
    // the file had before.
    EXPECT_EQ(results[0], results[1]);
}

// A text of hundreds of flushes: the block doubles as it grows instead of growing by each
// flush, which a system that copies a block to grow it would copy over and over.
TEST(ExportChannel, ALongTextToMemoryResizesTheBlockFewTimesAndHandsItOverExactly) {
    const std::vector<std::string> text = pieces(6000);
    std::string all;
    for (const std::string& p : text) all += p;
    FaultScope faults;
    ExportSetup s(kMemory);
    {
        CssExporter exporter = makeExporter(s);
        ASSERT_EQ(codeOf([&] { exporter.checkArguments(); }), 0);
        std::vector<size_t> totals;
        ASSERT_EQ(codeOf([&] { totals = writeLikeTheWriter(exporter, text); }), 0);
        ASSERT_EQ(codeOf([&] { exporter.finishExport(); }), 0);
        ASSERT_GT(totals.size(), 400u);
        // Counts the doublings from the first 1-byte block up to the text and its NUL: 5 bytes
        // would need 3, by way of 2, 4 and 8. This text lies between 2 and 4 MiB and needs 22, so
        // 23 calls are allowed, the extra one for cutting the block to size. Growing with each
        // flush would take more than 400.
        int doublings = 0;
        for (size_t held = 1; held < all.size() + 1; held *= 2) ++doublings;
        EXPECT_LE(platform::callCount(FaultPoint::GlobalReAlloc), doublings + 1);
    }
    const auto handed = s.textSlot().value<HGLOBAL>();
    // The spare room left by doubling must be cut off before the host gets the block.
    EXPECT_EQ(GlobalSize(handed), all.size() + 1);
    const std::string block = memoryText(handed);
    GlobalFree(handed);
    EXPECT_EQ(block, all + '\0');
}

TEST(ExportChannel, FlushesFirstOnlyWhenAPieceDoesNotFitInTheSpaceLeft) {
    struct Case {
        size_t before, piece;
        int writes;       // WriteFile calls made by the appendText of the piece
        size_t fillAfter, totalAfter;
    };
    // The buffer holds 8000 bytes. 7000 + 1000 fills it exactly and nothing is written; with 1001
    // the waiting 7000 go out first and the piece stays. From an empty buffer, 8001 bytes write
    // one full buffer and leave 1 byte.
    const Case cases[] = {
        {7000, 1000, 0, 8000, 0},
        {7000, 1001, 1, 1001, 7000},
        {0, 8000, 0, 8000, 0},
        {0, 8001, 1, 1, 8000},
        {100, 20000, 3, 4000, 16100},  // 100 first, then 8000 twice, 4000 left in the buffer
        {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.before << " + " << c.piece);
        FaultScope faults;
        ExportSetup s(kFile);
        CssExporter exporter = makeExporter(s);
        ASSERT_EQ(codeOf([&] { exporter.checkArguments(); }), 0);
        std::string before(c.before, 'b'), piece;
        for (size_t i = 0; i < c.piece; ++i) piece.push_back(static_cast<char>('0' + i % 10));
        // At most 7000 bytes, which fit in the empty buffer, so the writes counted below all come
        // from the piece.
        ASSERT_EQ(codeOf([&] { exporter.appendText(before); }), 0);
        ASSERT_EQ(codeOf([&] { exporter.appendText(piece); }), 0);
        EXPECT_EQ(platform::callCount(FaultPoint::WriteFile), c.writes);
        EXPECT_EQ(exporter.fill, c.fillAfter);
        EXPECT_EQ(exporter.totalWritten, c.totalAfter);
        // Writes what still waits, so the file must now hold both strings in order, whatever the
        // number of writes before.
        ASSERT_EQ(codeOf([&] { exporter.finishExport(); }), 0);
        EXPECT_EQ(s.file()->contents(), "HEADER-" + before + piece);
    }
}

TEST(ExportChannel, APieceLargerThanTheBufferIsWrittenWholeToMemory) {
    std::string big;
    // The letters repeat after 26 bytes, which does not divide 8000, so a buffer-sized part that
    // is lost, doubled or swapped shows in the comparison.
    for (size_t i = 0; i < 20000; ++i) big.push_back(static_cast<char>('A' + i % 26));
    const std::string text[] = {std::string(100, 'x'), big, std::string(3000, 'y'), "}\r\n"};
    ExportSetup s(kMemory);
    {
        CssExporter exporter = makeExporter(s);
        ASSERT_EQ(codeOf([&] { exporter.checkArguments(); }), 0);
        // No flushOutput here: appendText alone must make room when a piece does not fit.
        for (const std::string& piece : text) ASSERT_EQ(codeOf([&] { exporter.appendText(piece); }), 0);
        ASSERT_EQ(codeOf([&] { exporter.finishExport(); }), 0);
    }
    const auto handed = s.textSlot().value<HGLOBAL>();
    const std::string block = memoryText(handed);
    GlobalFree(handed);
    EXPECT_EQ(block, text[0] + text[1] + text[2] + text[3] + std::string(1, '\0'));
    EXPECT_EQ(s.writtenSlot().value<DWORD>(), block.size() - 1);
}

TEST(ExportChannel, AnUnusableByteCountPointerIsSkipped) {
    for (Place place : {Place::Null, Place::ReadOnly, Place::NoAccess, Place::HalfBeforeGuard}) {
        SCOPED_TRACE(static_cast<int>(place));
        ExportSetup s(kMemory);
        // Takes the place of the setup's own count variable, which is always usable.
        test::HostSlot count(place);
        {
            CssExporter exporter(s.hStyles(), s.hFile(), s.phText(), nullptr, static_cast<DWORD*>(count.get()));
            ASSERT_EQ(codeOf([&] { exporter.checkArguments(); }), 0);
            exporter.appendText("p {\r\n}\r\n");
            // The count is optional, so the export still succeeds and the text is handed over; an
            // unusable text pointer would have given 5 in the checks.
            ASSERT_EQ(codeOf([&] { exporter.finishExport(); }), 0);
        }
        // With half of the variable before the guard, the two reachable bytes must stay as they
        // were too: there is no partial write.
        EXPECT_TRUE(count.untouched());
        const auto handed = s.textSlot().value<HGLOBAL>();
        EXPECT_EQ(memoryText(handed), std::string("p {\r\n}\r\n") + '\0');
        GlobalFree(handed);
    }
}

TEST(ExportChannel, EveryWriteOrHostMemoryFailureStopsWithItsCodeAndHandsOverNothing) {
    const std::vector<std::string> text = pieces(100);
    std::string all;
    for (const std::string& p : text) all += p;
    struct Case {
        const char* name;
        const ExportCheckCase* output;
        FaultPoint point;
        bool shortWrite;
        int code;
    };
    const Case cases[] = {
        {"write fails", &kFile, FaultPoint::WriteFile, false, 5},
        {"write is short", &kFile, FaultPoint::WriteFile, true, 5},
        {"output block cannot grow", &kMemory, FaultPoint::GlobalReAlloc, false, 3},
        {"output block cannot be locked", &kMemory, FaultPoint::GlobalLock, false, 3},
    };
    for (const Case& c : cases) {
        // The clean run tells how many calls of the point the text takes.
        int calls = 0;
        {
            FaultScope faults;
            ExportSetup s(*c.output);
            CssExporter exporter = makeExporter(s);
            ASSERT_EQ(codeOf([&] {
                          exporter.checkArguments();
                          writeLikeTheWriter(exporter, text);
                          exporter.finishExport();
                      }),
                      0);
            // Read before the fault scope ends and resets the counts. It includes the calls made
            // by the checks and by finishExport.
            calls = platform::callCount(c.point);
            if (c.output->output == Output::Memory) GlobalFree(s.textSlot().value<HGLOBAL>());
        }
        // Guards the loop below: with too few calls it would hardly test a failure in the middle
        // of the text.
        ASSERT_GE(calls, 5);
        // The first lock is the host block's; its failure is the check's code 1.
        const int first = c.point == FaultPoint::GlobalLock ? 2 : 1;
        // Fails each call in turn, so the failure falls on the first flush, on later ones and on
        // the calls of finishExport.
        for (int n = first; n <= calls; ++n) {
            SCOPED_TRACE(::testing::Message() << c.name << ", call " << n);
            FaultScope faults;
            const size_t blocksBefore = platform::liveBlockCount();
            {
                ExportSetup s(*c.output);
                {
                    CssExporter exporter = makeExporter(s);
                    // Armed after the setup's reset, the point from which the clean run counted as
                    // well, so call n is the same call in both.
                    platform::failNthCall(c.point, n, c.shortWrite);
                    EXPECT_EQ(codeOf([&] {
                                  exporter.checkArguments();
                                  writeLikeTheWriter(exporter, text);
                                  exporter.finishExport();
                              }),
                              c.code);
                    // Text of the earlier flushes stays in the file; a failed write adds nothing.
                    if (c.output->output == Output::File) {
                        const std::string file = s.file()->contents();
                        // totalWritten counts completed flushes alone, so the file must begin with
                        // exactly that much of the text.
                        EXPECT_EQ(file.substr(0, 7 + exporter.totalWritten), "HEADER-" + all.substr(0, exporter.totalWritten));
                        // A short write leaves all but the last byte of the buffer in the file,
                        // while `fill` and totalWritten keep their values from before it. If the
                        // first flush of 6071 bytes is short, the file has 7 + 0 + 6070 bytes.
                        EXPECT_EQ(file.size(), 7 + exporter.totalWritten + (c.shortWrite ? exporter.fill - 1 : 0));
                    }
                }
                // Both host variables still hold the sentinel, so the host cannot take a failed
                // export's block for a result.
                EXPECT_TRUE(s.textSlot().untouched());
                EXPECT_TRUE(s.writtenSlot().untouched());
                EXPECT_TRUE(test::isUnlocked(s.hStyles()));
            }
            // A partly filled output block must have been freed with the exporter, since the host
            // got no handle to it.
            EXPECT_EQ(platform::liveBlockCount(), blocksBefore);
        }
    }
}

}  // namespace
}  // namespace cssfilter
