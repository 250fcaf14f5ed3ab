// Every host-memory call (GlobalAlloc, GlobalReAlloc, GlobalLock) and every write that a
// successful import or export makes, failed in turn, one per run, up to the last one: each
// run gives the code of that failure and leaves the host as it found it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "filter/exports.h"
#include "platform/native_host.h"
#include "reliability_inputs.h"
#include "support/fuzz_support.h"

namespace cssfilter::reliability {
namespace {

using platform::FaultPoint;

HGLOBAL sentinel() { return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(0x5EA1)); }
constexpr DWORD kCountSentinel = 0xC0FFEE;

// A scratch file the export writes to, emptied before every run.
class ScratchFile {
public:
    ScratchFile() {
        char path[] = "/tmp/cssfilter_faults_XXXXXX";
        fd_ = mkstemp(path);
        if (fd_ >= 0) unlink(path);
        handle_ = fd_ >= 0 ? platform::fileHandleFromFd(fd_) : nullptr;
    }
    ~ScratchFile() {
        if (handle_ != nullptr) platform::releaseFileHandle(handle_);
        if (fd_ >= 0) close(fd_);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    HANDLE rewound() {
        EXPECT_EQ(ftruncate(fd_, 0), 0);
        lseek(fd_, 0, SEEK_SET);
        return handle_;
    }
    std::string contents() const {
        std::string out;
        char chunk[4096];
        off_t at = 0;
        for (ssize_t n; (n = pread(fd_, chunk, sizeof chunk, at)) > 0; at += n) out.append(chunk, static_cast<size_t>(n));
        return out;
    }

private:
    int fd_ = -1;
    HANDLE handle_ = nullptr;
};

struct Outcome {
    WORD code = 0;
    HGLOBAL handed = nullptr;  // what the call stored through phStyles or phText
    DWORD count = kCountSentinel;
    std::string output;        // the StyleList or the text handed over, or the file's contents
    int calls[4] = {};         // calls of each fault point the filter made, by FaultPoint
};

// The calls of each point made so far, taken before the test itself touches a block.
void takeCallCounts(Outcome& out) {
    for (FaultPoint point : {FaultPoint::GlobalAlloc, FaultPoint::GlobalReAlloc, FaultPoint::GlobalLock, FaultPoint::WriteFile})
        out.calls[static_cast<int>(point)] = platform::callCount(point);
}

// One call as the host makes it; frees whatever it was handed.
using Call = std::function<Outcome()>;

Call importCall(const Bytes& text) {
    return [text] {
        Outcome out;
        out.handed = sentinel();
        out.code = QV_Import(0, 0, reinterpret_cast<const char*>(text.data()), &out.handed, 0, 0);
        takeCallCounts(out);
        if (out.code == 0) {
            const Bytes list = fuzz::blockBytes(out.handed);
            out.output.assign(list.begin(), list.end());
            GlobalFree(out.handed);
        }
        return out;
    };
}

Call memoryExportCall(HGLOBAL block) {
    return [block] {
        Outcome out;
        out.handed = sentinel();
        out.code = QV_Export(block, INVALID_HANDLE_VALUE, &out.handed, nullptr, &out.count);
        takeCallCounts(out);
        if (out.code == 0) {
            const Bytes text = fuzz::blockBytes(out.handed);
            out.output.assign(text.begin(), text.end());
            GlobalFree(out.handed);
        }
        return out;
    };
}

Call fileExportCall(HGLOBAL block, ScratchFile& file) {
    return [block, &file] {
        Outcome out;
        out.handed = sentinel();
        out.code = QV_Export(block, file.rewound(), &out.handed, nullptr, &out.count);
        takeCallCounts(out);
        out.output = file.contents();
        return out;
    };
}

// The code a failure of the n-th call of `point` must give.
using ExpectedCode = std::function<WORD(FaultPoint point, int n)>;

WORD importCodes(FaultPoint, int) { return 3; }
// The export's first GlobalLock is of the host's block: a block that cannot be locked is unusable input.
WORD exportCodes(FaultPoint point, int n) {
    if (point == FaultPoint::WriteFile) return 5;
    return point == FaultPoint::GlobalLock && n == 1 ? 1 : 3;
}

const char* pointName(FaultPoint point) {
    switch (point) {
        case FaultPoint::GlobalAlloc: return "GlobalAlloc";
        case FaultPoint::GlobalReAlloc: return "GlobalReAlloc";
        case FaultPoint::GlobalLock: return "GlobalLock";
        case FaultPoint::WriteFile: return "WriteFile";
    }
    return "?";
}

bool isLocked(HGLOBAL block) {
    if (GlobalLock(block) == nullptr) return false;
    return GlobalUnlock(block) != FALSE;  // still locked after taking our own lock off
}

struct Sweep {
    std::string what;
    Call call;
    ExpectedCode expected;
    HGLOBAL hostBlock = nullptr;  // the export's input, which must come back unlocked
    bool fileOutput = false;
    std::vector<FaultPoint> mustBeMade;  // points a successful call has to reach at least once
};

class FaultSweep : public ::testing::Test {
protected:
    void TearDown() override { platform::resetFaults(); }

