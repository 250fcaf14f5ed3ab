// Host blocks corrupted in every way that matters: valid StyleBlocks, each count, offset and
// length made too large by one and by a lot, record and name sizes zero, odd, huge or just
// beyond their record, based-on numbers out of range and negative, and the block cut off at
// every place, tables ending exactly at its end included. Each gives its documented code (1
// when anything reaches outside the block) and reads nothing outside it: every block is
// exported through QV_Export from a global block of exactly its size, and through the
// exporter from a copy placed against a no-access page after it and one before it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "export/export_driver.h"
#include "channel/channels.h"
#include "channel/errors.h"
#include "filter/exports.h"
#include "hostformat/style_records.h"
#include "support/style_block_builder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace cssfilter::reliability {
namespace {

namespace blk = hostformat::block;
namespace rec = hostformat::rec;
using test::BuiltBlock;
using test::Bytes;
using test::RecordBuilder;
using test::StyleBlockBuilder;

// The unit of the whole guard layout: the mapping's size, both protected ranges and the block's
// position are computed from it.
constexpr size_t kPage = 4096;

// A copy of a block with a no-access page right after its last byte, or right before its first.
class GuardedCopy {
public:
    // Names the end of the block that touches a protected page; both pages are protected either
    // way, and only the position of the data differs.
    enum class Guard { After, Before };

    GuardedCopy(const Bytes& bytes, Guard guard) {
        // Rounds the size up to whole pages and adds one, so that even an empty block has a
        // writable page between the guards: 0 bytes give 1 page, 100 bytes give 2 and 4096 bytes
        // give 2. The two further pages in mapped_ are the guards.
        const size_t dataPages = (bytes.size() + kPage - 1) / kPage + 1;
        mapped_ = (dataPages + 2) * kPage;
#ifdef _WIN32
        base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, mapped_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        if (base_ != nullptr) {
            // The first page and the page after the data pages lose all access. VirtualProtect
            // fails without a place to store the old protection, which is why old is passed though
            // nobody reads it.
            VirtualProtect(base_, kPage, PAGE_NOACCESS, &old);
            VirtualProtect(base_ + (dataPages + 1) * kPage, kPage, PAGE_NOACCESS, &old);
        }
#else
        void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
        if (base_ != nullptr) {
            mprotect(base_, kPage, PROT_NONE);
            mprotect(base_ + (dataPages + 1) * kPage, kPage, PROT_NONE);
        }
#endif
        // After a failed mapping data_ stays null and the destructor has nothing to release.
        if (base_ == nullptr) return;
        // For 100 bytes (2 data pages) After puts the block at offset 12288 - 100 = 12188, so its
        // last byte is at 12287 and the next read hits the guard page. Before puts it at 4096,
        // where a read one byte lower faults.
        data_ = guard == Guard::Before ? base_ + kPage : base_ + (dataPages + 1) * kPage - bytes.size();
        if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~GuardedCopy() {
        if (base_ == nullptr) return;
#ifdef _WIN32
        // MEM_RELEASE demands a size of 0 and the very address VirtualAlloc returned, so base_ is
        // kept beside data_.
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, mapped_);
#endif
    }
    // A copy would hold the same base_ and release the mapping a second time.
    GuardedCopy(const GuardedCopy&) = delete;
    GuardedCopy& operator=(const GuardedCopy&) = delete;

