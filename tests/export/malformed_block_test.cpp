/*
 * Runs blocks with damaged offsets, counts, lengths or ends through the export and expects code 1
 * without output, then runs unusual but consistent blocks and expects their text. Tables of named
 * factories supply the blocks, and each is exported to memory and through exportGuarded, the
 * damaged ones to a file as well. The guarded run lets the export walk a copy that ends at a
 * no-access page, so a read that goes too far crashes instead of passing unnoticed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "export/export_driver.h"
#include "export_harness.h"
#include "channel/channels.h"
#include "channel/errors.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace cssfilter::test {
namespace {

namespace blk = hostformat::block;
namespace rec = hostformat::rec;
using test::BuiltBlock;
using test::FirstTableEntry;

// A copy of the bytes that ends exactly where a no-access page begins.
class GuardedCopy {
public:
    // Rounds the data up to whole pages, adds one page as the guard and puts the bytes at the end
    // of the data pages. For 100 bytes this maps 8192 bytes, with data_ at base_ + 3996. An empty
    // input has no data page, so data_ points at the guard itself and nothing is copied.
    explicit GuardedCopy(const Bytes& bytes) {
        constexpr size_t kPage = 4096;
        const size_t dataPages = (bytes.size() + kPage - 1) / kPage;
        mapped_ = (dataPages + 1) * kPage;
#ifdef _WIN32
        base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, mapped_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        // VirtualProtect fails without a place to store the old protection, so old is passed
        // although it is not read afterwards.
        VirtualProtect(base_ + dataPages * kPage, kPage, PAGE_NOACCESS, &old);
#else
        void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
        if (base_ != nullptr) mprotect(base_ + dataPages * kPage, kPage, PROT_NONE);
#endif
        data_ = base_ + dataPages * kPage - bytes.size();
        if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~GuardedCopy() {
#ifdef _WIN32
        // MEM_RELEASE requires size 0 and the address that VirtualAlloc returned, which is base_
        // and not data_.
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        // The length must include the guard page, which is why mapped_ is kept.
        munmap(base_, mapped_);
#endif
    }
    // A copy would share the mapping, and the second destructor would release it again.
    GuardedCopy(const GuardedCopy&) = delete;
    GuardedCopy& operator=(const GuardedCopy&) = delete;

    const uint8_t* data() const { return data_; }

private:
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
    size_t mapped_ = 0;
};

// The code stays 0 unless the export throws a FilterError, and the text is kept without its
// closing NUL.
struct GuardedResult {
    int code = 0;
    std::string text;
};

// The export's walk and writer over a copy of the block placed against a no-access page:
// a single byte read past the end would crash the test.
GuardedResult exportGuarded(const Bytes& block) {
    GuardedResult result;
    // The block exists twice: input supplies the handle the exporter is given, guarded the bytes
    // the walk reads. Both are declared before the exporter, so they outlive it.
    GuardedCopy guarded(block);
    GlobalBlock input(block);
    HGLOBAL text = nullptr;
    DWORD count = 0;
    {
        // No valid file handle is passed, so the result goes to text. The inner scope destroys the
        // exporter before text is read and freed.
        CssExporter exporter(input.get(), INVALID_HANDLE_VALUE, &text, nullptr, &count);
        try {
            exporter.checkArguments();
            exporter.blockLocked = guarded.data();  // the host's lock stays taken and is released as usual
            exportStyles(exporter);
            // An error thrown by the walk skips this call, so text stays null and the result's
            // text stays empty.
            exporter.finishExport();
        } catch (const FilterError& error) {
            result.code = error.code;
        }
    }
    if (text != nullptr) {
        const Bytes bytes = test::globalBlockBytes(text);
        // Even an empty export hands over one byte, the NUL, so there is a last byte to drop.
        result.text.assign(bytes.begin(), bytes.end() - 1);
        GlobalFree(text);
    }
    return result;
}

// These overwrite one field of a finished block and leave the rest as the builder made it, so a
// case is wrong in a known place.
void patchU16(Bytes& b, size_t off, uint16_t v) { ByteSpan(b.data(), b.size()).putU16(off, v); }
void patchU32(Bytes& b, size_t off, uint32_t v) { ByteSpan(b.data(), b.size()).putU32(off, v); }

// 20 twentieths give a top margin of 1pt, which the test of consistent blocks looks for in each
// rule.
RecordBuilder style(const char* name) { return RecordBuilder(name).spaceBefore(20); }

StyleBlockBuilder twoStyles() { return StyleBlockBuilder().add(style("A")).add(style("B")); }

struct BlockCase {
    const char* what;
    // The block is built when the loop calls this, so a case can patch or cut the bytes after the
    // builder is done.
    std::function<Bytes()> make;
};

// The third number of a first-table entry is its type; 3 and 0 are refused when there is no second
// table. As for record sizes, the name A takes 4 bytes with its NUL, so 274 + 3 is one byte too
// few for fixed part and name, and nameSize(6) claims two bytes more than the name has.
const std::vector<BlockCase>& malformedBlocks() {
    static const std::vector<BlockCase> cases = {
        {"first-table entry of type 3", [] { return twoStyles().firstTable({{3, 5}, {0, 0, 3}}).bytes(); }},
        {"first-table entry of type 0", [] { return twoStyles().firstTable({{0, 0, 0}}).bytes(); }},
        {"first-table offset past the block",
         [] {
             Bytes b = twoStyles().bytes();
             patchU32(b, blk::kFirstTableOffset, static_cast<uint32_t>(b.size() + 10));
             return b;
         }},
        {"first-table offset 0xFFFFFFFF",
         [] {
             Bytes b = twoStyles().bytes();
             // In 32-bit arithmetic, adding 1 or more to this offset wraps to a small number that
             // would look valid.
             patchU32(b, blk::kFirstTableOffset, 0xFFFFFFFF);
             return b;
         }},
        {"first table counts more entries than the block holds",
         [] {
             Bytes b = StyleBlockBuilder().firstTable({{2, 2}}).bytes();
             patchU16(b, blk::kFirstTableCount, 60000);
             return b;
         }},
        {"first-table entry whose units reach past the block",
         [] {
             BuiltBlock built = StyleBlockBuilder().firstTable({{0, 0}}).build();
             // The low half of the word is the unit count and the high half the type, kept at 2 so
             // that the count is what gets refused.
             patchU32(built.bytes, built.firstTableOffset, (2u << 16) | 0xFFFF);
             return built.bytes;
         }},
        {"first-table entry whose length reaches past the block",
         [] {
             BuiltBlock built = twoStyles().firstTable({{1, 0}}).build();
             // The length stands 8 bytes into an entry of one unit. A length equal to the whole
             // block, counted from a point inside it, must end past it.
             patchU32(built.bytes, built.firstTableOffset + 8, static_cast<uint32_t>(built.bytes.size()));
             return built.bytes;
         }},
        {"first-table entry of length 0xFFFFFFFF",
         [] {
             BuiltBlock built = twoStyles().firstTable({{1, 0}}).build();
             patchU32(built.bytes, built.firstTableOffset + 8, 0xFFFFFFFF);
             return built.bytes;
         }},
        {"first-table entry cut by the end of the block",
         [] {
             BuiltBlock built = StyleBlockBuilder().firstTable({{4, 4}}).build();
             built.bytes.resize(built.firstTableOffset + 6);
             return built.bytes;
         }},
        {"second-table offset past the block",
         [] {
             Bytes b = twoStyles().secondTable({4}).bytes();
             // The block's size is the first offset outside it, so not one byte of the entry is
             // there.
             patchU32(b, blk::kSecondTableOffset, static_cast<uint32_t>(b.size()));
             return b;
         }},
        {"second-table offset 0xFFFFFFF0",
         [] {
             Bytes b = twoStyles().secondTable({4}).bytes();
             patchU32(b, blk::kSecondTableOffset, 0xFFFFFFF0);
             return b;
         }},
        {"second table counts more entries than the block holds",
         [] {
             Bytes b = twoStyles().secondTable({4}).bytes();
             patchU16(b, blk::kSecondTableCount, 0xFFFF);
             return b;
         }},
        {"second-table entry whose length reaches past the block",
         [] {
             BuiltBlock built = twoStyles().secondTable({0}).build();
             patchU32(built.bytes, built.secondTableOffset + blk::kSecondEntryLength,
                      static_cast<uint32_t>(built.bytes.size()));
             return built.bytes;
         }},
        {"second-table entry of length 0xFFFFFFE0",
         [] {
             BuiltBlock built = twoStyles().secondTable({0}).build();
             // Adding 32 to this length gives 0 in 32 bits, so a wrapped sum would seem to stay in
             // place.
             patchU32(built.bytes, built.secondTableOffset + blk::kSecondEntryLength, 0xFFFFFFE0);
             return built.bytes;
         }},
        {"second-table entry head cut by the end of the block",
         [] {
             BuiltBlock built = StyleBlockBuilder().secondTable({0}).build();
             built.bytes.resize(built.secondTableOffset + 30);
             return built.bytes;
         }},
        {"section start cut by the end of the block",
         [] {
             BuiltBlock built = twoStyles().build();
             built.bytes.resize(built.sectionOffset + 6);
             return built.bytes;
         }},
        {"section header cut by the end of the block",
         [] {
             BuiltBlock built = twoStyles().build();
             // The header needs 34 bytes to the end of its record count, which the last test
             // accepts exactly; 33 cuts the count in two.
             built.bytes.resize(built.sectionHeaderOffset + 33);
             return built.bytes;
         }},
        {"section sizes lead past the block",
         [] {
             BuiltBlock built = twoStyles().build();
             // Together the two sizes come to 131070, far more than a block of two small records
             // holds.
             patchU16(built.bytes, built.sectionHeaderOffset + blk::kSectionSize1, 0xFFFF);
             patchU16(built.bytes, built.sectionHeaderOffset + blk::kSectionSize2, 0xFFFF);
             return built.bytes;
         }},
        {"record count beyond the records", [] { return twoStyles().recordCount(3).bytes(); }},
        {"record count 0xFFFF", [] { return twoStyles().recordCount(0xFFFF).bytes(); }},
        {"record size past the block",
         [] { return StyleBlockBuilder().add(style("A")).add(style("B").recordSize(1000)).bytes(); }},
        {"record size 0xFFFFFFFF",
         [] { return StyleBlockBuilder().add(style("A").recordSize(0xFFFFFFFF)).add(style("B")).bytes(); }},
        {"record size 0", [] { return StyleBlockBuilder().add(style("A").recordSize(0)).add(style("B")).bytes(); }},
        {"record size below the fixed part",
         [] { return StyleBlockBuilder().add(style("A").recordSize(100)).add(style("B")).bytes(); }},
        {"record size below fixed part and name",
         [] { return StyleBlockBuilder().add(style("A").recordSize(274 + 3).items(10)).add(style("B")).bytes(); }},
        {"name size past the block",
         [] { return StyleBlockBuilder().add(style("A")).add(style("B").nameSize(60000)).bytes(); }},
        {"name size past its record", [] { return StyleBlockBuilder().add(style("A").nameSize(6)).add(style("B")).bytes(); }},
        {"last record cut in its fixed part",
         [] {
             Bytes b = twoStyles().bytes();
             b.resize(b.size() - 10 - rec::kFixedSize);
             return b;
         }},
        {"last record cut in its name",
         [] {
             Bytes b = twoStyles().bytes();
             // The missing byte is half of the NUL that closes the name B, so the name reaches one
             // byte past the end.
             b.resize(b.size() - 1);
             return b;
         }},
        {"bad record after a name the export would refuse",
         [] { return StyleBlockBuilder().add(RecordBuilder("a#b")).add(style("B").recordSize(5000)).bytes(); }},
    };
    return cases;
}

TEST(ExportMalformedBlock, EveryReachPastTheBlockEndsWith1AndNoText) {
    for (const BlockCase& c : malformedBlocks()) {
        const Bytes block = c.make();
        const MemoryResult memory = exportToMemory(block);
        // The last case has a refused name followed by a bad record. Getting 1 and not 11 shows
        // that the record sizes are checked through to the end before a name is judged.
        EXPECT_EQ(memory.code, 1) << c.what;
        EXPECT_FALSE(memory.handedOver) << c.what;
        EXPECT_EQ(memory.count, 0xFFFFFFFFu) << c.what;

        const FileResult file = exportToFile(block, "kept", 4);
        EXPECT_EQ(file.code, 1) << c.what;
        EXPECT_EQ(file.contents, "kept") << c.what;

        const GuardedResult guarded = exportGuarded(block);
        EXPECT_EQ(guarded.code, 1) << c.what;
        EXPECT_EQ(guarded.text, "") << c.what;
    }
}

const std::vector<BlockCase>& consistentBlocks() {
    // A section length of 0xFFFFFFFF passes because it is not held against the block's size, and
    // basedOn numbers beyond the two records do not make the export fail.
    static const std::vector<BlockCase> cases = {
        {"block ends with the last record", [] { return twoStyles().bytes(); }},
        {"section length larger than the block", [] { return twoStyles().sectionLength(0xFFFFFFFF).bytes(); }},
        {"record of fixed part and name only, last in the block",
         [] { return StyleBlockBuilder().add(style("A").items(20)).add(style("B")).bytes(); }},
        {"records of the exact minimum size, odd name sizes without a NUL",
         [] {
             // Three name bytes hold one character and a stray byte, which is dropped. With a
             // fixed part of 274 bytes the first record is 277 long, so the second begins an odd
             // distance after it.
             return StyleBlockBuilder()
                 .add(style("x").rawName({'A', 0, 'x'}))
                 .add(style("x").rawName({'B', 0, 1}))
                 .bytes();
         }},
        {"through the second table, ending with the records",
         [] { return twoStyles().secondTable({0, 3}).bytes(); }},
        {"first table of a huge entry", [] { return twoStyles().firstTable({{0xFFFF, 70000}}).bytes(); }},
        {"based on numbers beyond the count",
         [] { return StyleBlockBuilder().add(style("A").basedOn(3)).add(style("B").basedOn(32767)).bytes(); }},
    };
    return cases;
}

TEST(ExportMalformedBlock, ConsistentBlocksAreNeverRefused) {
    for (const BlockCase& c : consistentBlocks()) {
        const Bytes block = c.make();
        const MemoryResult memory = exportToMemory(block);
        ASSERT_EQ(memory.code, 0) << c.what;
        std::vector<std::string> selectors;
        for (const ParsedRule& rule : parseRules(memory.text)) {
            selectors.push_back(rule.selector);
            EXPECT_EQ(rule.declarations[1], "margin: 1pt 0pt 0pt 0pt") << c.what;
        }
        EXPECT_EQ(selectors, (std::vector<std::string>{"A", "B"})) << c.what;

        const GuardedResult guarded = exportGuarded(block);
        EXPECT_EQ(guarded.code, 0) << c.what;
        // Equal texts show that the guarded walk did the same work and did not just avoid a crash.
        EXPECT_EQ(guarded.text, memory.text) << c.what;
    }
}

TEST(ExportMalformedBlock, EmptySectionsNeedNoMoreThanTheyDeclare) {
    const std::vector<BlockCase> cases = {
        {"length 48, block ends after the length word",
         [] {
             BuiltBlock built = StyleBlockBuilder().sectionLength(48).build();
             // The first 8 bytes of the section include its length. At 48 nothing behind them is
             // needed, while a cut at 6 gives code 1.
             built.bytes.resize(built.sectionOffset + 8);
             return built.bytes;
         }},
        {"no records, block ends after the count",
         [] {
             BuiltBlock built = StyleBlockBuilder().sectionSizes(34, 0, 0).sectionLength(49).build();
             // A length of 49 makes the header count, but with no records it is enough that the
             // block reaches the end of the record count.
             built.bytes.resize(built.sectionHeaderOffset + 34);
             return built.bytes;
         }},
    };
    for (const BlockCase& c : cases) {
        const Bytes block = c.make();
        const MemoryResult memory = exportToMemory(block);
        EXPECT_EQ(memory.code, 0) << c.what;
        EXPECT_EQ(memory.text, "") << c.what;
        EXPECT_EQ(exportGuarded(block).code, 0) << c.what;
    }
}

}  // namespace
}  // namespace cssfilter::test
