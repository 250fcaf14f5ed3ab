/*
 * Drives an importer record by record and checks the block handed to the host against
 * independently built records, whatever way the bytes took. emitRecord feeds the importer,
 * expectedRecord gives the same record from bareRecord, and expectList compares the two for a
 * finished list. A run calls decodeInputText first, then may set a plan and call writeIntoBlock,
 * then emits the records and ends with finishImport. The handle is read from the run's slot before
 * the run ends, and the test then frees the block. Counts of live blocks and of host memory calls
 * show leaks and needless resizing.
 */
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

// One record as the import driver builds it: begun at the fill position, its fixed part
// and name appended, the items in pieces, and some fixed-part fields written last, where
// the record is by then (it may have moved while it grew).
struct RecordPlan {
    // Without its terminating zero unit, which the record and its nameSize do count.
    std::u16string name;
    // Bytes of item data, not a number of items; 0 gives a record that ends with its name.
    size_t items = 0;
    // Must not be 0, or the loop in emitRecord would never advance.
    size_t piece = 1000;  // the items are appended this many bytes at a time
};

// Runs from 0x10 to 0xD7 and starts again at index 200. Neighbouring records get different bytes
// and none is zero, so swapped, shifted or unwritten item data shows up in the comparison.
uint8_t fillOf(size_t index) { return static_cast<uint8_t>(0x10 + index % 200); }

// Needs decodeInputText to have run on `imp`. A failed ASSERT in here returns from this function
// only, so the calling test goes on to its own checks.
void emitRecord(CssImporter& imp, const RecordPlan& plan, size_t index) {
    imp.beginRecord();
    // Serves only as the source of the name bytes here; the fixed part goes in as zeroes and gets
    // its fields at the end.
    const Bytes expected = bareRecord(plan.name, rec::kStyleParagraph, plan.items, fillOf(index));
    const Bytes zeroes(rec::kFixedSize, 0);
    imp.appendBytes(zeroes.data(), zeroes.size());
    // Two bytes a unit plus the terminating zero unit: "style 0007" has 10 units and gives 22
    // bytes.
    imp.appendBytes(expected.data() + rec::kFixedSize, 2 * (plan.name.size() + 1));
    const Bytes items(plan.items, fillOf(index));
    // With 100 item bytes and a piece of 16 this appends six pieces of 16 and one of 4. With no
    // items it appends nothing.
    for (size_t at = 0; at < items.size(); at += plan.piece)
        imp.appendBytes(items.data() + at, std::min(plan.piece, items.size() - at));
    // Must come after the last append: a span taken earlier could point to where the record no
    // longer is.
    const ByteSpan fixed = imp.fixedPart();
    ASSERT_EQ(fixed.size(), rec::kFixedSize);
    ASSERT_EQ(fixed.data(), imp.openRecord().data());
    fixed.putU16(rec::kStyleKind, rec::kStyleParagraph);
    // The cast keeps the full value for names of up to 32766 units.
    fixed.putU16(rec::kNameSize, static_cast<uint16_t>(2 * (plan.name.size() + 1)));
}

// `index` must be the one given to emitRecord, because the item bytes are derived from it.
Bytes expectedRecord(const RecordPlan& plan, size_t index) {
    return bareRecord(plan.name, rec::kStyleParagraph, plan.items, fillOf(index));
}

// Runs the records through a fresh importer and hands the block over.
struct ImportRun {
    // The importer gets a tiny valid sheet, as these tests feed it records directly and need the
    // text only for decodeInputText to succeed.
    explicit ImportRun(Place stylesPlace = Place::Valid)
        : styles(stylesPlace), importer(0, 0, "p{}", static_cast<HGLOBAL*>(styles.get()), 0, 0) {}
    // Must stay declared before the importer: members are initialized in this order and the
    // importer's constructor takes the slot's address. The slot also outlives the importer for the
    // same reason.
    HostSlot styles;
    CssImporter importer;
};