    // Fails every call of every point in turn; returns the number of runs made with a fault.
    int sweep(const Sweep& s) {
        platform::resetFaults();
        const size_t liveBefore = platform::liveBlockCount();
        const HCURSOR cursorBefore = platform::currentCursor();
        const Outcome baseline = s.call();
        EXPECT_EQ(baseline.code, 0) << s.what;
        EXPECT_NE(baseline.output, "") << s.what;
        const int* counts = baseline.calls;
        for (FaultPoint point : s.mustBeMade)
            EXPECT_GT(counts[static_cast<int>(point)], 0) << s.what << " makes no " << pointName(point) << " call";

        int runs = 0;
        for (FaultPoint point : {FaultPoint::GlobalAlloc, FaultPoint::GlobalReAlloc, FaultPoint::GlobalLock, FaultPoint::WriteFile}) {
            for (bool shortWrite : {false, true}) {
                if (shortWrite && point != FaultPoint::WriteFile) continue;
                for (int n = 1; n <= counts[static_cast<int>(point)]; ++n) {
                    const std::string where = s.what + ": " + pointName(point) + (shortWrite ? " short" : "") +
                                              " call " + std::to_string(n) + " of " +
                                              std::to_string(counts[static_cast<int>(point)]);
                    platform::resetFaults();
                    platform::failNthCall(point, n, shortWrite);
                    const Outcome failed = s.call();
                    ++runs;
                    EXPECT_EQ(failed.code, s.expected(point, n)) << where;
                    EXPECT_EQ(failed.handed, sentinel()) << where;
                    EXPECT_EQ(failed.count, kCountSentinel) << where;
                    EXPECT_EQ(platform::liveBlockCount(), liveBefore) << where;
                    EXPECT_EQ(platform::currentCursor(), cursorBefore) << where;
                    if (s.hostBlock != nullptr) {
                        EXPECT_FALSE(isLocked(s.hostBlock)) << where;
                    }
                    if (s.fileOutput) {
                        // Text flushed before the failure stays; nothing else may be there.
                        EXPECT_EQ(baseline.output.compare(0, failed.output.size(), failed.output), 0) << where;
                        EXPECT_LT(failed.output.size(), baseline.output.size()) << where;
                    } else {
                        EXPECT_EQ(failed.output, "") << where;
                    }
                }
            }
        }

        platform::resetFaults();
        const Outcome again = s.call();
        EXPECT_EQ(again.code, 0) << s.what << ": after the sweep";
        EXPECT_EQ(again.output, baseline.output) << s.what << ": after the sweep";
        EXPECT_EQ(platform::liveBlockCount(), liveBefore) << s.what;
        std::printf("[ sweep    ] %s: %d fault points (GlobalAlloc %d, GlobalReAlloc %d, GlobalLock %d, WriteFile %d x2)\n",
                    s.what.c_str(), runs, counts[0], counts[1], counts[2], counts[3]);
        return runs;
    }
};

TEST_F(FaultSweep, ImportsFailWithThreeAndLeaveNothingBehind) {
    const std::string example = exampleSheet();
    ASSERT_NE(example, "");
    const Bytes exampleUtf16 = utf16Text(example, false);
    const std::string large = generatedSheet(300);
    ASSERT_GT(importedList(large).size(), 3 * 64000u);  // the record buffer moves to the block several times

    const std::vector<Sweep> sweeps = {
        {"import of example.css", importCall(hostText(example)), importCodes, nullptr, false,
         {FaultPoint::GlobalAlloc, FaultPoint::GlobalLock}},
        {"import of example.css in UTF-16", importCall(exampleUtf16), importCodes, nullptr, false,
         {FaultPoint::GlobalAlloc, FaultPoint::GlobalLock}},
        {"import of a 300-rule sheet", importCall(hostText(large)), importCodes, nullptr, false,
         {FaultPoint::GlobalAlloc, FaultPoint::GlobalReAlloc, FaultPoint::GlobalLock}},
    };
    for (const Sweep& s : sweeps) EXPECT_GT(sweep(s), 0) << s.what;
}

TEST_F(FaultSweep, ExportsFailWithTheirCodeAndLeaveNothingBehind) {
    const Bytes example = wrappedBlock(importedList(exampleSheet()));
    const Bytes large = wrappedBlock(importedList(generatedSheet(300)));
    ASSERT_FALSE(example.empty());
    ASSERT_FALSE(large.empty());
    fuzz::Outcome largeText = fuzz::exportDirect(large);
    ASSERT_EQ(largeText.code, 0u);
    ASSERT_GT(largeText.bytes.size(), 4 * 6000u);  // several flushes

    HGLOBAL exampleBlock = fuzz::newGlobalBlock(example.data(), example.size());
    HGLOBAL largeBlock = fuzz::newGlobalBlock(large.data(), large.size());
    ScratchFile file;
    const std::vector<Sweep> sweeps = {
        {"memory export of example.css", memoryExportCall(exampleBlock), exportCodes, exampleBlock, false,
         {FaultPoint::GlobalAlloc, FaultPoint::GlobalReAlloc, FaultPoint::GlobalLock}},
        {"file export of example.css", fileExportCall(exampleBlock, file), exportCodes, exampleBlock, true,
         {FaultPoint::GlobalLock, FaultPoint::WriteFile}},
        {"memory export of a 300-rule sheet", memoryExportCall(largeBlock), exportCodes, largeBlock, false,
         {FaultPoint::GlobalAlloc, FaultPoint::GlobalReAlloc, FaultPoint::GlobalLock}},
        {"file export of a 300-rule sheet", fileExportCall(largeBlock, file), exportCodes, largeBlock, true,
         {FaultPoint::GlobalLock, FaultPoint::WriteFile}},
    };
    for (const Sweep& s : sweeps) EXPECT_GT(sweep(s), 0) << s.what;
    GlobalFree(exampleBlock);
    GlobalFree(largeBlock);
}

}  // namespace
}  // namespace cssfilter::reliability
