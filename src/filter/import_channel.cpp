#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "common/bytes.h"
#include "common/charset_rule.h"
#include "filter/channels.h"
#include "filter/errors.h"
#include "filter/host_block.h"

namespace cssfilter {

namespace {

constexpr size_t kProbeSpan = 4096;  // pointer checks go page by page, so a probe never spans an unreadable page
constexpr size_t kLargestProbe = size_t{1} << 24;

// Grows a known-readable stretch from `text` a probe at a time. Probes end on page boundaries
// and double in length, so a long text takes few of them; after a probe that fails, the
// probes halve down to one page, so the first unreadable page is found exactly where probing
// page by page from the start would find it, in a number of probes that grows with the log.
class ReadableStretch {
public:
    explicit ReadableStretch(const unsigned char* text) : text_(text) {}

    size_t size() const { return readable_; }
    // Extends the stretch; false when its next page cannot be read.
    bool extend() {
        for (;;) {
            const size_t toBoundary = kProbeSpan - reinterpret_cast<uintptr_t>(text_ + readable_) % kProbeSpan;
            const size_t probe = toBoundary + span_ - kProbeSpan;
            if (!IsBadReadPtr(text_ + readable_, probe)) {
                readable_ += probe;
                if (!shrinking_ && span_ < kLargestProbe) span_ *= 2;
                return true;
            }
            if (span_ == kProbeSpan) return false;
            shrinking_ = true;
            span_ /= 2;
        }
    }

private:
    const unsigned char* text_;
    size_t readable_ = 0;
    size_t span_ = kProbeSpan;
    bool shrinking_ = false;
};

// Units before the first zero unit (the byte-order mark counted), or -1 when unreadable memory
// or the int range of the conversion calls comes first. Units are read byte-wise: the host's
// text need not be aligned.
long readableUnitCount(const unsigned char* text) {
    ReadableStretch readable(text);
    for (size_t off = 0;; off += 2) {
        while (off + 2 > readable.size()) {
            if (!readable.extend()) return -1;
        }
        if (text[off] == 0 && text[off + 1] == 0) return static_cast<long>(off / 2);
        if (off / 2 >= static_cast<size_t>(INT_MAX) - 1) return -1;
    }
}

// Whether the 8-bit text can be read up to its NUL, as IsBadStringPtrA tells, with the NUL
// looked for in readable stretches by memchr instead of byte by byte.
bool isReadableString(const char* text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    ReadableStretch readable(bytes);
    size_t searched = 0;
    for (;;) {
        // A page that cannot be read, with no NUL before it.
        if (!readable.extend()) return false;
        if (std::memchr(bytes + searched, 0, readable.size() - searched) != nullptr) return true;
        searched = readable.size();
    }
}

bool isContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

}  // namespace

WideString utf8ToUtf16(std::string_view text) {
    WideString out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            out.push_back(static_cast<WCHAR>(lead));
            ++i;
            continue;
        }
        // Length of the sequence and the range its second byte must lie in (no overlong
        // forms, no surrogates, nothing above U+10FFFF).
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) length = 2;
        else if (lead == 0xE0) { length = 3; low = 0xA0; }
        else if (lead >= 0xE1 && lead <= 0xEC) length = 3;
        else if (lead == 0xED) { length = 3; high = 0x9F; }
        else if (lead >= 0xEE && lead <= 0xEF) length = 3;
        else if (lead == 0xF0) { length = 4; low = 0x90; }
        else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
        else if (lead == 0xF4) { length = 4; high = 0x8F; }
        if (length == 0) {
            out.push_back(static_cast<WCHAR>(0xFFFD));
            ++i;
            continue;
        }
        uint32_t code = lead & (0xFFu >> (length + 1));
        size_t taken = 1;
        for (; taken < length && i + taken < size; ++taken) {
            const unsigned char c = p[i + taken];
            const bool ok = taken == 1 ? (c >= low && c <= high) : isContinuation(c);
            if (!ok) break;
            code = (code << 6) | (c & 0x3Fu);
        }
        i += taken;
        if (taken < length) {
            // The bytes read so far are one maximal invalid part; the next byte starts afresh.
            out.push_back(static_cast<WCHAR>(0xFFFD));
        } else if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<WCHAR>(0xD800 + (code >> 10)));
            out.push_back(static_cast<WCHAR>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<WCHAR>(code));
        }
    }
    return out;
}

CssImporter::CssImporter(DWORD a1, DWORD a2, const char* text, HGLOBAL* styles, DWORD a5, DWORD a6)
    : arg1(a1), arg2(a2), cssText(text), phStyles(styles), arg5(a5), arg6(a6) {}

CssImporter::~CssImporter() {
    if (outputBlock != nullptr) {
        if (outputLocked != nullptr) GlobalUnlock(outputBlock);
        GlobalFree(outputBlock);
    }
}