    const uint8_t* data() const { return data_; }

private:
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
    size_t mapped_ = 0;
};

struct Result {
    unsigned code = 0;
    // Tells a null text handle from a handle with empty text, since text is empty in both cases.
    bool handedOver = false;
    std::string text;
};

// Takes ownership of the handle: it is freed here and must not be used by the caller afterwards.
// The string is sized by GlobalSize, so NULs inside the text are kept and would show up in a
// comparison.
std::string textOf(HGLOBAL text) {
    std::string out(GlobalSize(text), '\0');
    if (const void* p = GlobalLock(text)) {
        if (!out.empty()) std::memcpy(out.data(), p, out.size());
        GlobalUnlock(text);
    }
    GlobalFree(text);
    if (!out.empty()) out.pop_back();  // the NUL after the text
    return out;
}

Result throughQvExport(const Bytes& block) {
    Result result;
    test::GlobalBlock input(block);
    HGLOBAL text = nullptr;
    result.code = QV_Export(input.get(), INVALID_HANDLE_VALUE, &text, nullptr, nullptr);
    // The handle is looked at whatever the code is, so a failing export that still hands out text
    // is noticed by expectOutcome.
    if (text != nullptr) {
        result.handedOver = true;
        result.text = textOf(text);
    }
    return result;
}

// Runs the exporter's steps itself instead of calling QV_Export, because the block pointer has to
// be exchanged between the argument check and the export. The real global block holds the same
// bytes, so both ways must give the same outcome.
Result throughGuardedCopy(const Bytes& block, GuardedCopy::Guard guard) {
    Result result;
    GuardedCopy guarded(block, guard);
    test::GlobalBlock input(block);
    HGLOBAL text = nullptr;
    {
        // The inner scope ends the exporter's life before text is looked at, so whatever its
        // destructor does is finished by then.
        CssExporter exporter(input.get(), INVALID_HANDLE_VALUE, &text, nullptr, nullptr);
        try {
            exporter.checkArguments();
            exporter.blockLocked = guarded.data();  // the lock on the global block is still released as usual
            exportStyles(exporter);
            exporter.finishExport();
        } catch (const FilterError& error) {
            // Only a FilterError becomes a code. A different exception leaves this function and
            // fails the test.
            result.code = error.code;
        }
    }
    if (text != nullptr) {
        result.handedOver = true;
        result.text = textOf(text);
    }
    return result;
}

// What a corrupted block must give.
enum class Expect {
    Unusable,   // 1, and no text
    Same,       // success with the uncorrupted block's text
    Empty,      // success with no text
    Reference,  // success with the text of the reference block given with the case
    Success,    // success
};

// One case: what names it in failure messages, block holds the changed bytes, and reference is
// filled only for Expect::Reference.
struct Corrupted {
    std::string what;
    Bytes block;
    Expect expect;
    Bytes reference;
};

void putU16(Bytes& b, size_t off, uint16_t v) { ByteSpan(b.data(), b.size()).putU16(off, v); }
void putU32(Bytes& b, size_t off, uint32_t v) { ByteSpan(b.data(), b.size()).putU32(off, v); }
uint16_t u16(const Bytes& b, size_t off) { return ByteView(b.data(), b.size()).u16(off); }
uint32_t u32(const Bytes& b, size_t off) { return ByteView(b.data(), b.size()).u32(off); }

struct Base {
    std::string name;
    std::function<StyleBlockBuilder()> builder;  // the block's recipe, so that references can vary a record
    std::vector<RecordBuilder> records;
    // True when the export reads the second table instead of the first. Damage inside the table
    // that is not read must then leave the text unchanged.
    bool secondTable = false;
};

// Based-on numbers count from 1, and 0 means none: Last is based on Quote, Quote on Heading, and
// Heading and Emphasis on Normal Text. Last is given no items, so its record ends with its name,
// which changes what some size corruptions must give.
std::vector<RecordBuilder> styles() {
    return {
        RecordBuilder("Normal Text").fontName("Arial").fontSize(-240).spaceBefore(120).items(20),
        RecordBuilder("Heading").basedOn(1).fontName("Arial").fontSize(-320).fontWeight(700)
            .paraFlags(rec::kAlignCenter).spaceBefore(120).items(36),
        RecordBuilder("Quote").basedOn(2).leftIndent(720).borderFlags(rec::kBorderLeft | rec::kBorderSingle)
            .borderWidth(20).fontSize(-320).items(16),
        RecordBuilder("Emphasis", rec::kStyleCharacter).basedOn(1).charFlags(rec::kCharItalic | rec::kCharFontSize)
            .italic(1).fontSize(-240).items(17),
        RecordBuilder("Last").basedOn(3).lineSpacing(120).leftIndent(720),
    };
}

// The recipe yields a new builder on each call, so building a varied record list does not add to
// the records of an earlier build.
BuiltBlock build(const Base& base, const std::vector<RecordBuilder>& records) {
    StyleBlockBuilder builder = base.builder();
    for (const RecordBuilder& r : records) builder.add(r);
    return builder.build();
}

// Three shapes of block: one that depends on the first table, one that has both tables and depends
// on the second, and one with a single record at the highest accepted version. The single record
// is also the last one, and it has items, unlike the last record of the other two.
std::vector<Base> bases() {
    return {
        {"first table", [] { return StyleBlockBuilder().firstTable({{3, 5}, {0, 0}, {1, 2}}); }, styles(), false},
        {"second table", [] { return StyleBlockBuilder().firstTable({{2, 2}}).secondTable({0, 7, 3}); }, styles(), true},
        {"one record, version 1900",
         [] { return StyleBlockBuilder().version(blk::kMaxVersion).firstTable({{0, 0}}).sectionSizes(34, 0, 0); },
         {RecordBuilder("Only").spaceAfter(60).items(20)}, false},
    };
}

// Every corruption of one base block.
std::vector<Corrupted> corruptionsOf(const Base& base) {
    const BuiltBlock built = build(base, base.records);
    const Bytes& good = built.bytes;
    std::vector<Corrupted> out;
    // Each case starts from a fresh copy of the good block, so changes do not pile up. The change
    // is run at once and not stored, which is why the callers' lambdas may capture loop variables
    // by reference.
    const auto add = [&](std::string what, Expect expect, const std::function<void(Bytes&)>& change, Bytes reference = {}) {
        Bytes b = good;
        change(b);
        out.push_back({base.name + ": " + std::move(what), std::move(b), expect, std::move(reference)});
    };
    // With a second table present, a broken first table goes unread and the text stays the same;
    // without one, the same change makes the block unusable. The second table's offset behaves the
    // other way round.
    const Expect unusedFirst = base.secondTable ? Expect::Same : Expect::Unusable;
    const Expect unusedSecond = base.secondTable ? Expect::Unusable : Expect::Same;

    // Header.
    const uint16_t firstCount = u16(good, blk::kFirstTableCount);
    add("first table count + 1", unusedFirst, [&](Bytes& b) { putU16(b, blk::kFirstTableCount, static_cast<uint16_t>(firstCount + 1)); });
    add("first table count 0xFFFF", unusedFirst, [&](Bytes& b) { putU16(b, blk::kFirstTableCount, 0xFFFF); });
    // A first count of 0 is refused in each base, even where the second table is the one read.
    add("first table count 0", Expect::Unusable, [&](Bytes& b) { putU16(b, blk::kFirstTableCount, 0); });
    const uint32_t firstOffset = u32(good, blk::kFirstTableOffset);
    add("first table offset + 1", unusedFirst, [&](Bytes& b) { putU32(b, blk::kFirstTableOffset, firstOffset + 1); });
    add("first table offset at the block end", unusedFirst,
        [&](Bytes& b) { putU32(b, blk::kFirstTableOffset, static_cast<uint32_t>(b.size())); });
    add("first table offset 0xFFFFFFFF", unusedFirst, [&](Bytes& b) { putU32(b, blk::kFirstTableOffset, 0xFFFFFFFF); });
    // Like the count of 0, this offset is refused even where the first table is not otherwise
    // read, while an offset too large by one is tolerated there.
    add("first table offset 13", Expect::Unusable, [&](Bytes& b) { putU32(b, blk::kFirstTableOffset, 13); });
    const uint16_t secondCount = u16(good, blk::kSecondTableCount);
    // The count, not the offset, decides whether the second table is read. Raising it is therefore
    // an error in each base, while a wild offset beside an untouched count can be harmless.
    add("second table count + 1", Expect::Unusable,
        [&](Bytes& b) { putU16(b, blk::kSecondTableCount, static_cast<uint16_t>(secondCount + 1)); });
    add("second table count 0xFFFF", Expect::Unusable, [&](Bytes& b) { putU16(b, blk::kSecondTableCount, 0xFFFF); });
    const uint32_t secondOffset = u32(good, blk::kSecondTableOffset);
    add("second table offset + 1", unusedSecond, [&](Bytes& b) { putU32(b, blk::kSecondTableOffset, secondOffset + 1); });
    add("second table offset at the block end", unusedSecond,
        [&](Bytes& b) { putU32(b, blk::kSecondTableOffset, static_cast<uint32_t>(b.size())); });
    add("second table offset 0xFFFFFFFF", unusedSecond, [&](Bytes& b) { putU32(b, blk::kSecondTableOffset, 0xFFFFFFFF); });
    add("version 1901", Expect::Unusable, [&](Bytes& b) { putU16(b, blk::kVersion, 1901); });  // its own code, checked below
    add("version 899", Expect::Unusable, [&](Bytes& b) { putU16(b, blk::kVersion, 899); });

    // First-table entries: units n, length L, type.
    size_t at = built.firstTableOffset;
    // Walks the entries as a reader would: a fixed part, two bytes for each unit, a four-byte
    // length, then that many bytes. With 3 units and length 5 the length field lies 6 bytes after
    // the fixed part, and the next entry starts 9 bytes after that field. Lengths come from the
    // good block, so the walk stays in step.
    for (uint16_t i = 0; i < firstCount; ++i) {
        const std::string entry = "first-table entry " + std::to_string(i + 1) + " ";
        const uint16_t units = u16(good, at);
        const size_t lengthAt = at + blk::kFirstEntryFixed + 2 * size_t{units};
        const uint32_t length = u32(good, lengthAt);
        // One unit more makes the length be read two bytes too late.
        add(entry + "units + 1", unusedFirst, [&](Bytes& b) { putU16(b, at, static_cast<uint16_t>(units + 1)); });
        add(entry + "units 0xFFFF", unusedFirst, [&](Bytes& b) { putU16(b, at, 0xFFFF); });
        add(entry + "length + 1", unusedFirst, [&](Bytes& b) { putU32(b, lengthAt, length + 1); });
        // Passes the signed 32-bit limit: a length of 5 becomes 0x80000004, negative if taken as
        // signed.
        add(entry + "length + 0x7FFFFFFF", unusedFirst, [&](Bytes& b) { putU32(b, lengthAt, length + 0x7FFFFFFF); });
        // In 32-bit arithmetic, adding this length would wrap round to one byte before the start,
        // so a bounds check done by plain addition would let it through.
        add(entry + "length 0xFFFFFFFF", unusedFirst, [&](Bytes& b) { putU32(b, lengthAt, 0xFFFFFFFF); });
        add(entry + "type 3", unusedFirst, [&](Bytes& b) { putU16(b, at + 2, 3); });
        add(entry + "type 0", unusedFirst, [&](Bytes& b) { putU16(b, at + 2, 0); });
        at = lengthAt + 4 + length;
    }
    // Second-table entries: length L.
    at = built.secondTableOffset;
    // Does nothing when the second count is 0, so the expectation can be Unusable outright instead
    // of unusedSecond.
    for (uint16_t i = 0; i < secondCount; ++i) {
        const std::string entry = "second-table entry " + std::to_string(i + 1) + " ";
        const size_t lengthAt = at + blk::kSecondEntryLength;
        const uint32_t length = u32(good, lengthAt);
        add(entry + "length + 1", Expect::Unusable, [&](Bytes& b) { putU32(b, lengthAt, length + 1); });
        add(entry + "length + 0x7FFFFFFF", Expect::Unusable, [&](Bytes& b) { putU32(b, lengthAt, length + 0x7FFFFFFF); });
        add(entry + "length 0xFFFFFFFF", Expect::Unusable, [&](Bytes& b) { putU32(b, lengthAt, 0xFFFFFFFF); });
        at += blk::kSecondEntryHeadSize + length;
    }

    // Style section: length, the three sizes, the record count.
    const size_t lengthAt = built.sectionOffset + blk::kSectionLength;
    // The length only tells whether there are styles: 48 or less means an empty section and gives
    // empty text.
    add("section length 48", Expect::Empty, [&](Bytes& b) { putU32(b, lengthAt, blk::kEmptySectionLength); });
    add("section length 0", Expect::Empty, [&](Bytes& b) { putU32(b, lengthAt, 0); });
    // From 49 upwards the value does not matter, not even as a bound, so both this and 0xFFFFFFFF
    // give the text of the good block.
    add("section length 49", Expect::Same, [&](Bytes& b) { putU32(b, lengthAt, blk::kEmptySectionLength + 1); });
    add("section length 0xFFFFFFFF", Expect::Same, [&](Bytes& b) { putU32(b, lengthAt, 0xFFFFFFFF); });
    for (size_t sizeAt : {blk::kSectionSize1, blk::kSectionSize2, blk::kSectionSize3}) {
        const size_t field = built.sectionHeaderOffset + sizeAt;
        const uint16_t v = u16(good, field);
        const std::string name = "section size at " + std::to_string(sizeAt) + " ";
        add(name + "+ 1", Expect::Unusable, [&](Bytes& b) { putU16(b, field, static_cast<uint16_t>(v + 1)); });
        // Passes the signed 16-bit limit once the size is at least 1: 34 becomes 32801, which is
        // negative as a signed word.
        add(name + "+ 0x7FFF", Expect::Unusable, [&](Bytes& b) { putU16(b, field, static_cast<uint16_t>(v + 0x7FFF)); });
        add(name + "0xFFFF", Expect::Unusable, [&](Bytes& b) { putU16(b, field, 0xFFFF); });
    }
    const size_t countAt = built.sectionHeaderOffset + blk::kSectionRecordCount;
    const uint16_t count = u16(good, countAt);
    // Promises one record more than the block holds, so reading it would start at the end of the
    // records.
    add("record count + 1", Expect::Unusable, [&](Bytes& b) { putU16(b, countAt, static_cast<uint16_t>(count + 1)); });
    add("record count + 0x7FFF", Expect::Unusable, [&](Bytes& b) { putU16(b, countAt, static_cast<uint16_t>(count + 0x7FFF)); });
    add("record count 0xFFFF", Expect::Unusable, [&](Bytes& b) { putU16(b, countAt, 0xFFFF); });
    add("record count 0", Expect::Empty, [&](Bytes& b) { putU16(b, countAt, 0); });
    // Dropping the last record may change the text, so only success is asked for. With a single
    // record this would repeat the count of 0 above, which expects empty text.
    if (count > 1)
        add("record count - 1", Expect::Success, [&](Bytes& b) { putU16(b, countAt, static_cast<uint16_t>(count - 1)); });

    // Records: recordSize, nameSize, basedOn.
    for (size_t r = 0; r < built.recordOffsets.size(); ++r) {
        const size_t start = built.recordOffsets[r];
        const bool last = r + 1 == built.recordOffsets.size();
        const std::string record = "record " + std::to_string(r + 1) + " ";
        const uint32_t size = u32(good, start + rec::kRecordSize);
        const uint16_t nameSize = u16(good, start + rec::kNameSize);
        // What remains of the record after the fixed part and the name. Whether it is zero decides
        // if a size smaller by one can be tolerated.
        const size_t itemBytes = size - rec::kFixedSize - nameSize;
        // Makes a change that writes v as the record's size. v is captured by value because it is
        // a parameter of this lambda and is gone when the returned one runs; start is still alive
        // then.
        const auto sizeTo = [&](uint32_t v) { return [&, v](Bytes& b) { putU32(b, start + rec::kRecordSize, v); }; };
        // The next record would be read from one byte too far on; for the last record, the end
        // falls outside the block.
        add(record + "size + 1", Expect::Unusable, sizeTo(size + 1));
        add(record + "size + 0x7FFFFFFF", Expect::Unusable, sizeTo(size + 0x7FFFFFFF));
        add(record + "size 0xFFFFFFFF", Expect::Unusable, sizeTo(0xFFFFFFFF));
        add(record + "size 0", Expect::Unusable, sizeTo(0));
        add(record + "size below the fixed part", Expect::Unusable, sizeTo(static_cast<uint32_t>(rec::kFixedSize - 1)));
        // One byte too few for the fixed part and the name together, though the fixed part itself
        // fits.
        add(record + "size below its name", Expect::Unusable, sizeTo(static_cast<uint32_t>(rec::kFixedSize + nameSize - 1)));
        // In a record that others follow, the next one would be read one byte early. After the
        // last record nothing is displaced: losing one item byte leaves the text alone, but a
        // record without items can no longer hold its name.
        if (!last) add(record + "size - 1", Expect::Unusable, sizeTo(size - 1));
        else add(record + "size - 1", itemBytes > 0 ? Expect::Same : Expect::Unusable, sizeTo(size - 1));

        const auto nameSizeTo = [&](uint16_t v) { return [&, v](Bytes& b) { putU16(b, start + rec::kNameSize, v); }; };
        // An odd name size is accepted as long as the name stays inside the record. One byte more
        // is taken from the items, so a record without items has no room for it.
        add(record + "name size odd, one less", Expect::Same, nameSizeTo(static_cast<uint16_t>(nameSize - 1)));
        add(record + "name size odd, one more", itemBytes > 0 ? Expect::Same : Expect::Unusable,
            nameSizeTo(static_cast<uint16_t>(nameSize + 1)));
        // The largest name that fits is the name plus the item bytes: with a 20-byte name and 16
        // item bytes, 36 still fits and 37 is written here.
        add(record + "name size one beyond the record", Expect::Unusable,
            nameSizeTo(static_cast<uint16_t>(size - rec::kFixedSize + 1)));
        add(record + "name size 0xFFFF", Expect::Unusable, nameSizeTo(0xFFFF));
        // A record without a name is legal but may export differently, so the text is not
        // compared.
        add(record + "name size 0", Expect::Success, nameSizeTo(0));

        // A based-on number outside the section leaves the record as it stands: the same text as
        // the block with that record based on nothing.
        std::vector<RecordBuilder> unreduced = base.records;
        unreduced[r].basedOn(0);
        const Bytes reference = build(base, unreduced).bytes;
        // With five records these are 6, the first number past the end, then 105 and the largest
        // signed value, followed by negatives, which are stored as 0xFFFF, 0xFFFE and 0x8000. Zero
        // is left out because it means no base and is what the reference uses.
        for (int16_t basedOn : {static_cast<int16_t>(count + 1), static_cast<int16_t>(count + 100), int16_t{32767},
                                int16_t{-1}, int16_t{-2}, int16_t{-32768}}) {
            add(record + "based on " + std::to_string(basedOn), Expect::Reference,
                [&, basedOn](Bytes& b) { putU16(b, start + rec::kBasedOn, static_cast<uint16_t>(basedOn)); }, reference);
        }
        // The number is valid but can close a circle: Quote based on Last while Last is based on
        // Quote, or Last based on itself. The export has to come to an end and hand over text;
        // what the text says is left open.
        add(record + "based on the last record", Expect::Success,
            [&](Bytes& b) { putU16(b, start + rec::kBasedOn, count); });
    }

    // Cut off: exactly after the tables (the style section missing), then at every byte up to
    // the end of the records.
    const size_t tablesEnd = built.sectionOffset;
    add("block ends where the tables end", Expect::Unusable, [&](Bytes& b) { b.resize(tablesEnd); });
    // A length of 48 ends the reading, so the rest of the section header need not be there.
    add("block ends where the section's length word ends, length 48", Expect::Empty, [&](Bytes& b) {
        putU32(b, lengthAt, blk::kEmptySectionLength);
        b.resize(lengthAt + 4);
    });
    // Here the header must be complete, but with a count of 0 nothing after it is needed.
    add("block ends where the section header ends, no records", Expect::Empty, [&](Bytes& b) {
        putU16(b, countAt, 0);
        b.resize(built.sectionHeaderOffset + blk::kSectionHeaderMinSize);
    });
    for (size_t cut = 0; cut < good.size(); ++cut) {
        // Cuts at each byte through the fixed part of the first record and over the last 64 bytes,
        // where the field boundaries and the end checks lie. In between only multiples of 5 are
        // taken, which keeps the number of exports down.
        const bool everyByte = cut <= built.firstRecordOffset + rec::kFixedSize || cut + 64 >= good.size();
        if (!everyByte && cut % 5 != 0) continue;
        // Starts at 0, the empty block, and stops short of the full size, so at least one byte is
        // missing each time.
        add("cut to " + std::to_string(cut) + " bytes", Expect::Unusable, [&](Bytes& b) { b.resize(cut); });
    }
    return out;
}

void expectOutcome(const Corrupted& c, const Result& got, const std::string& goodText, const std::string& way) {
    const std::string where = c.what + " (" + way + ")";
    switch (c.expect) {
        case Expect::Unusable: {
            // The version is read only from blocks longer than the header, since the cut ones may
            // not contain it. Version 1901 is the case that lands here as newer and must give its
            // own code; the highest accepted version does not count as newer.
            const bool newer = c.block.size() > blk::kHeaderSize && u16(c.block, blk::kVersion) > blk::kMaxVersion;
            EXPECT_EQ(got.code, newer ? unsigned{kErrVersionTooNew} : unsigned{kErrUnusableInput}) << where;
            EXPECT_FALSE(got.handedOver) << where;
            break;
        }
        case Expect::Same:
            EXPECT_EQ(got.code, 0u) << where;
            // No look at handedOver is needed: the test makes sure goodText is not empty, so a
            // missing text cannot match it.
            EXPECT_EQ(got.text, goodText) << where;
            break;
        case Expect::Empty:
            EXPECT_EQ(got.code, 0u) << where;
            // Needed because a missing text would also compare equal to the empty string.
            EXPECT_TRUE(got.handedOver) << where;
            EXPECT_EQ(got.text, "") << where;
            break;
        case Expect::Reference: {
            // The reference goes through QV_Export even when the block under test came through a
            // guarded copy, so this also compares the two ways with each other.
            const Result reference = throughQvExport(c.reference);
            EXPECT_EQ(got.code, 0u) << where;
            EXPECT_EQ(reference.code, 0u) << where;
            EXPECT_EQ(got.text, reference.text) << where;
            break;
        }
        case Expect::Success:
            EXPECT_EQ(got.code, 0u) << where;
            EXPECT_TRUE(got.handedOver) << where;
            break;
    }
}

TEST(AdversarialBlocks, EachCorruptionGivesItsCodeAndReadsNothingOutsideTheBlock) {
    size_t tried = 0;
    for (const Base& base : bases()) {
        const Bytes good = build(base, base.records).bytes;
        // The good block must export first, to text that is not empty; otherwise the comparisons
        // with it would prove nothing.
        const Result clean = throughQvExport(good);
        ASSERT_EQ(clean.code, 0u) << base.name;
        ASSERT_NE(clean.text, "") << base.name;
        for (const Corrupted& c : corruptionsOf(base)) {
            // Catches a case that writes the value already there, which would pass as Same without
            // testing anything.
            ASSERT_NE(c.block, good) << c.what << " changes nothing";
            expectOutcome(c, throughQvExport(c.block), clean.text, "QV_Export");
            // A read past the end or before the start faults and ends the whole test program
            // instead of failing an expectation. Each guarded run watches one end closely, so both
            // are needed.
            expectOutcome(c, throughGuardedCopy(c.block, GuardedCopy::Guard::After), clean.text, "no-access page after");
            expectOutcome(c, throughGuardedCopy(c.block, GuardedCopy::Guard::Before), clean.text, "no-access page before");
            ++tried;
        }
    }
    std::printf("[ blocks   ] %zu corrupted blocks, each exported three ways\n", tried);
    EXPECT_GT(tried, 0u);
}

}  // namespace
}  // namespace cssfilter::reliability
