// Imports and exports through the DLL on eight threads made with CreateThread, mixed, many
// rounds, each result compared byte for byte with what the same call gives alone.
#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/style_block_builder.h"
#include "common/bytes.h"
#include "host_loader.h"
#include "hostformat/style_records.h"

namespace cssfilter::host {
namespace {

namespace rec = hostformat::rec;
namespace list = hostformat::list;
using test::Bytes;
using test::RecordBuilder;
using test::StyleBlockBuilder;

// One call to repeat. isImport decides which of the two inputs is used; the other stays empty.
struct Job {
    bool isImport = true;
    std::string css;  // for an import
    Bytes block;      // for an export
};

struct Answer {
    WORD code = 0;
    Bytes output;  // the StyleList, or the text block with its NUL

    // Compares code and output bytes together, so a right code with one wrong byte still counts as
    // a mismatch.
    bool operator==(const Answer&) const = default;
};

// Makes one call and copies its result out of the global block, which is then freed. Every call
// has its own input block and output handle, so threads running the same job share only the
// read-only job data.
Answer run(const FilterExports& filter, const Job& job) {
    Answer answer;
    HGLOBAL out = nullptr;
    if (job.isImport) {
        answer.code = filter.qvImport(0, 0, job.css.c_str(), &out, 0, 0);
    } else {
        // Released at the end of this branch, after the export has returned. The invalid file
        // handle below sends the text to memory.
        GlobalBlock input{std::span<const uint8_t>(job.block)};
        DWORD count = 0;
        answer.code = filter.qvExport(input.handle(), INVALID_HANDLE_VALUE, &out, nullptr, &count);
    }
    if (answer.code == 0 && out != nullptr) {
        answer.output = GlobalBlock::blockBytes(out);
        GlobalFree(out);
    }
    return answer;
}

// The records of an imported StyleList, in a StyleBlock of their own.
Bytes wrapped(const Bytes& styleList) {
    StyleBlockBuilder builder;
    const ByteView view(styleList.data(), styleList.size());
    size_t at = list::kHeaderSize;
    // Walks the records by their own size fields. The loop stops at the stored count or when a
    // fixed part no longer fits, and the check inside stops it at a record reaching past the end,
    // so a short or empty list gives fewer records rather than a read out of range.
    for (uint32_t i = 0; view.contains(at, rec::kFixedSize) && i < view.u32(list::kRecordCount); ++i) {
        const uint32_t size = view.u32(at + rec::kRecordSize);
        if (!view.contains(at, size)) break;
        builder.addBytes(Bytes(styleList.begin() + static_cast<std::ptrdiff_t>(at),
                               styleList.begin() + static_cast<std::ptrdiff_t>(at + size)));
        at += size;
    }
    return builder.bytes();
}

// The order matters, because the test checks some answers by position: 0 is the example sheet, 1 a
// sheet with only a comment, 2 to 6 generated sheets, 7 the example's own import as an export job,
// 8 to 12 built style blocks, and last, at 13, a style named a/b. Generated sheets grow from 40 to
// 120 rules, so calls of different lengths overlap.
std::vector<Job> jobs(const FilterExports& filter) {
    std::ifstream in(CSSFILTER_SOURCE_DIR "/examples/example.css", std::ios::binary);
    const std::string example((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Job> out;
    out.push_back({true, example, {}});
    out.push_back({true, "/* nothing but a comment */", {}});
    for (int k = 0; k < 5; ++k) {
        std::string css;
        for (int i = 0; i < 40 + 20 * k; ++i)
            css += "t" + std::to_string(k) + "r" + std::to_string(i) + " { margin-left: " + std::to_string(i + k) +
                   "pt; color: #" + std::to_string(100000 + 7 * i) + "; font-family: Arial; display: " +
                   (i % 3 ? "block" : "table-cell") + " }\n";
        out.push_back({true, css, {}});
    }
    // Imports the example once here, since its style list is the input of the next job.
    const Answer exampleList = run(filter, out.front());
    out.push_back({false, {}, wrapped(exampleList.output)});
    for (int k = 0; k < 5; ++k) {
        StyleBlockBuilder builder;
        // Only odd k add a second table, so blocks with and without one are in use at the same
        // time.
        if (k % 2) builder.secondTable({static_cast<uint32_t>(k)});
        for (int i = 0; i < 30 + 10 * k; ++i)
            builder.add(RecordBuilder("S" + std::to_string(k) + " " + std::to_string(i))
                            .basedOn(static_cast<int16_t>(i % 3))
                            .spaceBefore(static_cast<int16_t>(20 * i))
                            .fontName(k % 2 ? "Georgia" : "O'Hara")
                            .fontSize(static_cast<int16_t>(-200 - 20 * k)));
        out.push_back({false, {}, builder.bytes()});
    }
    out.push_back({false, {}, StyleBlockBuilder().add(RecordBuilder("a/b")).bytes()});
    return out;
}

// Read by all threads at once. The three pointers are set before the first thread starts and what
// they point to is not changed afterwards; the two counters are atomic because every thread adds
// to them.
struct Shared {
    const FilterExports* filter = nullptr;
    const std::vector<Job>* jobs = nullptr;
    const std::vector<Answer>* alone = nullptr;
    std::atomic<int> mismatches{0};
    std::atomic<int> calls{0};
};

struct ThreadArgs {
    Shared* shared;
    int index;
};

constexpr int kThreads = 8;
constexpr int kRounds = 4;

// Runs every job once per round and compares it with the answer obtained alone. Differences are
// only counted here and are judged by the test after the wait.
DWORD WINAPI worker(LPVOID p) {
    const ThreadArgs& args = *static_cast<const ThreadArgs*>(p);
    Shared& shared = *args.shared;
    const size_t count = shared.jobs->size();
    for (int round = 0; round < kRounds; ++round) {
        for (size_t k = 0; k < count; ++k) {
            // Shifts the starting job by thread and round, so that threads are mostly on different
            // jobs. With 14 jobs, thread 2 in round 1 starts at 0 + 6 + 1 = 7, then wraps round
            // and still meets each job once.
            const size_t which = (k + static_cast<size_t>(args.index) * 3 + static_cast<size_t>(round)) % count;
            if (!(run(*shared.filter, (*shared.jobs)[which]) == (*shared.alone)[which])) ++shared.mismatches;
            ++shared.calls;
        }
    }
    return 0;
}

using ConcurrencyHostTest = HostBindingTest;
CSSFILTER_HOST_BINDINGS(ConcurrencyHostTest);

TEST_P(ConcurrencyHostTest, EightThreadsOfImportsAndExportsGiveWhatEachCallGivesAlone) {
    const std::vector<Job> all = jobs(filter);
    std::vector<Answer> alone;
    // The reference answers are all taken on this thread before any other is started.
    for (const Job& job : all) alone.push_back(run(filter, job));
    ASSERT_EQ(alone.front().code, 0);
    // These checks make sure the mix holds real successes as well as refusals: 9 for a sheet
    // without styles, 11 for the name a/b.
    EXPECT_EQ(alone[1].code, 9);
    EXPECT_EQ(alone[7].code, 0);
    EXPECT_GT(alone[7].output.size(), 1u);
    EXPECT_EQ(alone.back().code, 11);

    Shared shared;
    shared.filter = &filter;
    shared.jobs = &all;
    shared.alone = &alone;
    std::vector<ThreadArgs> args;
    // Filled completely before any thread starts, because a growing vector could move its elements
    // and leave a running thread with a stale pointer.
    for (int t = 0; t < kThreads; ++t) args.push_back({&shared, t});
    std::vector<HANDLE> threads;
    for (ThreadArgs& a : args) {
        HANDLE thread = CreateThread(nullptr, 0, worker, &a, 0, nullptr);
        EXPECT_NE(thread, nullptr);
        if (thread != nullptr) threads.push_back(thread);
    }
    // Waits for all threads, up to 300000 ms or five minutes. The workers use locals of this test,
    // so these must outlive them.
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, 300000), WAIT_OBJECT_0);
    for (HANDLE thread : threads) CloseHandle(thread);
    EXPECT_EQ(shared.mismatches.load(), 0);
    // 8 threads, 4 rounds and 14 jobs make 448 calls; a lower number would mean that a thread did
    // not finish its work.
    EXPECT_EQ(shared.calls.load(), kThreads * kRounds * static_cast<int>(all.size()));
}

}  // namespace
}  // namespace cssfilter::host
