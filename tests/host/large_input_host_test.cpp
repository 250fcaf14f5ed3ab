// Inputs at the DLL's limits, run only with CSSFILTER_LARGE_TESTS=1 (tools/large-inputs.sh
// runs each in a process of its own and reports its peak memory): a million selectors in one
// rule, 65,535 records imported and exported again, and selector lists long enough to exhaust
// the 32-bit address space, which must end in a clean 3.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "host_loader.h"
// After windows.h, which host_loader.h brings.
#include <psapi.h>

#include "hostformat/block_readers.h"
#include "hostformat/block_writer.h"
#include "hostformat/style_records.h"
#include "reliability/sheet_generator.h"

namespace cssfilter::host {
namespace {

namespace rec = hostformat::rec;
// A made-up handle put in place before a call. If it is still there after a refused import, the
// DLL has left the caller's variable alone.
const HGLOBAL kSentinel = reinterpret_cast<HGLOBAL>(uintptr_t{0x5EA1});

class LargeInputHostTest : public HostTest {
protected:
    void SetUp() override {
        const char* enabled = std::getenv("CSSFILTER_LARGE_TESTS");
        // The skip returns from SetUp, so the base fixture's setup and the test body do not run.
        // TearDown still does, and prints its line for a skipped test too.
        if (enabled == nullptr || std::string(enabled) != "1")
            GTEST_SKIP() << "large inputs run with CSSFILTER_LARGE_TESTS=1 (tools/large-inputs.sh)";
        HostTest::SetUp();
    }

    void TearDown() override {
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof counters;
        // The peak covers the whole life of the process, so it describes a single test only when
        // that test has the process to itself. The shift by 20 turns bytes into MiB.
        if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
            std::printf("[ large    ] %s: peak working set %zu MiB, the test's own copies included\n",
                        ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                        static_cast<size_t>(counters.PeakWorkingSetSize >> 20));
    }