// `itemsOf` maps a record's index to its number of item bytes. It is a plain function pointer, so
// only lambdas without captures can be passed.
std::vector<RecordPlan> manyRecords(size_t count, size_t (*itemsOf)(size_t)) {
    std::vector<RecordPlan> plans;
    for (size_t i = 0; i < count; ++i) {
        std::string digits = std::to_string(i);
        // Pads to four digits, 7 becoming "0007", which keeps all names equally long. The min
        // keeps the unsigned subtraction from wrapping once an index has five digits.
        digits.insert(0, 4 - std::min<size_t>(4, digits.size()), '0');
        std::u16string name = u"style ";  // names of 10 units: nameSize 22
        for (char c : digits) name.push_back(static_cast<char16_t>(c));
        // Pieces of 16 to 65 bytes make the appends of successive records break at different
        // places relative to the buffer's end.
        plans.push_back({name, itemsOf(i), 16 + i % 50});
    }
    return plans;
}

// Checks the handed-over block: a sound StyleList holding exactly the planned records, in order.
void expectList(HGLOBAL handle, const std::vector<RecordPlan>& plans) {
    // Reads the block without taking it over: the caller still has to free the handle.
    const Bytes block = test::globalBlockBytes(handle);
    // The host gets exactly the list, however the block grew.
    size_t size = 12;
    for (size_t i = 0; i < plans.size(); ++i) size += expectedRecord(plans[i], i).size();
    EXPECT_EQ(block.size(), size);
    // The records in the view are read out of `block`, so that copy has to stay alive until the
    // comparisons are done.
    const hostformat::StyleListView list = hostformat::readStyleList(ByteView(block.data(), block.size()));
    // Fatal, since the loop below indexes the list's records by the plan's count.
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
    // In the first case 274 fixed bytes and 22 name bytes leave 24 for the items. In the last, a
    // record takes 60,296 bytes, so two never fit the buffer together and each new one pushes out
    // the one before.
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
                // After emitRecord the record is still the open one, so recordBytes is its
                // complete size.
                total += imp.recordBytes;
                largest = std::max(largest, imp.recordBytes);
                // Only complete records ever reach the block, which holds at least them.
                if (imp.outputBlock != nullptr) { EXPECT_GE(GlobalSize(imp.outputBlock), imp.usedSize); }
                // The 12 header bytes count as used from the start. A move to the block takes
                // bytes from bufferFill and adds them to usedSize, so the sum depends only on what
                // was appended.
                EXPECT_EQ(imp.usedSize + imp.bufferFill, 12 + total);
                ASSERT_EQ(imp.buffer.size(), CssImporter::kRecordBufferSize);
            }
            // Guards the test itself: with less than a buffer of records nothing would cross the
            // boundary.
            ASSERT_GT(total, CssImporter::kRecordBufferSize);
            // The block is touched only when the buffer is full: each move takes what a full buffer holds.
            const int resizes = platform::callCount(FaultPoint::GlobalAlloc) + platform::callCount(FaultPoint::GlobalReAlloc);
            // A move is due only when the next record does not fit, so it takes more than the
            // buffer size less the largest record. For 230 records of 320 bytes and a buffer of
            // 64,000 that is 73,600 / 63,680 + 1, at most 2 calls. No record here outgrows the
            // buffer, so the subtraction cannot wrap.
            EXPECT_LE(static_cast<size_t>(resizes), total / (CssImporter::kRecordBufferSize - largest) + 1);
            ASSERT_EQ(codeOf([&] { imp.finishImport(); }), 0);
            // Ownership has gone to the host's slot, so the importer's destructor has no block
            // left to free.
            EXPECT_EQ(imp.outputBlock, nullptr);
            handed = run.styles.value<HGLOBAL>();
        }
        // Counted after the importer is gone: the one block more is the list handed over.
        ASSERT_EQ(platform::liveBlockCount(), blocksBefore + 1);
        expectList(handed, c.plans);
        EXPECT_TRUE(test::isUnlocked(handed));
        GlobalFree(handed);
    }
}

