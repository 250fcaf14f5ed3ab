// Every GlobalAlloc, GlobalReAlloc, GlobalLock and WriteFile call that a successful import, a
// memory export and a file export make through the DLL, failed in turn, one per run, up to the
// last one (a write also cut one byte short): each run gives the code of that failure, writes
// nothing through the host's pointers, leaves no block of its own, the host's block unlocked
// and the cursor as it found it; a file keeps only text flushed before the failure.
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "host_loader.h"
#include "hostformat/block_readers.h"
#include "hostformat/block_writer.h"
#include "reliability/sheet_generator.h"

namespace cssfilter::host {
namespace {

using Bytes = std::vector<uint8_t>;

// A sweep runs one call cleanly to count its system calls, then repeats it once per counted call
// with that one failing, and finally once more without a fault. Each call is a closure that
// returns an Outcome, so imports, memory exports and file exports go through the same checks. The
// call must do the same work each time, or the n-th call would not be the one counted. Outcome
// starts with this sentinel and kCountSentinel in the places the DLL may write to, so a stray
// store on failure shows.
const HGLOBAL kSentinel = reinterpret_cast<HGLOBAL>(uintptr_t{0x5EA1});
constexpr DWORD kCountSentinel = 0xC0FFEE;
// The order matters: counts in sweep uses the same indexes, and its closing printf names them by
// position.
constexpr SystemCall kPoints[] = {SystemCall::GlobalAlloc, SystemCall::GlobalReAlloc, SystemCall::GlobalLock,
                                  SystemCall::WriteFile};

const char* pointName(SystemCall point) {
    switch (point) {
        case SystemCall::GlobalAlloc: return "GlobalAlloc";
        case SystemCall::GlobalReAlloc: return "GlobalReAlloc";
        case SystemCall::GlobalLock: return "GlobalLock";
        case SystemCall::WriteFile: return "WriteFile";
        default: return "?";
    }
}

// LoadCursorA returns the same shared handle for a system cursor each time, so the result can be
// compared with GetCursor and needs no freeing.
HCURSOR markerCursor() { return LoadCursorA(nullptr, IDC_CROSS); }

// An unreadable file gives an empty string, not an error, so the import test asserts that the text
// is not empty.
std::string exampleSheet() {
    std::ifstream in(std::string(CSSFILTER_SOURCE_DIR) + "/examples/example.css", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// qvImport gets a pointer and no length, so the terminating NUL is part of the input.
Bytes hostText(const std::string& css) {
    Bytes text(css.begin(), css.end());
    text.push_back(0);
    return text;
}

// Writes the little-endian byte order mark, then each byte with a zero high byte, then a 16-bit
// NUL: "A" becomes FF FE 41 00 00 00. This is right only for characters up to 0xFF.
Bytes utf16Text(const std::string& latin1) {
    Bytes text = {0xFF, 0xFE};
    for (const char c : latin1) text.insert(text.end(), {static_cast<uint8_t>(c), 0});
    text.insert(text.end(), {0, 0});
    return text;
}

struct Outcome {
    WORD code = 0;
    HGLOBAL handed = kSentinel;  // what the call stored through phStyles or phText
    DWORD count = kCountSentinel;
    std::string output;          // the StyleList or the text handed over, or the file's contents
};

class FaultSweepHostTest : public HostTest {
protected:
    using Call = std::function<Outcome()>;

    // The tests fill this by position, so the order of the fields counts. exportCall selects the
    // expected codes, and hostBlock stays null for imports, which skips the lock check.
    struct Sweep {
        std::string what;
        Call call;
        bool exportCall = false;
        HGLOBAL hostBlock = nullptr;  // the export's input, which must come back unlocked
        bool fileOutput = false;
        std::vector<SystemCall> mustBeMade;
    };

    Call importCall(const Bytes& text) {
        // The text is captured by value because callers pass temporaries and the closure runs long
        // after they are gone. The handed block is read and freed only on code 0; after a failure
        // `handed` should still be the sentinel, which is no block to free.
        return [this, text] {
            Outcome out;
            out.code = filter.qvImport(0, 0, reinterpret_cast<const char*>(text.data()), &out.handed, 0, 0);
            if (out.code == 0) {
                const Bytes list = GlobalBlock::blockBytes(out.handed);
                out.output.assign(list.begin(), list.end());
                GlobalFree(out.handed);
            }
            return out;
        };
    }

    Call memoryExportCall(HGLOBAL block) {
        // Only the handle is captured, so the GlobalBlock behind it must outlive the closure.
        return [this, block] {
            Outcome out;
            out.code = filter.qvExport(block, INVALID_HANDLE_VALUE, &out.handed, nullptr, &out.count);
            if (out.code == 0) {
                const Bytes text = GlobalBlock::blockBytes(out.handed);
                out.output.assign(text.begin(), text.end());
                GlobalFree(out.handed);
            }
            return out;
        };
    }

    Call fileExportCall(HGLOBAL block, TempFile& file) {
        return [this, block, &file] {
            Outcome out;
            HANDLE handle = file.open(GENERIC_READ | GENERIC_WRITE);
            EXPECT_NE(handle, INVALID_HANDLE_VALUE);
            // Cuts off what an earlier run left in the shared file, so old text cannot pass for
            // output of this run.
            SetEndOfFile(handle);
            out.code = filter.qvExport(block, handle, &out.handed, nullptr, &out.count);
            // Read after a failure too, because text flushed before it may remain and the sweep
            // checks it.
            out.output = file.contents();
            return out;
        };
    }

    // The StyleList the DLL makes of `css`, its records in the smallest StyleBlock.
    Bytes wrappedImport(const std::string& css) {
        // `view` points into list.output, so the Outcome must live until the records are wrapped.
        // An import that fails gives an empty result, which the caller asserts against.
        const Outcome list = importCall(hostText(css))();
        EXPECT_EQ(list.code, 0);
        if (list.code != 0) return {};
        const ByteView view(reinterpret_cast<const uint8_t*>(list.output.data()), list.output.size());
        return hostformat::minimalStyleBlock(hostformat::readStyleList(view).records);
    }

    // The code a failure of the n-th call of `point` must give: 3 for host memory, 5 for a
    // write; the export's first GlobalLock is of the host's block, which is then unusable (1).
    static WORD expectedCode(const Sweep& s, SystemCall point, int n) {
        if (point == SystemCall::WriteFile) return 5;
        // An export's GlobalLock gives 1 for call 1 and 3 for call 2; an import's gives 3 from the
        // first call on.
        return s.exportCall && point == SystemCall::GlobalLock && n == 1 ? 1 : 3;
    }

    // Returns the number of failing runs. Counts of 2, 0, 3 and 4 give 2 + 0 + 3 + 4 * 2 = 13, as
    // each write is failed once outright and once short.
    int sweep(const Sweep& s) {
        SetCursor(markerCursor());
        std::array<int, std::size(kPoints)> counts{};
        Outcome baseline;
        {
            // The inner scope ends this log before the loop creates its own.
            SystemCallLog log(module);
            EXPECT_TRUE(log.hooked());
            baseline = s.call();
            for (size_t i = 0; i < std::size(kPoints); ++i) counts[i] = log.count(kPoints[i]);
        }
        EXPECT_EQ(baseline.code, 0) << s.what;
        EXPECT_NE(baseline.output, "") << s.what;
        // Guards against a sweep that passes because a count is 0 and its loop never runs. The
        // points listed must be in kPoints, since their position there is the index into counts.
        for (SystemCall point : s.mustBeMade)
            EXPECT_GT(counts[static_cast<size_t>(std::find(std::begin(kPoints), std::end(kPoints), point) - std::begin(kPoints))], 0)
                << s.what << " makes no " << pointName(point) << " call";

        int runs = 0;
        for (size_t p = 0; p < std::size(kPoints); ++p) {
            const SystemCall point = kPoints[p];
            for (bool shortWrite : {false, true}) {
                if (shortWrite && point != SystemCall::WriteFile) continue;
                for (int n = 1; n <= counts[p]; ++n) {
                    SCOPED_TRACE(s.what + ": " + pointName(point) + (shortWrite ? " short" : "") + " call " +
                                 std::to_string(n) + " of " + std::to_string(counts[p]));
                    // Set again before each run, so a cursor left changed by one failure is not
                    // blamed on the next.
                    SetCursor(markerCursor());
                    SystemCallLog log(module);
                    EXPECT_TRUE(log.hooked());
                    log.failNth(point, n, shortWrite);
                    const Outcome failed = s.call();
                    ++runs;
                    EXPECT_EQ(failed.code, expectedCode(s, point, n));
                    EXPECT_EQ(failed.handed, kSentinel);
                    EXPECT_EQ(failed.count, kCountSentinel);
                    EXPECT_TRUE(log.blocksKept().empty()) << log.blocksKept().size() << " block(s) left behind";
                    EXPECT_EQ(GetCursor(), markerCursor());
                    if (s.hostBlock != nullptr) {
                        // The masked bits hold the block's lock count, so 0 means that each lock
                        // taken was released even on the failing path.
                        EXPECT_EQ(GlobalFlags(s.hostBlock) & GMEM_LOCKCOUNT, 0u);
                    }
                    if (s.fileOutput) {
                        // Text flushed before the failure stays; nothing else may be there.
                        EXPECT_EQ(baseline.output.compare(0, failed.output.size(), failed.output), 0);
                        EXPECT_LT(failed.output.size(), baseline.output.size());
                    } else {
                        EXPECT_EQ(failed.output, "");
                    }
                }
            }
        }
        // Runs with no log in place, and shows that the failures left nothing behind that changes
        // a later call.
        const Outcome again = s.call();
        EXPECT_EQ(again.code, 0) << s.what << ": after the sweep";
        EXPECT_EQ(again.output, baseline.output) << s.what << ": after the sweep";
        std::printf("[ sweep    ] %s: %d fault points (GlobalAlloc %d, GlobalReAlloc %d, GlobalLock %d, WriteFile %d x2)\n",
                    s.what.c_str(), runs, counts[0], counts[1], counts[2], counts[3]);
        return runs;
    }
};

TEST_F(FaultSweepHostTest, ImportsFailWithThreeAndLeaveNothingBehind) {
    const std::string example = exampleSheet();
    ASSERT_NE(example, "");
    const std::string large = reliability::generatedSheet(300);
    const Outcome largeList = importCall(hostText(large))();
    ASSERT_EQ(largeList.code, 0);
    // The list must exceed 192000 bytes, so that the large sheet drives the reallocations its
    // sweep requires; the two example sweeps do not ask for GlobalReAlloc.
    ASSERT_GT(largeList.output.size(), 3 * 64000u);  // the record buffer moves to the block several times

    const std::vector<Sweep> sweeps = {
        {"import of example.css", importCall(hostText(example)), false, nullptr, false,
         {SystemCall::GlobalAlloc, SystemCall::GlobalLock}},
        {"import of example.css in UTF-16", importCall(utf16Text(example)), false, nullptr, false,
         {SystemCall::GlobalAlloc, SystemCall::GlobalLock}},
        {"import of a 300-rule sheet", importCall(hostText(large)), false, nullptr, false,
         {SystemCall::GlobalAlloc, SystemCall::GlobalReAlloc, SystemCall::GlobalLock}},
    };
    for (const Sweep& s : sweeps) EXPECT_GT(sweep(s), 0) << s.what;
}

TEST_F(FaultSweepHostTest, ExportsFailWithTheirCodeAndLeaveNothingBehind) {
    const Bytes example = wrappedImport(exampleSheet());
    const Bytes large = wrappedImport(reliability::generatedSheet(300));
    ASSERT_FALSE(example.empty());
    ASSERT_FALSE(large.empty());
    GlobalBlock exampleBlock{std::span<const uint8_t>(example)};
    GlobalBlock largeBlock{std::span<const uint8_t>(large)};
    // Above 24000 bytes the text takes more than one flush, so failures also strike after part of
    // it has been written.
    ASSERT_GT(memoryExportCall(largeBlock.handle())().output.size(), 4 * 6000u);  // several flushes

    // Both file sweeps share this file and hold it by reference, so it is declared before them.
    TempFile file;
    const std::vector<Sweep> sweeps = {
        {"memory export of example.css", memoryExportCall(exampleBlock.handle()), true, exampleBlock.handle(), false,
         {SystemCall::GlobalAlloc, SystemCall::GlobalReAlloc, SystemCall::GlobalLock}},
        {"file export of example.css", fileExportCall(exampleBlock.handle(), file), true, exampleBlock.handle(), true,
         {SystemCall::GlobalLock, SystemCall::WriteFile}},
        {"memory export of a 300-rule sheet", memoryExportCall(largeBlock.handle()), true, largeBlock.handle(), false,
         {SystemCall::GlobalAlloc, SystemCall::GlobalReAlloc, SystemCall::GlobalLock}},
        {"file export of a 300-rule sheet", fileExportCall(largeBlock.handle(), file), true, largeBlock.handle(), true,
         {SystemCall::GlobalLock, SystemCall::WriteFile}},
    };
    for (const Sweep& s : sweeps) EXPECT_GT(sweep(s), 0) << s.what;
    // After the sweeps the input blocks must still match byte for byte, so no export, failed or
    // not, has changed the host's data.
    EXPECT_EQ(exampleBlock.bytes(), example);
    EXPECT_EQ(largeBlock.bytes(), large);
}

}  // namespace
}  // namespace cssfilter::host
