// The import's record buffer and the global block its records move into for the host.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <new>

#include "channel/channels.h"
#include "channel/errors.h"
#include "channel/host_block.h"
#include "common/bytes.h"

namespace cssfilter {

CssImporter::CssImporter(DWORD a1, DWORD a2, const char* text, HGLOBAL* styles, DWORD a5, DWORD a6)
    : arg1(a1), arg2(a2), cssText(text), phStyles(styles), arg5(a5), arg6(a6) {}

// Frees a block only while the importer still owns it: finishImport clears outputBlock once the
// host has the handle. A non-null outputLocked means a lock is held, which is why the other
// methods reset it after each unlock.
CssImporter::~CssImporter() {
    if (outputBlock != nullptr) {
        if (outputLocked != nullptr) GlobalUnlock(outputBlock);
        GlobalFree(outputBlock);
    }
}

// Switches to building the records directly in the global block instead of in the buffer. That
// works only before the first record and before a block exists; a false return changes nothing, so
// records go on through the buffer.
bool CssImporter::writeIntoBlock() {
    if (intoBlock_) return true;
    if (recordCount != 0 || outputBlock != nullptr || plannedSize <= headerSize || plannedSize > UINT32_MAX) {
        return false;
    }
    // Error 3 when the system refuses the block or its lock, as at the buffer's first move.
    outputBlock = convertedText_.takeBlock(plannedSize);
    reserveWrittenBlock(outputBlock, plannedSize, plannedSize);
    outputLocked = GlobalLock(outputBlock);
    if (outputLocked == nullptr) fail(kErrHostMemory);
    blockRoom_ = GlobalSize(outputBlock);
    intoBlock_ = true;
    // Offsets now count from the start of the block, so bufferFill is the size of the whole list.
    // The header's space is skipped here and filled in finishImport.
    bufferFill = headerSize;
    recordStart = bufferFill;
    recordBytes = 0;
    return true;
}

void CssImporter::beginRecord() {
    // The previous record's size has to be written before recordStart and recordBytes move on to
    // the new one.
    putRecordSize();
    ++recordCount;
    recordStart = bufferFill;
    recordBytes = 0;
    recordAt_ = area() + recordStart;
    recordOpen_ = true;
}

void CssImporter::putRecordSize() {
    if (!recordOpen_) return;
    openRecord().putU32(hostformat::rec::kRecordSize, static_cast<uint32_t>(recordBytes));
}

// Rewinds to the start of the open record, so the next one overwrites it. Clearing recordOpen_
// keeps the next beginRecord from writing a size for the dropped record.
void CssImporter::dropOpenRecord() {
    if (!recordOpen_) return;
    bufferFill = recordStart;
    recordBytes = 0;
    --recordCount;
    recordOpen_ = false;
}

void CssImporter::appendBytes(const void* data, size_t n) {
    uint8_t* out = extendRecord(n);
    if (n != 0) std::memcpy(out, data, n);
}

// The returned bytes are not cleared, and the pointer holds only until the next growth, which may
// move the area.
uint8_t* CssImporter::extendRecord(size_t n) {
    if (n > areaSize() - bufferFill) makeRoom(n);
    uint8_t* out = area() + bufferFill;
    recordBytes += n;
    bufferFill += n;
    return out;
}

// In buffer mode finished records leave first, and the buffer grows only if that is not enough.
// With 100 bytes, 90 filled and the open record starting at 60, a request for 50 moves 60 bytes
// out and slides 30 to the front; the 70 now free suffice.
void CssImporter::makeRoom(size_t n) {
    if (intoBlock_) {
        // The list is the block's content: its 32-bit size fields bound it.
        if (n > UINT32_MAX - bufferFill) fail(kErrHostMemory);
        const size_t needed = bufferFill + n;
        GlobalUnlock(outputBlock);
        outputLocked = nullptr;
        reserveWrittenBlock(outputBlock, needed, plannedFor(needed));
        outputLocked = GlobalLock(outputBlock);
        if (outputLocked == nullptr) fail(kErrHostMemory);
        blockRoom_ = GlobalSize(outputBlock);
        if (blockRoom_ < needed) fail(kErrHostMemory);
    } else {
        if (recordStart != 0) moveRecordsToBlock(false);
        if (n > buffer.size() - bufferFill) {
            if (n > SIZE_MAX - bufferFill) throw std::bad_alloc();
            std::vector<uint8_t> grown(bufferFill + n);
            if (bufferFill != 0) std::memcpy(grown.data(), buffer.data(), bufferFill);
            buffer.swap(grown);
            recordStart = bufferFill - recordBytes;
        }
    }
    recordAt_ = area() + recordStart;
}

void CssImporter::resizeOutputBlock(size_t bytes) { resizeHostBlock(outputBlock, bytes); }

// With plannedSize 1000, 10 planned records and 4 so far in 2000 bytes, perRecord is 501, rest is
// 3006 and the result 2000 + 3006 + 751 = 5757. The result can be smaller than listSize when the
// planned records are used up, so callers hand reserveWrittenBlock the needed size as well.
size_t CssImporter::plannedFor(size_t listSize) const {
    if (listSize <= plannedSize || plannedRecords <= recordCount || recordCount == 0) return plannedSize;
    // The records so far at their average size, the rest at a quarter more; a list cannot pass 32 bits.
    const uint64_t perRecord = listSize / recordCount + 1;
    const uint64_t rest = perRecord * (plannedRecords - recordCount);
    const uint64_t projected = listSize + rest + rest / 4;
    return static_cast<size_t>(std::min<uint64_t>(projected, UINT32_MAX));
}

void CssImporter::moveRecordsToBlock(bool final) {
    if (intoBlock_) return;  // they are there already
    // Unless this is the final move, the open record stays behind, because its size field is not
    // written yet.
    const size_t m = final ? bufferFill : bufferFill - recordBytes;
    if (m == 0) return;
    // The header's size fields are 32-bit: a list that would outgrow them cannot be handed over.
    if (m > UINT32_MAX - usedSize) fail(kErrHostMemory);
    const uint32_t newSize = usedSize + static_cast<uint32_t>(m);
    if (outputBlock == nullptr) outputBlock = convertedText_.takeBlock(plannedFor(newSize));
    reserveWrittenBlock(outputBlock, newSize, plannedFor(newSize));

    outputLocked = GlobalLock(outputBlock);
    if (outputLocked == nullptr) fail(kErrHostMemory);
    ByteSpan(outputLocked, newSize).putBytes(usedSize, buffer.data(), m);
    GlobalUnlock(outputBlock);
    outputLocked = nullptr;
    usedSize = newSize;

    if (m == bufferFill) {
        recordBytes = 0;
    } else if (recordBytes != 0) {
        // The ranges overlap when the open record is longer than the records moved out before it,
        // hence memmove.
        std::memmove(buffer.data(), buffer.data() + m, recordBytes);
    }
    bufferFill = recordBytes;
    recordStart = 0;
}

void CssImporter::finishImport() {
    putRecordSize();
    recordOpen_ = false;
    if (intoBlock_) {
        // In block mode bufferFill already includes the header.
        usedSize = static_cast<uint32_t>(bufferFill);
        GlobalUnlock(outputBlock);
        outputLocked = nullptr;
        intoBlock_ = false;
    } else if (recordCount != 0) {
        moveRecordsToBlock(true);
    }
    // The host gets exactly the list: with no record, the bare header.
    resizeOutputBlock(usedSize);

    outputLocked = GlobalLock(outputBlock);
    if (outputLocked == nullptr) fail(kErrHostMemory);
    const ByteSpan header(outputLocked, headerSize);
    header.putU32(hostformat::list::kBlockSize, usedSize);
    header.putU32(hostformat::list::kFirstRecordOffset, headerSize);
    header.putU32(hostformat::list::kRecordCount, recordCount);
    GlobalUnlock(outputBlock);
    outputLocked = nullptr;

    // From here the host owns the block; clearing outputBlock below keeps the destructor from
    // freeing it.
    std::memcpy(phStyles, &outputBlock, sizeof outputBlock);
    outputBlock = nullptr;
}

}  // namespace cssfilter