void CssImporter::convertToCodePage(const WideString& units) {
    const int count = static_cast<int>(units.size());
    const int bytes = WideCharToMultiByte(CP_ACP, 0, units.data(), count, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) fail(kErrUnusableInput);
    convertedText_.assign(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, units.data(), count, convertedText_.data(), bytes, nullptr, nullptr) != bytes)
        fail(kErrUnusableInput);
    text_ = convertedText_.c_str();
}

void CssImporter::decodeInputText() {
    if (IsBadReadPtr(phStyles, 4) || IsBadWritePtr(phStyles, 4)) fail(kErrCannotImport);
    if (cssText == nullptr || IsBadReadPtr(cssText, 1) || cssText[0] == 0) fail(kErrUnusableInput);

    const auto* bytes = reinterpret_cast<const unsigned char*>(cssText);
    const bool twoBytes = !IsBadReadPtr(cssText, 2);
    const bool littleEndian = twoBytes && bytes[0] == 0xFF && bytes[1] == 0xFE;
    const bool bigEndian = twoBytes && bytes[0] == 0xFE && bytes[1] == 0xFF;
    if (littleEndian || bigEndian) {
        const long n = readableUnitCount(bytes);
        if (n <= 0) fail(kErrUnusableInput);
        // The characters after the mark and the terminating zero unit, in host order.
        WideString units(static_cast<size_t>(n), WCHAR{0});
        for (size_t i = 1; i < units.size(); ++i) {
            const unsigned first = bytes[2 * i], second = bytes[2 * i + 1];
            units[i - 1] = static_cast<WCHAR>(bigEndian ? (first << 8) | second : (second << 8) | first);
        }
        convertToCodePage(units);
    } else {
        if (!isReadableString(cssText)) fail(kErrUnusableInput);
        if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
            WideString units = utf8ToUtf16(std::string_view(cssText + 3));
            units.push_back(WCHAR{0});
            convertToCodePage(units);
        } else if (declaresUtf8(cssText)) {
            WideString units = utf8ToUtf16(std::string_view(cssText));
            units.push_back(WCHAR{0});
            convertToCodePage(units);
        } else {
            text_ = cssText;
        }
    }

    buffer.assign(kRecordBufferSize, 0);
    bufferFill = 0;
    recordStart = 0;
    recordBytes = 0;
}

void CssImporter::appendBytes(const void* data, size_t n) {
    uint8_t* out = extendRecord(n);
    if (n != 0) std::memcpy(out, data, n);
}

uint8_t* CssImporter::extendRecord(size_t n) {
    if (n > buffer.size() - bufferFill) {
        if (recordStart != 0) moveRecordsToBlock(false);
        if (n > buffer.size() - bufferFill) {
            if (n > SIZE_MAX - bufferFill) throw std::bad_alloc();
            std::vector<uint8_t> grown(bufferCapacityFor(bufferFill + n));
            if (bufferFill != 0) std::memcpy(grown.data(), buffer.data(), bufferFill);
            buffer.swap(grown);
            recordStart = bufferFill - recordBytes;
        }
    }
    const ByteSpan fixed(fixedPart.data(), fixedPart.size());
    fixed.putU32(hostformat::rec::kRecordSize,
                 fixed.view().u32(hostformat::rec::kRecordSize) + static_cast<uint32_t>(n));
    uint8_t* out = buffer.data() + recordStart + recordBytes;
    recordBytes += n;
    bufferFill += n;
    return out;
}

void CssImporter::resizeOutputBlock(size_t bytes) { resizeHostBlock(outputBlock, bytes); }

void CssImporter::moveRecordsToBlock(bool final) {
    const size_t m = final ? bufferFill : bufferFill - recordBytes;
    if (m == 0) return;
    // The header's size fields are 32-bit: a list that would outgrow them cannot be handed over.
    if (m > UINT32_MAX - usedSize) fail(kErrHostMemory);
    const uint32_t newSize = usedSize + static_cast<uint32_t>(m);
    reserveHostBlock(outputBlock, newSize);

    outputLocked = GlobalLock(outputBlock);
    if (outputLocked == nullptr) fail(kErrHostMemory);
    ByteSpan(outputLocked, newSize).putBytes(usedSize, buffer.data(), m);
    GlobalUnlock(outputBlock);
    outputLocked = nullptr;
    usedSize = newSize;

    if (m == bufferFill) {
        recordBytes = 0;
    } else if (recordBytes != 0) {
        std::memmove(buffer.data(), buffer.data() + m, recordBytes);
    }
    bufferFill = recordBytes;
    recordStart = 0;
}

void CssImporter::finishImport() {
    if (recordCount != 0) moveRecordsToBlock(true);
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

    std::memcpy(phStyles, &outputBlock, sizeof outputBlock);
    outputBlock = nullptr;
}

}  // namespace cssfilter
