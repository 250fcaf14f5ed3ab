#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/bytes.h"
#include "channel/channels.h"
#include "channel_test_support.h"
#include "hostformat/block_readers.h"

namespace cssfilter {
namespace {

namespace rec = hostformat::rec;
using platform::FaultPoint;
using test::Bytes;
using test::codeOf;
using test::FaultScope;
using test::HostSlot;
using test::bareRecord;
using test::Place;

// One record as the import driver builds it: counted, begun at the fill position, its fixed
// part appended and later written over the record, the name and the items in pieces.
struct RecordPlan {
    std::u16string name;
    size_t items = 0;
    size_t piece = 1000;  // the items are appended this many bytes at a time
};

uint8_t fillOf(size_t index) { return static_cast<uint8_t>(0x10 + index % 200); }

void emitRecord(CssImporter& imp, const RecordPlan& plan, size_t index) {
    ++imp.recordCount;
    imp.recordStart = imp.bufferFill;
    imp.recordBytes = 0;
    imp.fixedPart.fill(0);
    const Bytes expected = bareRecord(plan.name, rec::kStyleParagraph, plan.items, fillOf(index));
    const ByteSpan fixed(imp.fixedPart.data(), imp.fixedPart.size());
    fixed.putU16(rec::kStyleKind, rec::kStyleParagraph);
    fixed.putU16(rec::kNameSize, static_cast<uint16_t>(2 * (plan.name.size() + 1)));
    imp.appendBytes(imp.fixedPart.data(), rec::kFixedSize);
    imp.appendBytes(expected.data() + rec::kFixedSize, 2 * (plan.name.size() + 1));
    const Bytes items(plan.items, fillOf(index));
    for (size_t at = 0; at < items.size(); at += plan.piece)
        imp.appendBytes(items.data() + at, std::min(plan.piece, items.size() - at));
    std::memcpy(imp.buffer.data() + imp.recordStart, imp.fixedPart.data(), rec::kFixedSize);
}

Bytes expectedRecord(const RecordPlan& plan, size_t index) {
    return bareRecord(plan.name, rec::kStyleParagraph, plan.items, fillOf(index));
}

// Runs the records through a fresh importer and hands the block over.
struct ImportRun {
    explicit ImportRun(Place stylesPlace = Place::Valid)
        : styles(stylesPlace), importer(0, 0, "p{}", static_cast<HGLOBAL*>(styles.get()), 0, 0) {}
    HostSlot styles;
    CssImporter importer;
};

std::vector<RecordPlan> manyRecords(size_t count, size_t (*itemsOf)(size_t)) {
    std::vector<RecordPlan> plans;
    for (size_t i = 0; i < count; ++i) {
        std::string digits = std::to_string(i);
        digits.insert(0, 4 - std::min<size_t>(4, digits.size()), '0');
        std::u16string name = u"style ";  // names of 10 units: nameSize 22
        for (char c : digits) name.push_back(static_cast<char16_t>(c));
        plans.push_back({name, itemsOf(i), 16 + i % 50});
    }
    return plans;
}

// Checks the handed-over block: a sound StyleList holding exactly the planned records, in order.
void expectList(HGLOBAL handle, const std::vector<RecordPlan>& plans) {
    const Bytes block = test::globalBlockBytes(handle);
    // The host gets exactly the list, however the block grew.
    size_t size = 12;
    for (size_t i = 0; i < plans.size(); ++i) size += expectedRecord(plans[i], i).size();
    EXPECT_EQ(block.size(), size);
    const hostformat::StyleListView list = hostformat::readStyleList(ByteView(block.data(), block.size()));
    ASSERT_EQ(list.records.size(), plans.size());
    for (size_t i = 0; i < plans.size(); ++i) {
        const Bytes expected = expectedRecord(plans[i], i);
        ASSERT_EQ(Bytes(list.records[i].data(), list.records[i].data() + list.records[i].size()), expected)
            << "record " << i;
    }
}

TEST(ImportChannel, RecordsAcrossTheBufferBoundaryArriveWholeAndInOrder) {
    struct Case {
        const char* name;
        std::vector<RecordPlan> plans;
    };
    const Case cases[] = {
        // 200 records of 320 bytes fill the buffer exactly; the 201st makes the first move.
        {"records that fill the buffer exactly", manyRecords(230, [](size_t) -> size_t { return 320 - 274 - 22; })},
        {"records of varied sizes", manyRecords(500, [](size_t i) -> size_t { return (i * 137) % 1900; })},
        {"records of 60,000 bytes", manyRecords(6, [](size_t) -> size_t { return 60000; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultScope faults;
        const size_t blocksBefore = platform::liveBlockCount();
        HGLOBAL handed = nullptr;
        {
            ImportRun run;
            CssImporter& imp = run.importer;
            ASSERT_EQ(codeOf([&] { imp.decodeInputText(); }), 0);
            size_t total = 0, largest = 0;
            for (size_t i = 0; i < c.plans.size(); ++i) {
                emitRecord(imp, c.plans[i], i);
                total += imp.recordBytes;
                largest = std::max(largest, imp.recordBytes);
                // Only complete records ever reach the block, which holds at least them.
                if (imp.outputBlock != nullptr) { EXPECT_GE(GlobalSize(imp.outputBlock), imp.usedSize); }
                EXPECT_EQ(imp.usedSize + imp.bufferFill, 12 + total);
                ASSERT_EQ(imp.buffer.size(), CssImporter::kRecordBufferSize);
            }
            ASSERT_GT(total, CssImporter::kRecordBufferSize);
            // The block is touched only when the buffer is full: each move takes what a full buffer holds.
            const int resizes = platform::callCount(FaultPoint::GlobalAlloc) + platform::callCount(FaultPoint::GlobalReAlloc);
            EXPECT_LE(static_cast<size_t>(resizes), total / (CssImporter::kRecordBufferSize - largest) + 1);
            ASSERT_EQ(codeOf([&] { imp.finishImport(); }), 0);
            EXPECT_EQ(imp.outputBlock, nullptr);
            handed = run.styles.value<HGLOBAL>();
        }
        ASSERT_EQ(platform::liveBlockCount(), blocksBefore + 1);
        expectList(handed, c.plans);
        EXPECT_TRUE(test::isUnlocked(handed));
        GlobalFree(handed);
    }
}

TEST(ImportChannel, APlannedSizeAllocatesTheBlockOnceAndTheHostGetsExactlyTheList) {
    const std::vector<RecordPlan> plans = manyRecords(600, [](size_t i) -> size_t { return (i * 53) % 400; });
    size_t listSize = 12;
    for (size_t i = 0; i < plans.size(); ++i) listSize += expectedRecord(plans[i], i).size();
    const struct {
        const char* what;
        size_t planned;
        size_t records;
        int resizes;  // GlobalAlloc + GlobalReAlloc at most; 0: more than two, as without a plan
    } cases[] = {
        {"no plan", 0, 0, 0},
        {"a plan far short of the list", 1000, 0, 0},
        {"a plan far short, mended from the records so far", 1000, plans.size(), 2},
        {"the exact size", listSize, plans.size(), 1},
        {"three times the list", 3 * listSize, plans.size(), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FaultScope faults;
        HGLOBAL handed = nullptr;
        {
            ImportRun run;
            CssImporter& imp = run.importer;
            ASSERT_EQ(codeOf([&] { imp.decodeInputText(); }), 0);
            imp.plannedSize = c.planned;
            imp.plannedRecords = c.records;
            for (size_t i = 0; i < plans.size(); ++i) emitRecord(imp, plans[i], i);
            ASSERT_EQ(codeOf([&] { imp.finishImport(); }), 0);
            const int resizes =
                platform::callCount(FaultPoint::GlobalAlloc) + platform::callCount(FaultPoint::GlobalReAlloc);
            if (c.resizes != 0) {
                EXPECT_LE(resizes, c.resizes);
            } else {
                EXPECT_GT(resizes, 2);
            }
            handed = run.styles.value<HGLOBAL>();
        }
        expectList(handed, plans);
        GlobalFree(handed);
    }
}

TEST(ImportChannel, OneRecordLargerThanTheBufferGrowsItToExactlyItsSize) {
    struct Case {
        const char* name;
        std::vector<RecordPlan> plans;
        size_t big;  // index of the large record
    };
    const Case cases[] = {
        {"after a small record, appended in pieces", {{u"a", 100}, {u"big", 100000, 1000}, {u"c", 50}}, 1},
        {"first, appended at once", {{u"big", 150000, 150000}, {u"b", 10}}, 0},
        {"two in a row", {{u"a", 10}, {u"big", 70000, 7000}, {u"bigger", 90000, 30000}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t blocksBefore = platform::liveBlockCount();
        HGLOBAL handed = nullptr;
        {
            ImportRun run;
            CssImporter& imp = run.importer;
            ASSERT_EQ(codeOf([&] { imp.decodeInputText(); }), 0);
            for (size_t i = 0; i < c.plans.size(); ++i) {
                emitRecord(imp, c.plans[i], i);
                if (i == c.big) {
                    EXPECT_EQ(imp.buffer.size(), expectedRecord(c.plans[i], i).size());
                    EXPECT_EQ(imp.recordStart, 0u);
                }
            }
            // The buffer never shrinks.
            EXPECT_EQ(imp.buffer.size(), expectedRecord(c.plans[c.big], c.big).size());
            ASSERT_EQ(codeOf([&] { imp.finishImport(); }), 0);
            handed = run.styles.value<HGLOBAL>();
        }
        ASSERT_EQ(platform::liveBlockCount(), blocksBefore + 1);
        expectList(handed, c.plans);
        GlobalFree(handed);
    }
}

TEST(ImportChannel, NoRecordHandsOverTheBareHeader) {
    const size_t blocksBefore = platform::liveBlockCount();
    HGLOBAL handed = nullptr;
    {
        ImportRun run;
        ASSERT_EQ(codeOf([&] { run.importer.decodeInputText(); }), 0);
        ASSERT_EQ(codeOf([&] { run.importer.finishImport(); }), 0);
        handed = run.styles.value<HGLOBAL>();
    }
    ASSERT_EQ(platform::liveBlockCount(), blocksBefore + 1);
    EXPECT_EQ(test::globalBlockBytes(handed), (Bytes{12, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0}));
    GlobalFree(handed);
}

TEST(ImportChannel, EveryHostMemoryFailureGives3AndLeavesNothingBehind) {
    const std::vector<RecordPlan> plans = manyRecords(400, [](size_t i) -> size_t { return (i * 71) % 700; });
    const auto runAll = [&](CssImporter& imp) {
        imp.decodeInputText();
        for (size_t i = 0; i < plans.size(); ++i) emitRecord(imp, plans[i], i);
        imp.finishImport();
    };
    const FaultPoint points[] = {FaultPoint::GlobalAlloc, FaultPoint::GlobalReAlloc, FaultPoint::GlobalLock};
    int calls[3] = {};
    {
        FaultScope faults;
        ImportRun run;
        ASSERT_EQ(codeOf([&] { runAll(run.importer); }), 0);
        for (int p = 0; p < 3; ++p) calls[p] = platform::callCount(points[p]);
        GlobalFree(run.styles.value<HGLOBAL>());
    }
    ASSERT_EQ(calls[0], 1);
    ASSERT_GE(calls[1], 2);
    ASSERT_GE(calls[2], 3);
    for (int p = 0; p < 3; ++p) {
        for (int n = 1; n <= calls[p]; ++n) {
            SCOPED_TRACE(::testing::Message() << "point " << p << ", call " << n);
            FaultScope faults;
            const size_t blocksBefore = platform::liveBlockCount();
            {
                ImportRun run;
                platform::failNthCall(points[p], n);
                EXPECT_EQ(codeOf([&] { runAll(run.importer); }), 3);
                EXPECT_TRUE(run.styles.untouched());
            }
            EXPECT_EQ(platform::liveBlockCount(), blocksBefore);
        }
    }
}

}  // namespace
}  // namespace cssfilter
