// The import's text in the system code page: 8-bit text used in place, UTF-16 in either byte
// order and UTF-8 with its mark or its @charset "UTF-8" rule converted.
#include <cstdint>
#include <string>
#include <string_view>

#include "channel/channels.h"
#include "channel/errors.h"
#include "channel/readable_text.h"
#include "common/charset_rule.h"
#include "common/utf8.h"

namespace cssfilter {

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
        const bool mark = bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
        if (mark || declaresUtf8(cssText)) {
            const std::u16string wide = utf16FromUtf8(std::string_view(cssText + (mark ? 3 : 0)));
            WideString units(wide.begin(), wide.end());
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

}  // namespace cssfilter
