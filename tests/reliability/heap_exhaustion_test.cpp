// Heap exhaustion at every allocation an import or an export makes: each run gives 9,
// hands nothing over, leaves no global block and no heap allocation behind, and puts the
// cursor back. Natively only; the allocator is this program's own (counting_allocator.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "counting_allocator.h"
#include "filter/exports.h"
#include "platform/native_host.h"
#include "reliability_inputs.h"
#include "support/fuzz_support.h"

namespace cssfilter::reliability {
namespace {

// Preset in the output handle before each call. It is not null, so a failing call that stores even
// a null through the pointer is noticed.
HGLOBAL sentinel() { return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(0x5EA1)); }
constexpr DWORD kCountSentinel = 0xC0FFEE;

// What one armed call left behind. After a successful run `handed` may name a block that runArmed
// has already freed, so it is only good for comparing.
struct Run {
    WORD code = 0;
    HGLOBAL handed = nullptr;
    DWORD count = kCountSentinel;
    heap::Tally tally;
};

// The call itself, between arm and disarm: nothing else allocates in that window.
using Call = std::function<WORD(HGLOBAL* handed, DWORD* count)>;

// Everything that could allocate outside the call stays out of the armed window. The tally is
// taken before the handed block is freed, so `outstanding` describes the moment the call returned.
Run runArmed(const Call& call, long failAt) {
    Run run;
    run.handed = sentinel();
    heap::arm(failAt);
    run.code = call(&run.handed, &run.count);
    run.tally = heap::disarm();
    // The file export passes no handle pointer, so it succeeds with the sentinel still in place,
    // and that must not be freed.
    if (run.code == 0 && run.handed != sentinel()) GlobalFree(run.handed);
    return run;
}

// Returns the number of allocations swept.
long sweep(const std::string& what, const Call& call) {
    // Without this warm-up run, memory built once and kept would show as outstanding in the
    // baseline and raise its allocation count above what later runs reach.
    runArmed(call, 0);  // the first call builds what lives until unload
    const size_t liveBefore = platform::liveBlockCount();
    const HCURSOR cursorBefore = platform::currentCursor();
    const Run baseline = runArmed(call, 0);
    EXPECT_EQ(baseline.code, 0) << what;
    EXPECT_GT(baseline.tally.allocations, 0) << what;
    EXPECT_EQ(baseline.tally.outstanding, 0) << what << ": a successful call keeps heap memory";
    EXPECT_EQ(platform::liveBlockCount(), liveBefore) << what;

    // The count starts afresh with each arm, so a baseline of 3 allocations gives three runs,
    // failing the first, the second and the third.
    for (long n = 1; n <= baseline.tally.allocations; ++n) {
        const std::string where = what + ": allocation " + std::to_string(n) + " of " +
                                  std::to_string(baseline.tally.allocations);
        const Run failed = runArmed(call, n);
        // The call finished with fewer than n allocations, so higher numbers would not be reached
        // either.
        if (!failed.tally.failed) {
            ADD_FAILURE() << where << " was never made";
            break;
        }
        EXPECT_EQ(failed.code, 9) << where;
        EXPECT_EQ(failed.handed, sentinel()) << where;
        EXPECT_EQ(failed.count, kCountSentinel) << where;
        EXPECT_EQ(failed.tally.outstanding, 0) << where << ": heap memory left behind";
        EXPECT_EQ(platform::liveBlockCount(), liveBefore) << where;
        EXPECT_EQ(platform::currentCursor(), cursorBefore) << where;
    }
    const Run again = runArmed(call, 0);
    EXPECT_EQ(again.code, 0) << what << ": after the sweep";
    // A different count would mean that a failed run had changed something that lasts between
    // calls.
    EXPECT_EQ(again.tally.allocations, baseline.tally.allocations) << what;
    std::printf("[ sweep    ] %s: %ld allocations\n", what.c_str(), baseline.tally.allocations);
    return baseline.tally.allocations;
}

// Holds a reference to `text`, so the buffer must outlive the returned call; a temporary must not
// be passed. An import has no count to give, so that parameter is ignored.
Call importOf(const Bytes& text) {
    return [&text](HGLOBAL* handed, DWORD*) {
        return QV_Import(0, 0, reinterpret_cast<const char*>(text.data()), handed, 0, 0);
    };
}

Call memoryExportOf(HGLOBAL block) {
    return [block](HGLOBAL* handed, DWORD* count) { return QV_Export(block, INVALID_HANDLE_VALUE, handed, nullptr, count); };
}

TEST(HeapExhaustion, ImportsGiveNineAtEveryAllocation) {
    const std::string example = exampleSheet();
    const Bytes eightBit = hostText(example);
    const Bytes utf16 = utf16Text(example, true);
    const Bytes utf8 = fuzz::utf8WithMark(reinterpret_cast<const uint8_t*>(example.data()), example.size());
    EXPECT_GT(sweep("import of example.css", importOf(eightBit)), 0);
    EXPECT_GT(sweep("import of example.css in UTF-16", importOf(utf16)), 0);
    EXPECT_GT(sweep("import of example.css in UTF-8", importOf(utf8)), 0);
}

TEST(HeapExhaustion, ExportsGiveNineAtEveryAllocation) {
    const Bytes block = wrappedBlock(importedList(exampleSheet()));
    ASSERT_FALSE(block.empty());
    // Created before either sweep takes its count of live blocks, so it is part of that count and
    // must stay allocated until both are done.
    HGLOBAL input = fuzz::newGlobalBlock(block.data(), block.size());
    EXPECT_GT(sweep("memory export of example.css", memoryExportOf(input)), 0);

    char path[] = "/tmp/cssfilter_heap_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The open descriptor keeps the file usable, and nothing is left in /tmp once it is closed.
    unlink(path);
    HANDLE file = platform::fileHandleFromFd(fd);
    // Each run writes from the start of the file again. What it holds is not checked here, so it
    // is not truncated.
    const Call toFile = [input, file, fd](HGLOBAL*, DWORD* count) {
        lseek(fd, 0, SEEK_SET);
        return QV_Export(input, file, nullptr, nullptr, count);
    };
    EXPECT_GT(sweep("file export of example.css", toFile), 0);
    platform::releaseFileHandle(file);
    close(fd);
    GlobalFree(input);
}

// The host's own GlobalAlloc, out of heap itself, answers with a null handle and keeps nothing.
TEST(HeapExhaustion, GlobalAllocOutOfHeapGivesNullAndKeepsNothing) {
    const size_t liveBefore = platform::liveBlockCount();
    int nulls = 0;
    // Has no bound of its own: it ends at the first n beyond the allocations GlobalAlloc makes. If
    // it makes two, n = 1 and 2 give null and n = 3 succeeds.
    for (long n = 1;; ++n) {
        heap::arm(n, true);
        HGLOBAL block = nullptr;
        bool threw = false;
        // An exception is only noted here, because a check made before disarm could have its own
        // allocations counted or failed.
        try {
            block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
        } catch (...) {
            threw = true;
        }
        const heap::Tally tally = heap::disarm();
        EXPECT_FALSE(threw) << "allocation " << n;
        if (!tally.failed) {
            EXPECT_NE(block, nullptr);
            GlobalFree(block);
            break;
        }
        ++nulls;
        EXPECT_EQ(block, nullptr) << "allocation " << n;
        EXPECT_EQ(tally.outstanding, 0) << "allocation " << n;
        EXPECT_EQ(platform::liveBlockCount(), liveBefore) << "allocation " << n;
    }
    // Guards against a loop that ends at n = 1 with no failure ever injected.
    EXPECT_GT(nulls, 0);
}

}  // namespace
}  // namespace cssfilter::reliability
