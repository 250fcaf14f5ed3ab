/*
 * Checks the host's style block, then sends the exported text out through a fixed buffer, to a
 * file or to a growing global block. checkArguments comes first: it locks the host block and
 * readies the output. appendText then fills the buffer, calling flushOutput when space runs out,
 * and finishExport sends the rest and gives the block to the host. Failures are thrown, and the
 * destructor releases whatever is still held.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/bytes.h"
#include "channel/channels.h"
#include "channel/errors.h"
#include "channel/host_block.h"

namespace cssfilter {

namespace {

constexpr UINT_PTR kHostRecordSize = 442;

}  // namespace

CssExporter::CssExporter(HGLOBAL styles, HANDLE file, HGLOBAL* text, const void* record, DWORD* written)
    : hStyles(styles), hFile(file), phText(text), hostRecord(record), pcbWritten(written),
      textBuffer(new char[kTextBufferSize]) {
    if (HDC screen = GetDC(nullptr)) {
        const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
        if (dpi > 0) logPixelsX = dpi;  // the border conversion divides by it
        ReleaseDC(nullptr, screen);
    }
}

CssExporter::~CssExporter() {
    if (blockLocked != nullptr) GlobalUnlock(hStyles);
    if (outputBlock != nullptr) {
        if (outputLocked != nullptr) GlobalUnlock(outputBlock);
        GlobalFree(outputBlock);
    }
}

void CssExporter::checkHostBlock() {
    if (hStyles == nullptr) fail(kErrUnusableInput);
    const size_t size = GlobalSize(hStyles);
    // A block of just the header has nothing after it to export; this also catches the 0 that
    // GlobalSize returns on failure.
    if (size <= hostformat::block::kHeaderSize) fail(kErrUnusableInput);
    void* locked = GlobalLock(hStyles);
    if (locked == nullptr) fail(kErrUnusableInput);
    // Set only once the lock has succeeded, because the destructor unlocks hStyles exactly when
    // this is not null.
    blockLocked = static_cast<const uint8_t*>(locked);
    blockSize = size;

    const ByteView host(block(), blockBytes());
    host.copyTo(0, header.data(), header.size());
    const ByteView head(header.data(), header.size());
    version = head.u16(hostformat::block::kVersion);
    const bool accepted = version >= hostformat::block::kMinVersion && version <= hostformat::block::kMaxVersion &&
                          head.u16(hostformat::block::kFirstTableCount) != 0 &&
                          head.u32(hostformat::block::kFirstTableOffset) >= hostformat::block::kHeaderSize;
    // A version that is too new wins over the other faults: it gives 10 even when the table count
    // is zero as well.
    if (!accepted) fail(version > hostformat::block::kMaxVersion ? kErrVersionTooNew : kErrUnusableInput);
}

void CssExporter::checkArguments() {
    checkHostBlock();
    // An unreadable record is dropped and the export goes on without it.
    if (hostRecord != nullptr && IsBadReadPtr(hostRecord, kHostRecordSize)) hostRecord = nullptr;
    openOutput();
}

void CssExporter::resizeOutputBlock(size_t bytes) { resizeHostBlock(outputBlock, bytes); }

void CssExporter::openOutput() {
    if (!memoryOutput()) {
        // Cuts the file at its current position, so old content beyond it does not remain after
        // the new text.
        if (!SetEndOfFile(hFile)) fail(kErrOutputChannel);
        return;
    }
    if (phText != nullptr && IsBadWritePtr(phText, sizeof(HGLOBAL))) phText = nullptr;
    if (phText == nullptr) fail(kErrOutputChannel);
    resizeOutputBlock(1);  // the empty text and its NUL
}

void CssExporter::flushOutput() {
    if (fill == 0) return;
    if (!memoryOutput()) {
        DWORD written = 0;
        if (!WriteFile(hFile, textBuffer.get(), static_cast<DWORD>(fill), &written, nullptr) || written != fill)
            fail(kErrOutputChannel);
    } else {
        // Keeps the sum below, with its extra byte for the NUL, from wrapping round.
        if (fill > SIZE_MAX - 1 - totalWritten) fail(kErrHostMemory);
        const size_t newSize = totalWritten + fill + 1;
        reserveHostBlock(outputBlock, newSize);
        outputLocked = GlobalLock(outputBlock);
        if (outputLocked == nullptr) fail(kErrHostMemory);
        ByteSpan(outputLocked, newSize).putBytes(totalWritten, textBuffer.get(), fill);
        GlobalUnlock(outputBlock);
        outputLocked = nullptr;
    }
    totalWritten += fill;
    fill = 0;
}

void CssExporter::appendText(std::string_view piece) {
    // With 7990 bytes held, a piece of 20 does not fit in the 10 left, so the buffer is flushed
    // and the piece starts at 0. A piece of 20000 goes out as 8000 and 8000, and its last 4000
    // bytes stay in the buffer.
    if (piece.size() > kTextBufferSize - fill) flushOutput();
    // A piece longer than the whole buffer goes out in buffer-sized parts, in order.
    while (!piece.empty()) {
        const size_t part = std::min(piece.size(), kTextBufferSize - fill);
        std::memcpy(textBuffer.get() + fill, piece.data(), part);
        fill += part;
        piece.remove_prefix(part);
        if (!piece.empty()) flushOutput();
    }
}

void CssExporter::finishExport() {
    flushOutput();
    if (memoryOutput()) {
        // The host gets exactly the text and its NUL; the bytes past the text are still zero.
        resizeOutputBlock(totalWritten + 1);
        // From here the host owns the block; clearing the member keeps the destructor from freeing
        // it.
        std::memcpy(phText, &outputBlock, sizeof outputBlock);
        outputBlock = nullptr;
    }
    // The count is optional and leaves out the NUL.
    if (pcbWritten != nullptr && !IsBadWritePtr(pcbWritten, sizeof(DWORD))) {
        const DWORD total = static_cast<DWORD>(totalWritten);
        std::memcpy(pcbWritten, &total, sizeof total);
    }
}

}  // namespace cssfilter
