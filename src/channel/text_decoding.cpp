// The import's text in the system code page: 8-bit text used in place, UTF-16 in either byte
// order and UTF-8 with its mark or its @charset "UTF-8" rule converted.
#include <cstdint>
#include <string>
#include <string_view>

#include "channel/channels.h"
#include "channel/errors.h"
#include "channel/readable_text.h"
#include "common/byte_search.h"
#include "common/charset_rule.h"
#include "common/utf8.h"

namespace cssfilter {

namespace {

// The end of the run of ASCII bytes starting at `at`.
size_t asciiRunEnd(std::string_view text, size_t at) {
    const size_t high = findHighByte(text, at);
    return high == std::string_view::npos ? text.size() : high;
}

// The end of the run of bytes from 0x80 up starting at `at`.
size_t highRunEnd(std::string_view text, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    while (at < text.size() && p[at] >= 0x80) ++at;
    return at;
}

}  // namespace

void CssImporter::appendCodePage(const WCHAR* units, size_t count) {
    if (count > 0x7FFFFFFF) fail(kErrUnusableInput);
    const int n = static_cast<int>(count);
    const int bytes = WideCharToMultiByte(CP_ACP, 0, units, n, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) fail(kErrUnusableInput);
    const size_t at = convertedText_.size();
    convertedText_.resize(at + static_cast<size_t>(bytes));
    if (WideCharToMultiByte(CP_ACP, 0, units, n, convertedText_.data() + at, bytes, nullptr, nullptr) != bytes)
        fail(kErrUnusableInput);
}

void CssImporter::releaseConvertedText() {
    if (!convertedText()) return;
    convertedText_.release();
    text_ = nullptr;
    textSize_ = 0;
}

void CssImporter::convertToCodePage(const WideString& units) {
    convertedText_.clear();
    appendCodePage(units.data(), units.size());
    text_ = convertedText_.c_str();
}

// ASCII bytes are the same characters in UTF-8 and in every system code page, and no UTF-8
// sequence, valid or not, takes one in, so only the runs of other bytes go through UTF-16.
void CssImporter::convertUtf8ToCodePage(std::string_view utf8) {
    size_t at = asciiRunEnd(utf8, 0);
    if (at == utf8.size()) {
        text_ = utf8.data();  // ends at the host's terminating zero
        textSize_ = utf8.size();
        return;
    }
    utf8Source_ = utf8;
    convertedText_.clear();
    convertedText_.reserve(utf8.size());
    convertedText_.append(utf8.data(), at);
    WideString units;
    while (at < utf8.size()) {
        const size_t otherEnd = highRunEnd(utf8, at);
        const std::u16string wide = utf16FromUtf8(utf8.substr(at, otherEnd - at));
        units.assign(wide.begin(), wide.end());
        appendCodePage(units.data(), units.size());
        const size_t asciiEnd = asciiRunEnd(utf8, otherEnd);
        convertedText_.append(utf8.data() + otherEnd, asciiEnd - otherEnd);
        at = asciiEnd;
    }
    text_ = convertedText_.c_str();
    textSize_ = convertedText_.size();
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
        // The terminating zero unit came through as a NUL: the text ends there.
        textSize_ = std::string_view(convertedText_.data(), convertedText_.size()).find('\0');
        if (textSize_ == std::string_view::npos) textSize_ = convertedText_.size();
    } else {
        size_t length = 0;
        if (!isReadableString(cssText, length)) fail(kErrUnusableInput);
        const bool mark = bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
        if (mark || declaresUtf8(std::string_view(cssText, length))) {
            const size_t skip = mark ? 3 : 0;
            convertUtf8ToCodePage(std::string_view(cssText + skip, length - skip));
        } else {
            text_ = cssText;
            textSize_ = length;
        }
    }

    buffer.assign(kRecordBufferSize, 0);
    bufferFill = 0;
    recordStart = 0;
    recordBytes = 0;
}

}  // namespace cssfilter
