// The call frame as the host sees it: the export's argument checks in their order, both
// output channels of an export that writes no text, and the cursor after every call.
#include <algorithm>

#include "common/bytes.h"
#include "host_loader.h"
#include "hostformat/style_records.h"

namespace cssfilter::host {
namespace {

namespace blk = hostformat::block;

// The two sentinels are preset in the host's output variables before a call, so finding them
// unchanged afterwards shows that the export did not store to that argument.
const HGLOBAL kTextSentinel = reinterpret_cast<HGLOBAL>(uintptr_t{0x5EE7});
constexpr DWORD kCountSentinel = 0xDEADBEEF;

// A StyleBlock without styles with its header fields replaced, cut to `size` bytes (0: whole).
std::vector<uint8_t> styleBlock(uint16_t version, uint16_t firstTableCount, uint32_t firstTableOffset,
                                size_t size = 0) {
    // Starts from a block the export accepts and replaces three header fields, so a row differs
    // from a good call only in what it names.
    std::vector<uint8_t> bytes = styleBlockWithoutStyles();
    const ByteSpan out(bytes.data(), bytes.size());
    out.putU16(blk::kVersion, version);
    out.putU16(blk::kFirstTableCount, firstTableCount);
    out.putU32(blk::kFirstTableOffset, firstTableOffset);
    // The cut comes last because the fields are written at their offsets in the whole block. Since
    // 0 stands for whole, an empty block cannot be asked for here.
    if (size != 0) bytes.resize(size);
    return bytes;
}

// With a null instance LoadCursorA returns a shared system cursor, so repeated calls can be
// compared by handle and nothing has to be destroyed.
HCURSOR waitCursor() { return LoadCursorA(nullptr, IDC_WAIT); }
// A cursor no call of the filter sets, so finding it afterwards means it was put back.
HCURSOR markerCursor() { return LoadCursorA(nullptr, IDC_CROSS); }

// What the DLL's calls of SetCursor must have been: the wait cursor first, the marker last.
void expectCursorRestored(const SystemCallLog& log) {
    // GetCursor shows the cursor really in effect, while the log shows how it got there. A filter
    // that never touched the cursor would pass this line but stop at the next one.
    EXPECT_EQ(GetCursor(), markerCursor());
    // front() and back() need a non-empty vector. The ASSERT leaves only this helper; the calling
    // test goes on.
    ASSERT_FALSE(log.cursorsSet().empty());
    EXPECT_EQ(log.cursorsSet().front(), waitCursor());
    EXPECT_EQ(log.cursorsSet().back(), markerCursor());
}

// Selects the hFile and phText pair. INVALID_HANDLE_VALUE asks for memory output; the read-only
// file is a real handle opened without write access, so the export cannot truncate it. The
// NullText kinds pass a null phText, and MemoryUnwritableText points it into a read-only page.
enum class Output { Memory, MemoryNullText, MemoryUnwritableText, ReadOnlyFile, ReadOnlyFileNullText };

struct CheckCase {
    const char* what;
    // When set, the export gets a null handle and the `block` bytes are not used.
    bool nullBlock;
    std::vector<uint8_t> block;
    Output output;
    WORD expected;
    bool locksBlock;  // whether the checks get as far as locking the host's block
};

class ExportCheckTest : public HostBindingTest {};

// Several rows carry two faults at once, and the code returned shows which check runs first.
// Version 1901 with no text pointer gives 10 and not 5, so the block is judged before the output;
// no block with a read-only file gives 1 for the same reason.
TEST_P(ExportCheckTest, ArgumentChecksGiveTheirCodesInOrderAndLeaveTheHostsDataAlone) {
    const std::vector<uint8_t> good = styleBlockWithoutStyles();
    // The 14 and 15 byte rows bracket the size check: with version 1901 in both, 14 bytes give 1
    // without a lock, while 15 bytes are locked and reach the version check, which gives 10. A
    // version that is too low (899) shares code 1 with the damaged tables; only one that is too
    // high has its own code.
    const CheckCase cases[] = {
        {"no block", true, {}, Output::Memory, 1, false},
        {"no block and no text pointer", true, {}, Output::MemoryNullText, 1, false},
        {"no block and a read-only file", true, {}, Output::ReadOnlyFile, 1, false},
        {"14 bytes", false, styleBlock(1000, 1, 14, 14), Output::Memory, 1, false},
        {"14 bytes, version 1901", false, styleBlock(1901, 1, 14, 14), Output::Memory, 1, false},
        {"15 bytes, version 1901", false, styleBlock(1901, 1, 14, 15), Output::Memory, 10, true},
        {"15 bytes, version 1901, first table count 0", false, styleBlock(1901, 0, 14, 15), Output::Memory, 10, true},
        {"version 1901", false, styleBlock(1901, 1, 14), Output::Memory, 10, true},
        {"version 1901 and no text pointer", false, styleBlock(1901, 1, 14), Output::MemoryNullText, 10, true},
        {"version 899", false, styleBlock(899, 1, 14), Output::Memory, 1, true},
        {"version 899 and a read-only file", false, styleBlock(899, 1, 14), Output::ReadOnlyFile, 1, true},
        {"first table count 0", false, styleBlock(1000, 0, 14), Output::Memory, 1, true},
        {"first table offset 13", false, styleBlock(1000, 1, 13), Output::Memory, 1, true},
        {"first table offset 13 and no text pointer", false, styleBlock(1000, 1, 13), Output::MemoryNullText, 1, true},
        {"memory output without a text pointer", false, good, Output::MemoryNullText, 5, true},
        {"memory output with an unwritable text pointer", false, good, Output::MemoryUnwritableText, 5, true},
        {"read-only file", false, good, Output::ReadOnlyFile, 5, true},
        {"read-only file and no text pointer", false, good, Output::ReadOnlyFileNullText, 5, true},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Stays without a handle in the null rows, so block.handle() below passes null to the
        // export.
        GlobalBlock block;
        if (!c.nullBlock) {
            block = GlobalBlock(c.block);
            ASSERT_NE(block.handle(), nullptr);
            // GlobalSize may report more than was asked for. A 14-byte row that came out larger
            // would test another case, so the exact size is a precondition.
            ASSERT_EQ(GlobalSize(block.handle()), c.block.size());
        }
        const std::string fileText = "text the host already had";
        TempFile file(fileText);
        HANDLE hFile = INVALID_HANDLE_VALUE;
        if (c.output == Output::ReadOnlyFile || c.output == Output::ReadOnlyFileNullText) {
            hFile = file.open(GENERIC_READ);
            ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
        }
        HGLOBAL text = kTextSentinel;
        ProtectedPages readOnlyText(PAGE_READONLY);
        HGLOBAL* phText = &text;
        if (c.output == Output::MemoryNullText || c.output == Output::ReadOnlyFileNullText) phText = nullptr;
        // The pages hold at least 4096 bytes, enough for an HGLOBAL; they can be read, and only a
        // store through the pointer faults.
        if (c.output == Output::MemoryUnwritableText) phText = reinterpret_cast<HGLOBAL*>(readOnlyText.data());
        DWORD written = kCountSentinel;

        // Must come before the export, which is expected to give back the cursor it finds. The log
        // patches only the DLL's import table, so the test's own calls of SetCursor are not
        // recorded.
        SetCursor(markerCursor());
        SystemCallLog log(module);
        ASSERT_TRUE(log.hooked());
        const WORD result = filter.qvExport(block.handle(), hFile, phText, nullptr, &written);

        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(text, kTextSentinel);
        EXPECT_EQ(written, kCountSentinel);
        // Whatever the export allocated before it gave up must have been freed by the export
        // itself, since the host gets no handle to free.
        EXPECT_TRUE(log.blocksKept().empty()) << log.blocksKept().size() << " block(s) left behind";
        if (c.output == Output::MemoryNullText || c.output == Output::MemoryUnwritableText) {
            // An unusable text pointer has to be noticed before the output block is created, not
            // when the handle is stored at the end.
            EXPECT_EQ(log.count(SystemCall::GlobalAlloc), 0);
        }
        if (!c.nullBlock) {
            // Tells a rejection by size alone from one that read the header: the 14-byte rows
            // expect no lock, the others at least one.
            EXPECT_EQ(log.locksOf(block.handle()) > 0, c.locksBlock);
            // Each lock the export took must have been undone, on the failing paths too.
            EXPECT_EQ(block.lockCount(), 0u);
            EXPECT_EQ(block.bytes(), c.block);
        }
        // Reads through a second handle while hFile is still open, which works because TempFile
        // opens its handles with read and write sharing.
        EXPECT_EQ(file.contents(), fileText);
        expectCursorRestored(log);
    }
}

// One injected failure: the first call of `call` fails, with the output channel picked by
// `memoryOutput`, and the export must return `expected`.
struct FailureCase {
    const char* what;
    SystemCall call;
    bool memoryOutput;
    WORD expected;
};

// The failures of the system calls the checks and the channel opening make.
TEST_P(ExportCheckTest, FailedSystemCallsGiveTheirCodes) {
    const FailureCase cases[] = {
        {"host block cannot be locked", SystemCall::GlobalLock, true, 1},
        {"output block cannot be created", SystemCall::GlobalAlloc, true, 3},
        {"file cannot be truncated", SystemCall::SetEndOfFile, false, 5},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        GlobalBlock block(styleBlockWithoutStyles());
        TempFile file("abc");
        // Opened for writing as well, so the channel itself is good and code 5 can come only from
        // the injected SetEndOfFile failure.
        HANDLE hFile = c.memoryOutput ? INVALID_HANDLE_VALUE : file.open(GENERIC_READ | GENERIC_WRITE);
        HGLOBAL text = kTextSentinel;
        DWORD written = kCountSentinel;

        SetCursor(markerCursor());
        SystemCallLog log(module);
        ASSERT_TRUE(log.hooked());
        // The counts of a new log are zero, so 1 means the first such call the export makes. For
        // GlobalLock that is the row's lock of the host block.
        log.failNth(c.call, 1);
        EXPECT_EQ(filter.qvExport(block.handle(), hFile, &text, nullptr, &written), c.expected);

        EXPECT_EQ(text, kTextSentinel);
        EXPECT_EQ(written, kCountSentinel);
        EXPECT_TRUE(log.blocksKept().empty());
        EXPECT_EQ(block.lockCount(), 0u);
        // The hook returns FALSE without calling the system, so the file keeps its text.
        EXPECT_EQ(file.contents(), "abc");
        expectCursorRestored(log);
    }
}

CSSFILTER_HOST_BINDINGS(ExportCheckTest);

// ---- An export that writes no text ----

class EmptyExportTest : public HostBindingTest {
protected:
    void SetUp() override {
        HostBindingTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function. Without this check
        // the code would go on with exports that were not bound.
        if (HasFatalFailure()) return;
        block = GlobalBlock(styleBlockWithoutStyles());
        ASSERT_NE(block.handle(), nullptr);
        SetCursor(markerCursor());
    }