// The planned size is a hint for the first allocation and must never show in the result: too small
// a plan costs further calls, too large a one costs the final cut, and the host gets the same
// bytes either way.
TEST(ImportChannel, APlannedSizeAllocatesTheBlockOnceAndTheHostGetsExactlyTheList) {
    const std::vector<RecordPlan> plans = manyRecords(600, [](size_t i) -> size_t { return (i * 53) % 400; });
    size_t listSize = 12;
    for (size_t i = 0; i < plans.size(); ++i) listSize += expectedRecord(plans[i], i).size();
    // The list is about 297,000 bytes, so a plan of 1000 falls short at the first move. With the
    // record count known as well, the records so far are enough to correct it, and one further
    // call at most may follow the allocation. An exact plan leaves nothing to grow or cut.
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
        // The counts below are compared with fixed numbers, so each case needs its own scope.
        FaultScope faults;
        HGLOBAL handed = nullptr;
        {
            ImportRun run;
            CssImporter& imp = run.importer;
            ASSERT_EQ(codeOf([&] { imp.decodeInputText(); }), 0);
            // Set after decoding and before the first record, so the plan is in place when the
            // block is first allocated.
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

// A record has to lie in one piece while it is open, so one that outgrows the buffer makes the
// buffer itself grow.
TEST(ImportChannel, OneRecordLargerThanTheBufferGrowsItToExactlyItsSize) {
    struct Case {
        const char* name;
        std::vector<RecordPlan> plans;
        size_t big;  // index of the large record
    };
    // "big" with 100,000 item bytes takes 274 + 8 + 100,000 = 100,282 bytes. Although it arrives
    // in pieces of 1000, the buffer must end at just that size, with no rounding up or doubling.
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
                    // Offset 0 means that the records before it were moved out and the large one
                    // has the whole buffer to itself.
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

// With no record there is never a move on the way, so finishImport has to allocate the block
// itself.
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
    // Three little-endian 32-bit values, 12, 12 and 0, and nothing after them.
    EXPECT_EQ(test::globalBlockBytes(handed), (Bytes{12, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0}));
    GlobalFree(handed);
}

// A clean run first counts the calls at each fault point. The sequence is then repeated once for
// every counted call with just that call failing, so early, middle and final steps are all hit.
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
        // No expectList follows in this part, but the clean run's block still belongs to the test.
        GlobalFree(run.styles.value<HGLOBAL>());
    }
    // One allocation with several reallocations and locks shows that the plans are large enough to
    // reach the growth steps, without which the loops below would cover little.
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
                // The host's slot must not receive a handle when the import fails, not even one of
                // a block that is freed afterwards.
                EXPECT_TRUE(run.styles.untouched());
            }
            // Checked outside the inner scope, because the importer's destructor is the last
            // chance to release the block.
            EXPECT_EQ(platform::liveBlockCount(), blocksBefore);
        }
    }
}

// The 12 header bytes plus all records: the size that, used as a plan, needs no growing and no
// cutting.
size_t listSizeOf(const std::vector<RecordPlan>& plans) {
    size_t size = 12;
    for (size_t i = 0; i < plans.size(); ++i) size += expectedRecord(plans[i], i).size();
    return size;
}

// The records of `plans` through a fresh importer given `planned`, written into the block when
// `intoBlock`: the failure code, the list handed over (empty on failure) and the importer's own
// calls of each fault point.
struct ListRun {
    // Neither success nor one of the codes tested for, so a run that never set it stands out.
    int code = -1;
    Bytes list;
    // In the order of kBlockPoints: allocations, reallocations, locks.
    int calls[3] = {};
};
constexpr FaultPoint kBlockPoints[] = {FaultPoint::GlobalAlloc, FaultPoint::GlobalReAlloc, FaultPoint::GlobalLock};

// Opens no FaultScope of its own, so that a failure armed by the caller takes effect in here. For
// counts that belong to this run alone the caller must open a scope first.
ListRun listThrough(const std::vector<RecordPlan>& plans, size_t planned, bool intoBlock) {
    ListRun out;
    HGLOBAL handed = nullptr;
    {
        ImportRun run;
        CssImporter& imp = run.importer;
        out.code = codeOf([&] {
            imp.decodeInputText();
            imp.plannedSize = planned;
            imp.plannedRecords = plans.size();
            if (intoBlock) {
                // Comes after the plan and before the first record, as it is refused otherwise. A
                // failing host call in it ends the whole lambda with a code instead of returning
                // false.
                EXPECT_TRUE(imp.writeIntoBlock());
            }
            for (size_t i = 0; i < plans.size(); ++i) emitRecord(imp, plans[i], i);
            imp.finishImport();
        });
        // Taken before the handed block is opened for reading, which keeps these the importer's
        // calls.
        for (int p = 0; p < 3; ++p) out.calls[p] = platform::callCount(kBlockPoints[p]);
        if (out.code == 0) handed = run.styles.value<HGLOBAL>();
        else EXPECT_TRUE(run.styles.untouched());
    }
    // Covers failed runs: the list stays empty and there is nothing to free.
    if (handed == nullptr) return out;
    EXPECT_TRUE(test::isUnlocked(handed));
    out.list = test::globalBlockBytes(handed);
    GlobalFree(handed);
    return out;
}

