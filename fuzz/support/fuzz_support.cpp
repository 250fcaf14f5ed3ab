/*
 * Drives the CSS import and the style export with arbitrary bytes and aborts the process as soon
 * as a result breaks the contract a host relies on. Each conversion can be reached through its QV_
 * entry point or through its per-call object under runOwnFrame, and either way the caller gets an
 * Outcome whose code and bytes can be compared. Output variables start at sentinel values, so a
 * write can be told from no write. A list that an import returns has passed styleListProblem,
 * which is what styleListRecords needs before wrapInStyleBlock turns the records into export
 * input.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <typeinfo>

#include "export/export_driver.h"
#include "channel/channels.h"
#include "channel/errors.h"
#include "filter/exports.h"
#include "hostformat/block_writer.h"
#include "hostformat/style_records.h"
#include "import/import_driver.h"

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>

#include "platform/native_host.h"
#endif

namespace cssfilter::fuzz {

namespace {

namespace hf = hostformat;
namespace rec = hostformat::rec;
namespace item = hostformat::item;

// A handle value no block ever has: it must still be there after a failed call.
HGLOBAL sentinelHandle() { return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(0x5EA1)); }
// Preset for the export's count. Zero would be a poor choice, because a failed call that wrote 0
// would then look like one that wrote nothing.
constexpr DWORD kCountSentinel = 0xC0FFEE;

// A code outside this set ends the run even though it is a coded failure: kErrVersionTooNew, for
// instance, is accepted from an export but not from an import.
bool isImportCode(unsigned code) { return code == kOk || code == kErrUnusableInput || code == kErrCannotImport; }
bool isExportCode(unsigned code) {
    return code == kOk || code == kErrUnusableInput || code == kErrVersionTooNew || code == kErrBadStyleName;
}

// Being noreturn, it lets the handlers in runOwnFrame end without returning a code.
[[noreturn]] void escaped(const char* call, const char* kind, const char* what) {
    checkFailed(std::string(call) + " let " + kind + " escape instead of a coded failure: " + what);
}

// Runs `work` the way the call frame does, but lets no uncoded failure pass as 9.
template <typename Work>
unsigned runOwnFrame(const char* call, Work&& work) {
    // Handler order matters: std::bad_alloc derives from std::exception, so it has to be caught
    // first to get its own message.
    try {
        work();
        return kOk;
    } catch (const FilterError& error) {
        return error.code;
    } catch (const OutOfBlock& out) {
        // The access is reported as offset+width, so 40+4 means four bytes wanted at offset 40.
        escaped(call, "OutOfBlock", (std::to_string(out.offset) + "+" + std::to_string(out.width)).c_str());
    } catch (const std::bad_alloc&) {
        escaped(call, "std::bad_alloc", "an allocation beyond all proportion to the input");
    } catch (const std::exception& error) {
        escaped(call, typeid(error).name(), error.what());
    } catch (...) {
        escaped(call, "an exception", "of unknown type");
    }
}

// The member initialisers take the snapshot at construction. Create it after the input block is
// allocated and call afterCall before any block is freed, or the difference no longer belongs to
// the call alone.
struct CallWitness {
    std::optional<size_t> blocks = liveBlocks();
    HCURSOR cursor = shownCursor();

    void afterCall(const char* call, bool newBlock) const {
        const std::optional<size_t> now = liveBlocks();
        // With one input block alive beforehand, a successful export must leave exactly 2 and a
        // failed one exactly 1. Too many and too few both fail.
        if (blocks && now && *now != *blocks + (newBlock ? 1 : 0))
            checkFailed(std::string(call) + (newBlock ? " left other than one new block" : " left a block behind"));
        if (shownCursor() != cursor) checkFailed(std::string(call) + " did not put the cursor back");
    }
};

// The CSS text of a successful export; the block must be count + 1 bytes with a single NUL at the end.
Bytes takeText(const char* call, HGLOBAL text, DWORD count) {
    // Takes ownership of the block: its bytes are copied out and it is freed before the size and
    // NUL checks run.
    check(text != nullptr && text != sentinelHandle(), "a successful export handed over no text block");
    Bytes bytes = blockBytes(text);
    GlobalFree(text);
    // The count is widened before the addition, so where size_t has 64 bits a count of 0xFFFFFFFF
    // cannot wrap round to 0 and match an empty block.
    if (bytes.size() != size_t{count} + 1)
        checkFailed(std::string(call) + ": the text block is " + std::to_string(bytes.size()) +
                    " bytes for a count of " + std::to_string(count));
    // Finding the first NUL covers both faults at once. For a count of 5 the block has 6 bytes and
    // the first NUL must be at index 5; an earlier one or none at all gives a different pointer.
    if (std::memchr(bytes.data(), 0, bytes.size()) != bytes.data() + count)
        checkFailed(std::string(call) + ": the text is not NUL-terminated at the count, or holds a NUL");
    return bytes;
}

}  // namespace

void checkFailed(const std::string& what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    // abort does not promise to flush stdio streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

#ifdef _WIN32
// Without a block count CallWitness skips its block comparison, and two null cursors compare
// equal, so neither check can fail on Windows.
std::optional<size_t> liveBlocks() { return std::nullopt; }
HCURSOR shownCursor() { return nullptr; }
#else
std::optional<size_t> liveBlocks() { return platform::liveBlockCount(); }
HCURSOR shownCursor() { return platform::currentCursor(); }
#endif

HGLOBAL newGlobalBlock(const uint8_t* data, size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    // An empty block is returned without locking: there is nothing to copy, and data may be null,
    // which memcpy must not be given.
    if (block == nullptr || size == 0) return block;
    void* p = GlobalLock(block);
    if (p == nullptr) {
        // The block is freed here because the caller gets null and would have no handle left to
        // free it with.
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, data, size);
    GlobalUnlock(block);
    return block;
}

Bytes blockBytes(HGLOBAL block) {
    // The caller still owns the block afterwards. A size of 0 returns before the lock, since an
    // empty block need not have an address and the check below would then report a fault that is
    // none.
    Bytes out(GlobalSize(block));
    if (out.empty()) return out;
    const void* p = GlobalLock(block);
    check(p != nullptr, "a block handed over cannot be locked");
    std::memcpy(out.data(), p, out.size());
    GlobalUnlock(block);
    return out;
}

Bytes eightBitText(const uint8_t* data, size_t size) {
    Bytes text(data, data + size);
    // Bytes that begin like a byte-order mark are read as UTF-16 up to a zero unit: three NULs
    // end the text both ways, whatever the length.
    text.insert(text.end(), 3, 0);
    return text;
}

Bytes utf8WithMark(const uint8_t* data, size_t size) {
    constexpr uint8_t kMark[] = {0xEF, 0xBB, 0xBF};
    // The buffer starts zero-filled and has one byte to spare, which becomes the terminator: 5
    // bytes of data give 3 + 5 + 1 = 9, with the NUL at index 8.
    Bytes text(sizeof kMark + size + 1, 0);
    std::memcpy(text.data(), kMark, sizeof kMark);
    if (size != 0) std::memcpy(text.data() + sizeof kMark, data, size);
    return text;
}

Bytes utf16WithMark(const uint8_t* data, size_t size, bool bigEndian) {
    Bytes text = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
    for (size_t i = 0; i < size; i += 2) {
        // The input is read low byte first whatever the output order, so both orders spell the
        // same text. Bytes 41 00 42 become the units 0x0041 and 0x0042, written as 41 00 42 00 or
        // as 00 41 00 42.
        const uint8_t low = data[i];
        const uint8_t high = i + 1 < size ? data[i + 1] : 0;
        if (bigEndian) {
            text.push_back(high);
            text.push_back(low);
        } else {
            text.push_back(low);
            text.push_back(high);
        }
    }
    text.push_back(0);
    text.push_back(0);
    return text;
}

Outcome importThroughExport(const Bytes& text) {
    Outcome out;
    const CallWitness witness;
    HGLOBAL styles = sentinelHandle();
    // Only a pointer goes in, without a length, so the text must bring its own terminator, as the
    // text builders above give it.
    out.code = QV_Import(0, 0, reinterpret_cast<const char*>(text.data()), &styles, 0, 0);
    if (!isImportCode(out.code)) checkFailed("QV_Import returned " + std::to_string(out.code));
    // Has to run while the new block is still alive; after the GlobalFree below, a successful
    // import would look one block short.
    witness.afterCall("QV_Import", out.code == kOk);
    if (out.code != kOk) {
        check(styles == sentinelHandle(), "a failed QV_Import wrote through phStyles");
        return out;
    }
    check(styles != sentinelHandle() && styles != nullptr, "a successful QV_Import handed over no block");
    out.bytes = blockBytes(styles);
    GlobalFree(styles);
    const std::string problem = styleListProblem(ByteView(out.bytes.data(), out.bytes.size()));
    if (!problem.empty()) checkFailed("QV_Import gave a malformed StyleList: " + problem);
    return out;
}

Outcome importDirect(const Bytes& text) {
    Outcome out;
    const CallWitness witness;
    HGLOBAL styles = sentinelHandle();
    {
        // The importer lives only inside these braces, so whatever its destructor releases or
        // restores is done before the witness compares blocks and cursor.
        CssImporter importer(0, 0, reinterpret_cast<const char*>(text.data()), &styles, 0, 0);
        out.code = runOwnFrame("importStyles", [&] { importing::importStyles(importer); });
    }
    if (!isImportCode(out.code)) checkFailed("importStyles failed with " + std::to_string(out.code));
    witness.afterCall("importStyles", out.code == kOk);
    if (out.code != kOk) {
        check(styles == sentinelHandle(), "a failed importStyles wrote through phStyles");
        return out;
    }
    out.bytes = blockBytes(styles);
    GlobalFree(styles);
    const std::string problem = styleListProblem(ByteView(out.bytes.data(), out.bytes.size()));
    if (!problem.empty()) checkFailed("importStyles gave a malformed StyleList: " + problem);
    return out;
}

Outcome exportThroughExport(const Bytes& block) {
    Outcome out;
    HGLOBAL input = newGlobalBlock(block.data(), block.size());
    check(input != nullptr, "no global block for the export's input");
    // Taken after the input block exists, which makes that block part of the baseline and leaves
    // the text block as the one new block on success.
    const CallWitness witness;
    HGLOBAL text = sentinelHandle();
    DWORD count = kCountSentinel;
    out.code = QV_Export(input, INVALID_HANDLE_VALUE, &text, nullptr, &count);
    if (!isExportCode(out.code)) checkFailed("QV_Export returned " + std::to_string(out.code));
    witness.afterCall("QV_Export", out.code == kOk);
    // Compared by content while the input is still allocated, and done after failures too: the
    // host's block must survive a call that gave up halfway.
    if (blockBytes(input) != block) checkFailed("QV_Export changed the host's block");
    GlobalFree(input);
    if (out.code != kOk) {
        check(text == sentinelHandle(), "a failed QV_Export wrote through phText");
        check(count == kCountSentinel, "a failed QV_Export wrote through pcbWritten");
        return out;
    }
    out.bytes = takeText("QV_Export", text, count);
    return out;
}

Outcome exportDirect(const Bytes& block) {
    Outcome out;
    HGLOBAL input = newGlobalBlock(block.data(), block.size());
    check(input != nullptr, "no global block for the export's input");
    HGLOBAL text = sentinelHandle();
    DWORD count = kCountSentinel;
    {
        CssExporter exporter(input, INVALID_HANDLE_VALUE, &text, nullptr, &count);
        // The three steps share one frame, so a coded failure in checkArguments skips the export
        // and finishExport. The code goes back to the caller unjudged, and bytes stay empty unless
        // it is kOk.
        out.code = runOwnFrame("exportStyles", [&] {
            exporter.checkArguments();
            exportStyles(exporter);
            exporter.finishExport();
        });
    }
    GlobalFree(input);
    if (out.code == kOk) out.bytes = takeText("exportStyles", text, count);
    return out;
}

#ifdef _WIN32
std::optional<Outcome> exportToFile(const Bytes&) { return std::nullopt; }
#else
std::optional<Outcome> exportToFile(const Bytes& block) {
    // One memory file for the whole run: rewound and truncated by the export itself.
    static const int fd = memfd_create("cssfilter-fuzz", MFD_CLOEXEC);
    // The descriptor is kept between calls, so the previous output is cut off first. An empty
    // optional means that no memory file could be had, not that the export failed.
    if (fd < 0 || ftruncate(fd, 0) != 0) return std::nullopt;
    // ftruncate leaves the file offset where it was. Without the rewind, a write at the old offset
    // would leave a gap of zeros at the start.
    lseek(fd, 0, SEEK_SET);
    HGLOBAL input = newGlobalBlock(block.data(), block.size());
    check(input != nullptr, "no global block for the export's input");
    HANDLE file = platform::fileHandleFromFd(fd);
    DWORD count = kCountSentinel;
    Outcome out;
    out.code = QV_Export(input, file, nullptr, nullptr, &count);
    // The descriptor is read below and used again by the next call, so releasing the handle must
    // leave it open.
    platform::releaseFileHandle(file);
    GlobalFree(input);
    const off_t end = lseek(fd, 0, SEEK_END);
    out.bytes.resize(static_cast<size_t>(end));
    if (end > 0 && pread(fd, out.bytes.data(), out.bytes.size(), 0) != end) checkFailed("cannot read the memory file back");
    // Compared before the NUL is appended, because the count excludes it, just as in takeText.
    // After a failed export the bytes are whatever had reached the file by then, plus the NUL.
    if (out.code == kOk && count != out.bytes.size()) checkFailed("the export's count is not what it wrote to the file");
    out.bytes.push_back(0);
    return out;
}
#endif

// Returns the first problem found, with records numbered from 1. Each size is tested before the
// fields that depend on it are read, so keep the checks in this order.
std::string styleListProblem(ByteView list) {
    if (list.size() < hf::list::kHeaderSize) return "shorter than its header";
    if (list.u32(hf::list::kBlockSize) != list.size()) return "blockSize is not the block's size";
    if (list.u32(hf::list::kFirstRecordOffset) != hf::list::kHeaderSize) return "firstRecordOffset is not 12";
    const uint32_t count = list.u32(hf::list::kRecordCount);
    size_t pos = hf::list::kHeaderSize;
    // The count comes from the data and may be huge. The walk still ends early, as each record
    // must take up at least its fixed part and fit in the list.
    for (uint32_t r = 0; r < count; ++r) {
        const std::string which = "record " + std::to_string(r + 1) + ": ";
        if (!list.contains(pos, rec::kFixedSize)) return which + "its fixed part reaches past the block";
        const uint32_t size = list.u32(pos + rec::kRecordSize);
        if (size < rec::kFixedSize) return which + "recordSize " + std::to_string(size) + " is below the fixed part";
        if (!list.contains(pos, size)) return which + "recordSize reaches past the block";
        const ByteView record = list.sub(pos, size);
        const uint16_t nameSize = record.u16(rec::kNameSize);
        // The size is in bytes and includes the closing NUL unit: "AB" takes 6, and an empty name
        // takes 2, the least allowed.
        if (nameSize < 2 || nameSize % 2 != 0) return which + "nameSize " + std::to_string(nameSize) + " is no UTF-16 name";
        if (size < rec::kFixedSize + size_t{nameSize}) return which + "recordSize does not hold the name";
        // Stops before the last unit, which must be zero and is tested below. For a nameSize of 6
        // it looks at offsets 0 and 2 and leaves 4.
        for (size_t at = 0; at + 2 < nameSize; at += 2)
            if (record.u16(rec::kName + at) == 0) return which + "the name holds a NUL before its end";
        if (record.u16(rec::kName + nameSize - 2) != 0) return which + "the name does not end with a NUL unit";
        const uint16_t kind = record.u16(rec::kStyleKind);
        if (kind > rec::kStyleCharacter) return which + "styleKind " + std::to_string(kind);

        // Items start directly after the name, with no padding. Since an item that reaches past
        // the record is refused, the loop can only finish exactly at the record's end.
        size_t at = rec::kName + nameSize;
        while (at < size) {
            if (!record.contains(at, item::kHeadSize)) return which + "an item head reaches past the record";
            const uint32_t itemSize = record.u32(at + item::kItemSize);
            const uint32_t type = record.u32(at + item::kItemType);
            const uint32_t value = record.u32(at + item::kItemValue);
            const uint32_t payload = record.u32(at + item::kPayloadType);
            // The lower bound also keeps the walk moving: an itemSize of 0 would leave the
            // position where it is for ever.
            if (!record.contains(at, itemSize) || itemSize < item::kHeadSize)
                return which + "an item of size " + std::to_string(itemSize) + " does not fit the record";
            // Size and payload type must agree. The table-part size is the one form that is also
            // tied to an item type and to certain values.
            const bool sound =
                (itemSize == item::kSizeHead && payload == item::kPayloadNone) ||
                (itemSize == item::kSizeU8 && payload == item::kPayloadU8) ||
                (itemSize == item::kSizeI32 && payload == item::kPayloadI32) ||
                (itemSize == item::kSizeTablePart && payload == item::kPayloadNone && type == hf::kItemElementKind &&
                 hf::isTablePart(value));
            if (!sound)
                return which + "item type " + std::to_string(type) + " of size " + std::to_string(itemSize) +
                       " with payload type " + std::to_string(payload);
            // Runs for element kinds of each accepted size, so a table part's value has to lie in
            // this range as well.
            if (type == hf::kItemElementKind && (value < hf::kElementInline || value > hf::kElementListItem))
                return which + "element kind " + std::to_string(value);
            at += itemSize;
        }
        pos += size;
    }
    // No record may pass the end of the list, so the subtraction cannot wrap. A 100-byte list
    // whose records stop at 96 is reported as 4 bytes short.
    if (pos != list.size()) return "the records end " + std::to_string(list.size() - pos) + " bytes before the block";
    return {};
}

std::vector<ByteView> styleListRecords(ByteView list) {
    std::vector<ByteView> records;
    size_t pos = hf::list::kHeaderSize;
    // Trusts the count and the record sizes as they stand, so call it on a list for which
    // styleListProblem returned an empty string.
    for (uint32_t r = 0; r < list.u32(hf::list::kRecordCount); ++r) {
        records.push_back(list.sub(pos, list.u32(pos + rec::kRecordSize)));
        pos += records.back().size();
    }
    return records;
}

std::u16string recordName(ByteView record) {
    std::u16string name;
    const uint16_t nameSize = record.u16(rec::kNameSize);
    // Stops at the first zero unit or when fewer than two bytes of nameSize remain, so half a unit
    // is not read. A nameSize of 6 holding A, B and zero gives two units.
    for (size_t at = 0; at + 2 <= nameSize; at += 2) {
        const auto unit = static_cast<char16_t>(record.u16(rec::kName + at));
        if (unit == 0) break;
        name.push_back(unit);
    }
    return name;
}

Bytes wrapInStyleBlock(const std::vector<ByteView>& records) { return hostformat::minimalStyleBlock(records); }

}  // namespace cssfilter::fuzz
