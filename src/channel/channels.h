#pragma once
// The per-call objects and the host data channels: the CSS text an import reads, the
// record buffer and the global block its records go to, and the text buffer an export
// writes through to the host's file or to a growing global block.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "channel/converted_text.h"
#include "common/bytes.h"
#include "css/model/stylesheet_model.h"
#include "hostformat/style_records.h"
#include "platform/platform.h"

namespace cssfilter {

// UTF-16 text in the platform's wide-character type (char16_t natively, wchar_t on Windows).
using WideString = std::basic_string<WCHAR>;

class CssImporter {
public:
    static constexpr size_t kRecordBufferSize = 64000;

    CssImporter(DWORD a1, DWORD a2, const char* cssText, HGLOBAL* phStyles, DWORD a5, DWORD a6);
    ~CssImporter();  // frees an output block that was never handed over
    CssImporter(const CssImporter&) = delete;
    CssImporter& operator=(const CssImporter&) = delete;

    // Checks the host's pointers, decodes the text to 8-bit, allocates the record buffer.
    void decodeInputText();
    // Has the records written straight into the output block, allocated now at plannedSize
    // and kept locked until finishImport, instead of through the record buffer; a block found
    // short grows as the list passes it. False, and the records go through the buffer, when
    // there is no plan or a record or a block exists already; error 3 when the system refuses
    // the block.
    bool writeIntoBlock();
    // Counts a record and opens it at the fill position, after putting the size of the record
    // open before it in place.
    void beginRecord();
    // Appends to the record under construction.
    void appendBytes(const void* data, size_t n);
    // The same for `n` bytes the caller writes in place: where they go, in the buffer or the
    // block. Any pointer or span into the record before it may be stale after it.
    uint8_t* extendRecord(size_t n);
    // The open record's bytes so far, and the part of them that is its fixed part, where they
    // are now.
    ByteSpan openRecord() const { return ByteSpan(recordAt_, recordBytes); }
    ByteSpan fixedPart() const {
        return ByteSpan(recordAt_, recordBytes < hostformat::rec::kFixedSize ? recordBytes : hostformat::rec::kFixedSize);
    }
    // Writes the open record's recordSize: the bytes it has so far.
    void putRecordSize();
    // Takes the open record back out, uncounted, to be begun and filled again.
    void dropOpenRecord();
    // Moves complete records (or, when final, everything) from the buffer into the output block.
    void moveRecordsToBlock(bool final);
    // Writes the StyleList header and stores the block's handle through phStyles.
    void finishImport();

    // The decoded 8-bit text (valid after decodeInputText), NUL-terminated; sheetText() is the
    // same text without its NUL.
    const char* text() const { return text_; }
    std::string_view sheetText() const { return std::string_view(text_, textSize_); }
    // Whether the text is a converted copy of the importer's own rather than the host's bytes.
    bool convertedText() const { return text_ != nullptr && text_ == convertedText_.data(); }
    // Gives the memory of a converted copy back; text() is then null.
    void releaseConvertedText();
    // The host's UTF-8 text (after its mark) that a converted copy was made of, which the
    // host keeps for the whole call; empty when the text was not converted from UTF-8.
    std::string_view utf8Source() const { return convertedText() ? utf8Source_ : std::string_view(); }

    // Arguments.
    DWORD arg1, arg2;
    const char* cssText;
    HGLOBAL* phStyles;
    DWORD arg5, arg6;

    // Output block.
    HGLOBAL outputBlock = nullptr;
    void* outputLocked = nullptr;

    // Output header under construction.
    uint32_t usedSize = hostformat::list::kHeaderSize;
    uint32_t headerSize = hostformat::list::kHeaderSize;
    uint32_t recordCount = 0;
    // What the list is expected to take and how many records it will hold, when the import
    // can tell: the block is allocated that large at once instead of growing step by step,
    // and a plan found short is mended from the records so far (the block is cut to the
    // list at the end).
    size_t plannedSize = 0;
    size_t plannedRecords = 0;

private:
    // The owned 8-bit form of UTF-16 or marked UTF-8 input. Declared before the sheet, which
    // keeps views of it, so that it is destroyed after the sheet.
    ConvertedText convertedText_;

public:
    Stylesheet stylesheet;