TEST(ImportChannel, RecordsWrittenIntoThePlannedBlockGiveTheBytesTheBufferGives) {
    const std::vector<RecordPlan> varied = manyRecords(700, [](size_t i) -> size_t { return (i * 137) % 1900; });
    const std::vector<RecordPlan> large = {{u"a", 100}, {u"big", 100000, 1000}, {u"bigger", 150000, 150000}, {u"c", 5}};
    const size_t variedSize = listSizeOf(varied);
    const size_t largeSize = listSizeOf(large);
    // One byte too much costs the allocation and a cut; one byte too little costs the allocation,
    // a growth and a cut. 13 is the smallest plan that is accepted. The large list takes 251,243
    // bytes, so a plan of 2000 is already too small for its second record. A sizeCalls of -1
    // leaves the count unchecked.
    const struct {
        const char* what;
        const std::vector<RecordPlan>* plans;
        size_t planned;
        int sizeCalls;  // GlobalAlloc + GlobalReAlloc, when known: the block is never copied to grow
    } cases[] = {
        {"the exact size", &varied, variedSize, 1},
        {"a byte more", &varied, variedSize + 1, 2},
        {"a byte short: the last record's last byte grows the block", &varied, variedSize - 1, 3},
        {"a quarter short", &varied, variedSize - variedSize / 4, -1},
        {"room for the header and a byte", &varied, 13, -1},
        {"three times the list", &varied, 3 * variedSize, 2},
        {"records larger than the buffer, exact", &large, largeSize, 1},
        {"records larger than the buffer, short", &large, 2000, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The reference: the same records without a plan, through the buffer. It runs before the
        // scope opens, so its calls stay out of the count below.
        const Bytes buffered = listThrough(*c.plans, 0, false).list;
        ASSERT_EQ(buffered.size(), listSizeOf(*c.plans));
        FaultScope faults;
        const size_t blocksBefore = platform::liveBlockCount();
        HGLOBAL handed = nullptr;
        {
            ImportRun run;
            CssImporter& imp = run.importer;
            ASSERT_EQ(codeOf([&] { imp.decodeInputText(); }), 0);
            imp.plannedSize = c.planned;
            imp.plannedRecords = c.plans->size();
            ASSERT_TRUE(imp.writeIntoBlock());
            ASSERT_TRUE(imp.intoBlock());
            for (size_t i = 0; i < c.plans->size(); ++i) {
                ASSERT_EQ(codeOf([&] { emitRecord(imp, (*c.plans)[i], i); }), 0);
                // The open record lies inside the locked block, after the header and the records before it.
                ASSERT_NE(imp.outputLocked, nullptr);
                // Worked out anew for each record, since growing the block may move it and change
                // the locked address, while recordStart is an offset and stays valid.
                EXPECT_EQ(imp.openRecord().data(), static_cast<uint8_t*>(imp.outputLocked) + imp.recordStart);
                EXPECT_LE(imp.recordStart + imp.recordBytes, GlobalSize(imp.outputBlock));
                // In this mode bufferFill counts from the start of the block, header included, and
                // the open record is what was written last.
                EXPECT_EQ(imp.recordStart + imp.recordBytes, imp.bufferFill);
            }
            ASSERT_EQ(codeOf([&] { imp.finishImport(); }), 0);
            EXPECT_EQ(imp.outputBlock, nullptr);
            if (c.sizeCalls > 0) {
                EXPECT_EQ(platform::callCount(FaultPoint::GlobalAlloc) + platform::callCount(FaultPoint::GlobalReAlloc),
                          c.sizeCalls);
            }
            handed = run.styles.value<HGLOBAL>();
        }
        ASSERT_EQ(platform::liveBlockCount(), blocksBefore + 1);
        EXPECT_TRUE(test::isUnlocked(handed));
        EXPECT_EQ(test::globalBlockBytes(handed), buffered);
        expectList(handed, *c.plans);
        GlobalFree(handed);
    }
}

// A refused writeIntoBlock must leave no trace: the import goes on through the buffer and gives
// the same list.
TEST(ImportChannel, WithoutAUsablePlanTheRecordsGoThroughTheBuffer) {
    const std::vector<RecordPlan> plans = manyRecords(300, [](size_t i) -> size_t { return (i * 53) % 900; });
    const Bytes buffered = listThrough(plans, 0, false).list;
    ASSERT_EQ(buffered.size(), listSizeOf(plans));
    // A plan of 12 has no room for any record byte, and UINT32_MAX + 1 is the first size that 32
    // bits cannot hold. The last plan, 1 MiB, would do by its size and is refused only because of
    // the record already in the buffer.
    const struct {
        const char* what;
        size_t planned;
        bool recordFirst;
    } cases[] = {
        {"no plan", 0, false},
        {"a plan of no more than the header", 12, false},
        {"a plan past 32 bits", size_t{UINT32_MAX} + 1, false},
        {"a record begun already", 1 << 20, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FaultScope faults;
        const size_t blocksBefore = platform::liveBlockCount();
        HGLOBAL handed = nullptr;
        {
            ImportRun run;
            CssImporter& imp = run.importer;
            ASSERT_EQ(codeOf([&] { imp.decodeInputText(); }), 0);
            imp.plannedSize = c.planned;
            imp.plannedRecords = plans.size();
            size_t first = 0;
            // Emits record 0 and lets the loop below go on at 1. It has no item bytes, so it stays
            // in the buffer and causes no allocation.
            if (c.recordFirst) emitRecord(imp, plans[first++], 0);
            EXPECT_FALSE(imp.writeIntoBlock());
            EXPECT_FALSE(imp.intoBlock());
            EXPECT_EQ(imp.outputBlock, nullptr);
            // The refusal must come before any host memory is taken.
            EXPECT_EQ(platform::callCount(FaultPoint::GlobalAlloc), 0);
            for (size_t i = first; i < plans.size(); ++i) emitRecord(imp, plans[i], i);
            ASSERT_EQ(codeOf([&] { imp.finishImport(); }), 0);
            handed = run.styles.value<HGLOBAL>();
        }
        ASSERT_EQ(platform::liveBlockCount(), blocksBefore + 1);
        EXPECT_EQ(test::globalBlockBytes(handed), buffered);
        GlobalFree(handed);
    }
}

// Here the block stays locked while records are written, so a failure can strike with a record
// open inside it; the lock and the block both have to be given up.
TEST(ImportChannel, EveryHostMemoryFailureWhileWritingIntoTheBlockGives3AndLeavesNothingBehind) {
    const std::vector<RecordPlan> plans = manyRecords(400, [](size_t i) -> size_t { return (i * 71) % 700; });
    const Bytes buffered = listThrough(plans, 0, false).list;
    ASSERT_EQ(buffered.size(), listSizeOf(plans));
    // A plan far short grows the block on the way; an exact one is only allocated and locked.
    for (const size_t planned : {listSizeOf(plans) / 3, listSizeOf(plans)}) {
        SCOPED_TRACE(::testing::Message() << "planned " << planned);
        ListRun clean;
        {
            // Ends before the failing runs start, so the clean run's counts do not mix with
            // theirs.
            FaultScope faults;
            clean = listThrough(plans, planned, true);
        }
        ASSERT_EQ(clean.code, 0);
        EXPECT_EQ(clean.list, buffered);
        ASSERT_EQ(clean.calls[0], 1);
        ASSERT_GE(clean.calls[2], 2);  // the records' lock and the header's
        if (planned < buffered.size()) {
            ASSERT_GE(clean.calls[1], 2);  // growth on the way and the cut
        }
        // With the exact plan there may be no reallocation at all, and the inner loop is then
        // skipped for that point.
        for (int p = 0; p < 3; ++p) {
            for (int n = 1; n <= clean.calls[p]; ++n) {
                SCOPED_TRACE(::testing::Message() << "point " << p << ", call " << n);
                FaultScope faults;
                const size_t blocksBefore = platform::liveBlockCount();
                // Armed before the importer exists; listThrough leaves it in force.
                platform::failNthCall(kBlockPoints[p], n);
                const ListRun failed = listThrough(plans, planned, true);
                EXPECT_EQ(failed.code, 3);
                EXPECT_TRUE(failed.list.empty());
                EXPECT_EQ(platform::liveBlockCount(), blocksBefore);
            }
        }
    }
}

}  // namespace
}  // namespace cssfilter