    // The tests below export the same block several times in a loop, so this also makes sure that
    // each round starts from an unchanged block.
    void expectHostBlockIntact() {
        EXPECT_EQ(block.lockCount(), 0u);
        EXPECT_EQ(block.bytes(), styleBlockWithoutStyles());
    }

    GlobalBlock block;
};

TEST_P(EmptyExportTest, MemoryOutputHandsOverOneZeroByteAndCountsNothing) {
    HGLOBAL text = kTextSentinel;
    DWORD written = kCountSentinel;
    SystemCallLog log(module);
    ASSERT_TRUE(log.hooked());
    ASSERT_EQ(filter.qvExport(block.handle(), INVALID_HANDLE_VALUE, &text, nullptr, &written), 0);

    // Both checks are fatal because the lines below use `text` as a real global handle.
    ASSERT_NE(text, kTextSentinel);
    ASSERT_NE(text, nullptr);
    // The block holds exactly the terminating zero, which is not counted: one byte here, but 0 in
    // `written`.
    EXPECT_EQ(GlobalBlock::blockBytes(text), std::vector<uint8_t>{0});
    EXPECT_EQ(GlobalFlags(text) & GMEM_LOCKCOUNT, 0u);
    EXPECT_EQ(written, 0u);
    // Equality with a set of one handle proves two things: the text block was left to the host,
    // and no working block was left beside it.
    EXPECT_EQ(log.blocksKept(), std::set<HGLOBAL>{text});
    expectHostBlockIntact();
    expectCursorRestored(log);
    // The host owns the block now, so the test frees it, after the last check that needs it.
    GlobalFree(text);
}

TEST_P(EmptyExportTest, FileOutputTruncatesAtTheHostsPositionAndWritesNothing) {
    struct Case {
        const char* what;
        bool textPointer;
        LONG position;
    };
    // Position 6 of the 16 bytes must leave "012345", a size of 6 and the file pointer at 6.
    // Position 0 empties the file and 16 keeps all of it.
    for (const Case& c : {Case{"no text pointer", false, 6}, Case{"a text pointer", true, 6},
                          Case{"at the start", false, 0}, Case{"at the end", false, 16}}) {
        SCOPED_TRACE(c.what);
        const std::string contents = "0123456789ABCDEF";
        TempFile file(contents);
        HANDLE hFile = file.open(GENERIC_READ | GENERIC_WRITE);
        ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
        ASSERT_EQ(SetFilePointer(hFile, c.position, nullptr, FILE_BEGIN), static_cast<DWORD>(c.position));
        HGLOBAL text = kTextSentinel;
        DWORD written = kCountSentinel;

        SystemCallLog log(module);
        ASSERT_TRUE(log.hooked());
        ASSERT_EQ(filter.qvExport(block.handle(), hFile, c.textPointer ? &text : nullptr, nullptr, &written), 0);

        EXPECT_EQ(file.contents(), contents.substr(0, static_cast<size_t>(c.position)));
        EXPECT_EQ(GetFileSize(hFile, nullptr), static_cast<DWORD>(c.position));
        EXPECT_EQ(SetFilePointer(hFile, 0, nullptr, FILE_CURRENT), static_cast<DWORD>(c.position));
        EXPECT_EQ(log.count(SystemCall::WriteFile), 0);
        // For file output a usable text pointer is left alone, so the sentinel survives in the row
        // that passes one.
        EXPECT_EQ(text, kTextSentinel);
        EXPECT_EQ(written, 0u);
        EXPECT_TRUE(log.blocksKept().empty());
        expectHostBlockIntact();
        // The marker was set once in SetUp; each round passes only if the export puts it back,
        // which also prepares the next round.
        expectCursorRestored(log);
    }
}

// A count pointer that cannot be written, or none, or an unreadable host record, changes nothing else.
TEST_P(EmptyExportTest, UnusableCountPointerAndHostRecordAreIgnored) {
    // The bytes of kCountSentinel, 0xDEADBEEF, in little-endian order.
    const std::vector<uint8_t> sentinel = {0xEF, 0xBE, 0xAD, 0xDE};
    for (const bool memory : {true, false}) {
        SCOPED_TRACE(memory ? "memory output" : "file output");
        ProtectedPages readOnlyCount(PAGE_READONLY, sentinel);
        ProtectedPages unreadableRecord(PAGE_NOACCESS);
        // Filled with a non-zero pattern so that a store into the host's record would show in the
        // comparison at the end.
        std::vector<uint8_t> hostRecord(442, 0x11);
        struct Case {
            const char* what;
            DWORD* count;
            const void* record;
        };
        const Case cases[] = {
            {"read-only count", reinterpret_cast<DWORD*>(readOnlyCount.data()), nullptr},
            {"no count", nullptr, nullptr},
            {"unreadable host record", nullptr, unreadableRecord.data()},
            {"readable host record", nullptr, hostRecord.data()},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            TempFile file("xyz");
            HANDLE hFile = memory ? INVALID_HANDLE_VALUE : file.open(GENERIC_READ | GENERIC_WRITE);
            // Starts as null here, so the file branch can check that nothing was stored and the
            // memory branch that something was.
            HGLOBAL text = nullptr;
            ASSERT_EQ(filter.qvExport(block.handle(), hFile, &text, c.record, c.count), 0);
            if (memory) {
                ASSERT_NE(text, nullptr);
                EXPECT_EQ(GlobalBlock::blockBytes(text), std::vector<uint8_t>{0});
                GlobalFree(text);
            } else {
                EXPECT_EQ(text, nullptr);
                EXPECT_EQ(file.contents(), "");
            }
            expectHostBlockIntact();
            EXPECT_EQ(GetCursor(), markerCursor());
        }
        // contents() makes the pages writable, so it must wait until the loop is done; earlier,
        // the read-only row would lose its meaning. It returns whole pages, hence the comparison
        // over the sentinel's four bytes only.
        const std::vector<uint8_t> after = readOnlyCount.contents();
        EXPECT_TRUE(std::equal(sentinel.begin(), sentinel.end(), after.begin()));
        EXPECT_EQ(hostRecord, std::vector<uint8_t>(442, 0x11));
    }
}

CSSFILTER_HOST_BINDINGS(EmptyExportTest);

// ---- The cursor around imports ----

TEST_P(HostBindingTest, ImportPutsBackTheCursorItFoundOnEveryPath) {
    ProtectedPages readOnlyHandle(PAGE_READONLY);
    HGLOBAL styles = kTextSentinel;
    struct Case {
        const char* what;
        const char* css;
        HGLOBAL* phStyles;
        WORD expected;
    };
    // Missing and empty text give 1, while text of blanks only gets further and gives 9, the same
    // code as a handle pointer that cannot be written.
    const Case cases[] = {
        {"a style sheet", "p { color: red }", &styles, 0},
        {"no text", nullptr, &styles, 1},
        {"empty text", "", &styles, 1},
        {"unwritable handle pointer", "p { color: red }", reinterpret_cast<HGLOBAL*>(readOnlyHandle.data()), 9},
        {"no rule", "   ", &styles, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each row because the successful first row leaves a handle here that has
        // already been freed.
        styles = kTextSentinel;
        SetCursor(markerCursor());
        SystemCallLog log(module);
        ASSERT_TRUE(log.hooked());
        EXPECT_EQ(filter.qvImport(0, 0, c.css, c.phStyles, 0, 0), c.expected);
        expectCursorRestored(log);
        if (c.expected == 0) {
            ASSERT_NE(styles, kTextSentinel);
            // On success the only block still allocated is the one handed over, which the test
            // then frees as the host would.
            EXPECT_EQ(log.blocksKept(), std::set<HGLOBAL>{styles});
            GlobalFree(styles);
        } else {
            EXPECT_EQ(styles, kTextSentinel);
            EXPECT_TRUE(log.blocksKept().empty());
        }
    }
}

}  // namespace
}  // namespace cssfilter::host
