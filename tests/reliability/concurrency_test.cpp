// Imports and exports of different inputs on eight threads at once, many rounds, each result
// compared byte for byte with the one the same call gives alone: nothing of one call may
// reach another. Run under ThreadSanitizer by the tsan preset.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "filter/exports.h"
#include "reliability_inputs.h"
#include "support/fuzz_support.h"

namespace cssfilter::reliability {
namespace {

struct Job {
    bool isImport = true;
    Bytes input;  // NUL-terminated CSS text, or a StyleBlock
};

struct Answer {
    unsigned code = 0;
    Bytes output;

    bool operator==(const Answer&) const = default;
};

Answer run(const Job& job) {
    Answer answer;
    if (job.isImport) {
        HGLOBAL styles = nullptr;
        answer.code = QV_Import(0, 0, reinterpret_cast<const char*>(job.input.data()), &styles, 0, 0);
        if (answer.code == 0) {
            answer.output = fuzz::blockBytes(styles);
            GlobalFree(styles);
        }
    } else {
        HGLOBAL block = fuzz::newGlobalBlock(job.input.data(), job.input.size());
        HGLOBAL text = nullptr;
        DWORD count = 0;
        answer.code = QV_Export(block, INVALID_HANDLE_VALUE, &text, nullptr, &count);
        GlobalFree(block);
        if (answer.code == 0) {
            answer.output = fuzz::blockBytes(text);
            GlobalFree(text);
        }
    }
    return answer;
}

// Sheets and blocks that differ in everything the two directions look at, a failing one of each among them.
std::vector<Job> jobs() {
    std::vector<Job> out;
    const std::string example = exampleSheet();
    out.push_back({true, hostText(example)});
    out.push_back({true, utf16Text(example, true)});
    out.push_back({true, hostText("/* no rule at all */")});
    for (int salt = 0; salt < 5; ++salt) out.push_back({true, hostText(generatedSheet(20 + 15 * salt, salt))});
    out.push_back({false, wrappedBlock(importedList(example))});
    for (int salt = 0; salt < 5; ++salt) out.push_back({false, wrappedBlock(importedList(generatedSheet(30 + 10 * salt, salt + 7)))});
    out.push_back({false, wrappedBlock(importedList("a#b { color: red }"))});
    out.push_back({false, Bytes(20, 0x01)});  // version 257
    return out;
}

TEST(Concurrency, EightThreadsGiveWhatEachCallGivesAlone) {
    const std::vector<Job> all = jobs();
    std::vector<Answer> alone;
    for (const Job& job : all) alone.push_back(run(job));
    // The inputs really differ and cover success and failure both ways.
    EXPECT_EQ(alone[0].code, 0u);
    EXPECT_EQ(alone[2].code, 9u);
    EXPECT_EQ(alone[all.size() - 2].code, 11u);
    EXPECT_EQ(alone[all.size() - 1].code, 1u);
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j)
            if (alone[i].code == 0 && alone[j].code == 0 && all[i].isImport == all[j].isImport && i != 1 && j != 1) {
                EXPECT_NE(alone[i].output, alone[j].output) << "jobs " << i << " and " << j;
            }

    constexpr int kThreads = 8;
    constexpr int kRounds = 6;
    std::atomic<int> mismatches{0};
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (size_t k = 0; k < all.size(); ++k) {
                    // Each thread walks the jobs from its own place, so that different calls overlap.
                    const size_t which = (k + static_cast<size_t>(t) * 3 + static_cast<size_t>(round)) % all.size();
                    if (!(run(all[which]) == alone[which])) ++mismatches;
                    ++calls;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(calls.load(), kThreads * kRounds * static_cast<int>(all.size()));
}

}  // namespace
}  // namespace cssfilter::reliability