    // Record buffer: complete records, then the record under construction. While the records
    // are written into the block, the fill and the record's start are offsets in the block,
    // whose first bytes are the list's header.
    std::vector<uint8_t> buffer;  // size() is the capacity
    size_t bufferFill = 0;
    size_t recordStart = 0;
    size_t recordBytes = 0;
    bool intoBlock() const { return intoBlock_; }

private:
    // Where records are written now: the buffer, or the locked block, and the room there.
    uint8_t* area() { return intoBlock_ ? static_cast<uint8_t*>(outputLocked) : buffer.data(); }
    size_t areaSize() const { return intoBlock_ ? blockRoom_ : buffer.size(); }
    // Room for `n` more bytes of the open record.
    void makeRoom(size_t n);

    // The 8-bit form, in the system code page, of NUL-terminated UTF-16 units.
    void convertToCodePage(const WideString& units);
    // The same for UTF-8 text (without its mark).
    void convertUtf8ToCodePage(std::string_view utf8);
    void appendCodePage(const WCHAR* units, size_t count);
    // The size to give the output block when the list reaches `listSize` bytes.
    size_t plannedFor(size_t listSize) const;
    // Makes the output block `bytes` long, allocating it on first use.
    void resizeOutputBlock(size_t bytes);

    const char* text_ = nullptr;
    std::string_view utf8Source_;
    size_t textSize_ = 0;

    bool intoBlock_ = false;
    size_t blockRoom_ = 0;  // the locked block's size
    bool recordOpen_ = false;
    uint8_t* recordAt_ = nullptr;  // the open record's first byte
};

class CssExporter {
public:
    static constexpr size_t kTextBufferSize = 8000;
    static constexpr size_t kFlushThreshold = 5999;

    CssExporter(HGLOBAL hStyles, HANDLE hFile, HGLOBAL* phText, const void* hostRecord, DWORD* pcbWritten);
    ~CssExporter();  // unlocks the host block and frees an output block never handed over
    CssExporter(const CssExporter&) = delete;
    CssExporter& operator=(const CssExporter&) = delete;

    // The export checks in their order, ending with openOutput.
    void checkArguments();
    void openOutput();
    // Passes the buffer's contents on to the file or the output block.
    void flushOutput();
    // Appends one piece of text whole, flushing first (and as often as needed) when it
    // does not fit in the space left.
    void appendText(std::string_view piece);
    // Final flush, hand-over of the block, byte count.
    void finishExport();

    bool memoryOutput() const { return hFile == INVALID_HANDLE_VALUE; }
    // The locked host block, bounded by GlobalSize.
    const uint8_t* block() const { return blockLocked; }
    size_t blockBytes() const { return blockSize; }

    // Arguments.
    HGLOBAL hStyles;
    HANDLE hFile;
    HGLOBAL* phText;
    const void* hostRecord;
    DWORD* pcbWritten;

    // Host block.
    std::array<uint8_t, hostformat::block::kHeaderSize> header{};
    uint32_t version = 0;
    const uint8_t* blockLocked = nullptr;
    size_t blockSize = 0;

    // Output.
    HGLOBAL outputBlock = nullptr;
    void* outputLocked = nullptr;
    size_t totalWritten = 0;
    size_t fill = 0;

    int logPixelsX = 96;

    std::unique_ptr<char[]> textBuffer;

private:
    // The host block's header checks: 1 for a missing, short, unlockable or malformed block, 10 for a newer version.
    void checkHostBlock();
    // Memory output: makes the output block `bytes` long.
    void resizeOutputBlock(size_t bytes);
};

}  // namespace cssfilter