    // The StyleList of an import that must succeed, with its records' names checked by `nameOf`.
    std::vector<uint8_t> importList(const std::string& css, size_t records) {
        HGLOBAL styles = kSentinel;
        const WORD code = filter.qvImport(0, 0, css.c_str(), &styles, 0, 0);
        EXPECT_EQ(code, 0);
        // An empty result means the import failed, which has been reported by then; the callers
        // test for it and stop before they index records.
        if (code != 0) return {};
        std::vector<uint8_t> list = GlobalBlock::blockBytes(styles);
        GlobalFree(styles);
        const hostformat::StyleListView view = hostformat::readStyleList(ByteView(list.data(), list.size()));
        EXPECT_EQ(view.records.size(), records);
        std::printf("[ large    ] %zu records in a StyleList of %zu bytes\n", view.records.size(), list.size());
        return list;
    }
};

// The name of a record, its units as bytes.
std::string nameOf(ByteView record) {
    std::string name;
    // The name size includes the closing zero unit, which the loop leaves out: s0 has size 6 and
    // is read at 0 and 2.
    for (size_t at = 0; at + 2 < record.u16(rec::kNameSize); at += 2) name += static_cast<char>(record.u16(rec::kName + at));
    return name;
}

TEST_F(LargeInputHostTest, AMillionSelectorsInOneRuleGiveAMillionRecords) {
    constexpr size_t kCount = 1'000'000;
    const std::vector<uint8_t> list = importList(reliability::selectorListSheet(kCount), kCount);
    if (list.empty()) return;
    const hostformat::StyleListView view = hostformat::readStyleList(ByteView(list.data(), list.size()));
    // A sample from both ends and the middle: s0, s1, s500000 and s999999. importList has checked
    // the full count.
    for (const size_t i : {size_t{0}, size_t{1}, kCount / 2, kCount - 1}) {
        EXPECT_EQ(nameOf(view.records[i]), "s" + std::to_string(i));
        EXPECT_EQ(view.records[i].u32(rec::kTextColor), 0xFFu);
    }
}

TEST_F(LargeInputHostTest, RecordsToTheStyleBlocksCountGoOutAndComeBackWhole) {
    constexpr size_t kCount = 65'535;  // the most a StyleBlock's section counts
    const std::vector<uint8_t> list = importList(reliability::distinctRulesSheet(kCount), kCount);
    if (list.empty()) return;
    // The imported records are wrapped in a StyleBlock, the form the export reads. The path is CSS
    // to list, list to block, block to CSS, and that CSS to a list again.
    const std::vector<uint8_t> block =
        hostformat::minimalStyleBlock(hostformat::readStyleList(ByteView(list.data(), list.size())).records);
    GlobalBlock input{std::span<const uint8_t>(block)};
    HGLOBAL text = kSentinel;
    DWORD count = 0;
    // With INVALID_HANDLE_VALUE in place of a file, the text comes back as a global block that the
    // caller frees.
    ASSERT_EQ(filter.qvExport(input.handle(), INVALID_HANDLE_VALUE, &text, nullptr, &count), 0);
    const std::vector<uint8_t> bytes = GlobalBlock::blockBytes(text);
    GlobalFree(text);
    // The count leaves out the one byte that closes the text, and the string below drops it too.
    ASSERT_EQ(bytes.size(), size_t{count} + 1);
    const std::string css(bytes.begin(), bytes.end() - 1);
    size_t rules = 0;
    // An exported rule is recognised by its opening brace and line end. The step by one after a
    // hit keeps find from returning the same place forever.
    for (size_t at = 0; (at = css.find(" {\r\n", at)) != std::string::npos; ++at) ++rules;
    EXPECT_EQ(rules, kCount);
    std::printf("[ large    ] %zu styles exported as %lu bytes of CSS\n", rules, static_cast<unsigned long>(count));

    const std::vector<uint8_t> again = importList(css, kCount);
    if (again.empty()) return;
    const hostformat::StyleListView view = hostformat::readStyleList(ByteView(again.data(), again.size()));
    // Names again at the start, a third of the way and the end: r0, r21845 and r65534.
    for (const size_t i : {size_t{0}, kCount / 3, kCount - 1}) EXPECT_EQ(nameOf(view.records[i]), "r" + std::to_string(i));
}

TEST_F(LargeInputHostTest, SelectorListsBeyondTheAddressSpaceGiveACleanThree) {
    // One record per selector at 274 fixed bytes or more puts the lists above 548,000,000 and
    // 822,000,000 bytes, in a process that also holds the sheet's text.
    for (const size_t count : {size_t{2'000'000}, size_t{3'000'000}}) {
        SCOPED_TRACE(std::to_string(count) + " selectors");
        const std::string css = reliability::selectorListSheet(count);
        HGLOBAL styles = kSentinel;
        // A cursor chosen by the test, so that the check after the call can tell whether a failed
        // import puts back the one it found.
        SetCursor(LoadCursorA(nullptr, IDC_CROSS));
        SystemCallLog log(module);
        ASSERT_TRUE(log.hooked());
        const WORD code = filter.qvImport(0, 0, css.c_str(), &styles, 0, 0);
        std::printf("[ large    ] %zu selectors: code %u after %d GlobalAlloc, %d GlobalReAlloc, %d GlobalLock calls\n", count,
                    code, log.count(SystemCall::GlobalAlloc), log.count(SystemCall::GlobalReAlloc),
                    log.count(SystemCall::GlobalLock));
        EXPECT_EQ(code, 3);
        EXPECT_EQ(styles, kSentinel);
        // Running out of memory midway must not leave global blocks allocated by the DLL behind.
        EXPECT_TRUE(log.blocksKept().empty()) << log.blocksKept().size() << " block(s) left behind";
        EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_CROSS));
    }
    // The DLL is whole afterwards: a small import works.
    HGLOBAL styles = kSentinel;
    // Fatal, so that GlobalFree gets a handle from a successful import and not the marker.
    ASSERT_EQ(filter.qvImport(0, 0, "p { color: red }", &styles, 0, 0), 0);
    GlobalFree(styles);
}

}  // namespace
}  // namespace cssfilter::host
