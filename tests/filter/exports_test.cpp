/*
 * Calls the import and export entry points as a host would and checks the return code, the output
 * slots, the cursor and the number of live memory blocks after each call. Argument tests use null,
 * read-only and unreadable memory. Failure tests first run a call undisturbed to count its system
 * calls, then repeat it with one of those calls failing each time. Whatever goes wrong, the output
 * slots must stay untouched and no block may be left behind; on success the test owns the block
 * handed over and frees it.
 */
#include "filter/exports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../channel/export_cases.h"
#include "channel/channels.h"
#include "hostformat/block_readers.h"

namespace cssfilter {
namespace {

namespace rec = hostformat::rec;
using platform::FaultPoint;
using test::BlockKind;
using test::Bytes;
using test::ExportCheckCase;
using test::ExportSetup;
using test::FaultScope;
using test::GuardedBytes;
using test::HostSlot;
using test::Output;
using test::Place;

// The cursors a host may have set before a call; each must be back afterwards.
HCURSOR priorCursors(int i) { return i == 0 ? LoadCursorA(nullptr, IDC_ARROW) : nullptr; }

// Adds no closing NUL. Cases that need a terminated string append one themselves, and the others
// use its absence to make the text run into the guard page.
Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The handle pointer is checked before the text, so a bad pointer together with null text gives 9,
// not 1. Text that is null, unreadable, unterminated or an empty 8-bit string gives 1. Text that
// can be read but holds no style also gives 9, which is why an empty string after a UTF-16 or
// UTF-8 mark differs from a plain empty one.
TEST(QvImport, RefusesUnusableArgumentsWithTheirCodesLeavingNothingAndTheCursorAsItWas) {
    struct Case {
        const char* name;
        Place styles;
        Bytes text;    // placed right before a no-access page
        int textKind;  // 0 the bytes above, 1 null, 2 a no-access page
        WORD code;
    };
    const Bytes good = bytesOf(std::string("p { color: red }") + '\0');
    const Case cases[] = {
        {"handle pointer null", Place::Null, good, 0, 9},
        {"handle pointer read-only", Place::ReadOnly, good, 0, 9},
        {"handle pointer not readable", Place::NoAccess, good, 0, 9},
        {"handle pointer partly usable", Place::HalfBeforeGuard, good, 0, 9},
        {"handle pointer decides before the text", Place::ReadOnly, {}, 1, 9},
        {"text null", Place::Valid, {}, 1, 1},
        {"text empty", Place::Valid, Bytes{0}, 0, 1},
        {"text not readable", Place::Valid, {}, 2, 1},
        {"8-bit text runs into unreadable memory", Place::Valid, bytesOf("p { color: red }"), 0, 1},
        {"UTF-16 text runs into unreadable memory", Place::Valid, Bytes{0xFF, 0xFE, 'p', 0}, 0, 1},
        {"empty UTF-16 text", Place::Valid, Bytes{0xFF, 0xFE, 0, 0}, 0, 9},
        {"UTF-8 mark and nothing else", Place::Valid, Bytes{0xEF, 0xBB, 0xBF, 0}, 0, 9},
        {"only a comment", Place::Valid, bytesOf(std::string("/* nothing */") + '\0'), 0, 9},
    };
    for (const Case& c : cases) {
        // Each case runs once with the arrow and once with no cursor, so an import that restored a
        // fixed cursor instead of the earlier one would fail.
        for (int cursor = 0; cursor < 2; ++cursor) {
            SCOPED_TRACE(::testing::Message() << c.name << ", cursor " << cursor);
            // Sized to the text exactly, so that the byte after the last one is already
            // unreadable.
            GuardedBytes memory(c.text.size());
            if (!c.text.empty()) std::memcpy(memory.data(), c.text.data(), c.text.size());
            test::ProtectedPage noAccess(test::Access::None);
            const char* text = c.textKind == 1   ? nullptr
                               : c.textKind == 2 ? reinterpret_cast<const char*>(noAccess.data())
                                                 : reinterpret_cast<const char*>(memory.data());
            HostSlot styles(c.styles);
            // Counted after the slot and the text are set up, so a difference can only come from
            // the call.
            const size_t blocksBefore = platform::liveBlockCount();
            SetCursor(priorCursors(cursor));
            EXPECT_EQ(QV_Import(1, 2, text, static_cast<HGLOBAL*>(styles.get()), 5, 6), c.code);
            EXPECT_EQ(platform::currentCursor(), priorCursors(cursor));
            EXPECT_TRUE(styles.untouched());
            EXPECT_EQ(platform::liveBlockCount(), blocksBefore);
        }
    }
}

TEST(QvImport, HandsOverTheStyleListAndRestoresTheCursor) {
    for (int cursor = 0; cursor < 2; ++cursor) {
        SCOPED_TRACE(cursor);
        HostSlot styles(Place::Valid);
        const size_t blocksBefore = platform::liveBlockCount();
        SetCursor(priorCursors(cursor));
        ASSERT_EQ(QV_Import(0, 0, "h1, h2 { color: red }", static_cast<HGLOBAL*>(styles.get()), 0, 0), 0);
        EXPECT_EQ(platform::currentCursor(), priorCursors(cursor));
        // Exactly one more block than before: the style list itself. Working blocks used during
        // the import must be gone.
        ASSERT_EQ(platform::liveBlockCount(), blocksBefore + 1);
        const auto handed = styles.value<HGLOBAL>();
        // The bytes are copied out here, so the list can still be read after the block is freed.
        const Bytes block = test::globalBlockBytes(handed);
        EXPECT_TRUE(test::isUnlocked(handed));
        GlobalFree(handed);
        const auto list = hostformat::readStyleList(ByteView(block.data(), block.size()));
        // The rule names two selectors, h1 and h2, and each gets a record of its own.
        EXPECT_EQ(list.recordCount, 2u);
    }
}

TEST(QvImport, EveryHostMemoryFailureGives3AndLeavesNothing) {
    // Enough rules for the records to pass through the buffer more than once.
    std::string sheet;
    for (int i = 0; i < 400; ++i) sheet += ".s" + std::to_string(i) + " { color: red; margin-left: 1cm }\n";
    const FaultPoint points[] = {FaultPoint::GlobalAlloc, FaultPoint::GlobalReAlloc, FaultPoint::GlobalLock};
    int calls[3] = {};
    {
        // A run without failures that counts how often the import makes each kind of memory call.
        // Its own scope ends before the failing runs start.
        FaultScope faults;
        HostSlot styles(Place::Valid);
        ASSERT_EQ(QV_Import(0, 0, sheet.c_str(), static_cast<HGLOBAL*>(styles.get()), 0, 0), 0);
        for (int p = 0; p < 3; ++p) calls[p] = platform::callCount(points[p]);
        GlobalFree(styles.value<HGLOBAL>());
    }
    // At least one growth of the output block is needed, or the GlobalReAlloc loop below would run
    // zero times and prove nothing.
    ASSERT_GE(calls[1], 1);
    for (int p = 0; p < 3; ++p) {
        // Fails each counted call in turn, so early failures and those after some records are
        // already stored both have to clean up.
        for (int n = 1; n <= calls[p]; ++n) {
            SCOPED_TRACE(::testing::Message() << "point " << p << ", call " << n);
            FaultScope faults;
            HostSlot styles(Place::Valid);
            const size_t blocksBefore = platform::liveBlockCount();
            SetCursor(priorCursors(0));
            // Armed last, so the set-up above runs without a failure.
            platform::failNthCall(points[p], n);
            EXPECT_EQ(QV_Import(0, 0, sheet.c_str(), static_cast<HGLOBAL*>(styles.get()), 0, 0), 3);
            EXPECT_EQ(platform::currentCursor(), priorCursors(0));
            EXPECT_TRUE(styles.untouched());
            EXPECT_EQ(platform::liveBlockCount(), blocksBefore);
        }
    }
}

WORD exportWith(const ExportSetup& s) {
    return QV_Export(s.hStyles(), s.hFile(), s.phText(), nullptr, s.pcbWritten());
}

TEST(QvExport, ChecksItsArgumentsInOrderAndAnEmptyExportGivesAnEmptyText) {
    for (const ExportCheckCase& c : test::exportCheckCases()) {
        SCOPED_TRACE(c.name);
        FaultScope faults;
        ExportSetup s(c);
        const size_t blocksBefore = platform::liveBlockCount();
        SetCursor(priorCursors(0));
        // Some cases also make the first call of one system function fail, to test codes that
        // arguments alone cannot bring about.
        if (c.fault) platform::failNthCall(*c.fault, 1);
        EXPECT_EQ(exportWith(s), c.code);
        EXPECT_EQ(platform::currentCursor(), priorCursors(0));
        // Some cases pass a handle that is no longer a live block, and its lock state cannot be
        // asked for.
        if (s.hostBlockIsLive()) { EXPECT_TRUE(test::isUnlocked(s.hStyles())); }
        if (c.code != 0) {
            EXPECT_TRUE(s.textSlot().untouched());
            EXPECT_TRUE(s.writtenSlot().untouched());
            EXPECT_EQ(platform::liveBlockCount(), blocksBefore);
            // A refused export must leave the file as it was.
            if (c.output == Output::ReadOnlyFile) { EXPECT_EQ(s.file()->contents(), ExportSetup::kFileContent); }
            continue;
        }
        // An export with no rules succeeds and reports 0 bytes, although the memory block still
        // holds a closing NUL.
        EXPECT_EQ(s.writtenSlot().value<DWORD>(), 0u);
        if (c.output == Output::Memory) {
            const auto handed = s.textSlot().value<HGLOBAL>();
            EXPECT_EQ(test::globalBlockBytes(handed), Bytes{0});
            GlobalFree(handed);
        } else {
            // With a file as output no memory block is handed over, and the text slot is left
            // alone.
            EXPECT_TRUE(s.textSlot().untouched());
            EXPECT_EQ(s.file()->contents(), "HEADER-");
        }
        // The handed-over block has been freed by now, so the count must be back where it began.
        EXPECT_EQ(platform::liveBlockCount(), blocksBefore);
    }
}

// A block of paragraph styles that each export as a rule.
Bytes styledBlock(int styles) {
    test::StyleBlockBuilder block;
    for (int i = 0; i < styles; ++i) {
        std::u16string name = u"Style ";
        // The digits are ASCII, so widening each char gives the same character in UTF-16.
        for (char ch : std::to_string(i)) name.push_back(static_cast<char16_t>(ch));
        block.add(test::RecordBuilder(name).bare().fontSize(-240).fontWeight(700));
    }
    return block.bytes();
}

// Each row names an output, the system call to break, and the code expected: 5 for a failed or
// short file write, 3 for a memory failure. The GlobalLock row starts at call 2, since the first
// lock is not the one on the output block.
TEST(QvExport, EveryWriteOrHostMemoryFailureGivesItsCodeAndHandsOverNothing) {
    const Bytes block = styledBlock(80);
    const ExportCheckCase memory{"memory", BlockKind::Good, Output::Memory, Place::Valid, {}, 0};
    const ExportCheckCase file{"file", BlockKind::Good, Output::File, Place::Valid, {}, 0};
    struct Case {
        const char* name;
        const ExportCheckCase* output;
        FaultPoint point;
        bool shortWrite;
        int firstCall;  // the first call whose failure is the channel's
        WORD code;
    };
    const Case cases[] = {
        {"write fails", &file, FaultPoint::WriteFile, false, 1, 5},
        {"write is short", &file, FaultPoint::WriteFile, true, 1, 5},
        {"output block cannot be created", &memory, FaultPoint::GlobalAlloc, false, 1, 3},
        {"output block cannot grow", &memory, FaultPoint::GlobalReAlloc, false, 1, 3},
        {"output block cannot be locked", &memory, FaultPoint::GlobalLock, false, 2, 3},
    };
    for (const Case& c : cases) {
        int calls = 0;
        {
            FaultScope faults;
            ExportSetup s(*c.output, &block);
            ASSERT_EQ(exportWith(s), 0);
            // The text must exceed one buffer, so that output is passed on during the export as
            // well as at its end.
            ASSERT_GT(s.writtenSlot().value<DWORD>(), CssExporter::kTextBufferSize) << c.name;
            calls = platform::callCount(c.point);
            if (c.output->output == Output::Memory) GlobalFree(s.textSlot().value<HGLOBAL>());
        }
        // Guards the loop below: with fewer calls than firstCall it would not run at all.
        ASSERT_GE(calls, c.firstCall) << c.name;
        for (int n = c.firstCall; n <= calls; ++n) {
            SCOPED_TRACE(::testing::Message() << c.name << ", call " << n);
            FaultScope faults;
            ExportSetup s(*c.output, &block);
            const size_t blocksBefore = platform::liveBlockCount();
            SetCursor(priorCursors(0));
            platform::failNthCall(c.point, n, c.shortWrite);
            EXPECT_EQ(exportWith(s), c.code);
            EXPECT_EQ(platform::currentCursor(), priorCursors(0));
            // Even when earlier parts were written successfully, neither the handle nor the count
            // may reach the host.
            EXPECT_TRUE(s.textSlot().untouched());
            EXPECT_TRUE(s.writtenSlot().untouched());
            // The host's own block has to be unlocked on the failure path too.
            EXPECT_TRUE(test::isUnlocked(s.hStyles()));
            EXPECT_EQ(platform::liveBlockCount(), blocksBefore);
        }
    }
}

// Each row damages a good block of three records in one way: a table entry type set to 3, one byte
// cut from the end, or a record count of 500. All three must give 1 before any text is written.
TEST(QvExport, AMalformedBlockGives1BeforeAnyText) {
    struct Case {
        const char* name;
        void (*spoil)(test::BuiltBlock&);
    };
    const Case cases[] = {
        {"first-table entry of type 3", [](test::BuiltBlock& b) { test::putU16(b.bytes, b.firstTableOffset + 2, 3); }},
        {"last record reaches past the block", [](test::BuiltBlock& b) { b.bytes.resize(b.bytes.size() - 1); }},
        {"record count beyond the records",
         [](test::BuiltBlock& b) { test::putU16(b.bytes, b.sectionOffset + 8 + 32, 500); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::StyleBlockBuilder block;
        for (int i = 0; i < 3; ++i) block.add(test::RecordBuilder(std::u16string(u"Body")).bare());
        test::BuiltBlock built = block.build();
        c.spoil(built);
        const ExportCheckCase file{"file", BlockKind::Good, Output::File, Place::Valid, {}, 0};
        // The damaged bytes replace the block that the Good kind would otherwise supply.
        ExportSetup s(file, &built.bytes);
        EXPECT_EQ(exportWith(s), 1);
        // Only the header that was there beforehand remains, so the block was refused before the
        // first write.
        EXPECT_EQ(s.file()->contents(), "HEADER-");
        EXPECT_TRUE(s.writtenSlot().untouched());
    }
}

}  // namespace
}  // namespace cssfilter
