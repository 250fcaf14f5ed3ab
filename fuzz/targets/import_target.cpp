// The import on arbitrary bytes: as 8-bit text, after the UTF-8 mark, and read as UTF-16
// units after each byte-order mark. Every call gives a documented code and, on success, a
// well-formed StyleList; the exports and the importer run directly agree; the two UTF-16
// byte orders of the same units give the same block, and the 8-bit text gives the block its
// own characters give in UTF-16.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/charset_rule.h"
#include "platform/platform.h"
#include "support/fuzz_support.h"

using namespace cssfilter::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes eightBit = eightBitText(data, size);
    const Outcome viaExport = importThroughExport(eightBit);
    const Outcome direct = importDirect(eightBit);
    check(direct.code == viaExport.code, "QV_Import and importStyles give different codes");
    check(direct.bytes == viaExport.bytes, "QV_Import and importStyles give different StyleLists");

    importDirect(utf8WithMark(data, size));

    const Outcome little = importDirect(utf16WithMark(data, size, false));
    const Outcome big = importThroughExport(utf16WithMark(data, size, true));
    check(little.code == big.code, "UTF-16 little- and big-endian give different codes");
    check(little.bytes == big.bytes, "UTF-16 little- and big-endian give different StyleLists");

    // The 8-bit text up to its NUL, its characters in UTF-16 (one unit a byte in a single-byte
    // code page); a text that begins like a mark, or with @charset "UTF-8";, is not read as
    // 8-bit text.
    const size_t length = std::find(data, data + size, 0) - data;
    if (length == 0 || (length >= 2 && (data[0] == 0xFF || data[0] == 0xFE) && (data[1] == 0xFE || data[1] == 0xFF)) ||
        (length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) ||
        cssfilter::declaresUtf8(std::string_view(reinterpret_cast<const char*>(data), length)))
        return 0;
    std::u16string units(length, u'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(data), static_cast<int>(length),
                                      reinterpret_cast<LPWSTR>(units.data()), static_cast<int>(length));
    if (n != static_cast<int>(length)) return 0;
    Bytes wide;
    for (char16_t u : u"\xFEFF" + units + u'\0') {
        wide.push_back(static_cast<uint8_t>(u & 0xFF));
        wide.push_back(static_cast<uint8_t>(u >> 8));
    }
    const Outcome asUnits = importDirect(wide);
    check(asUnits.code == viaExport.code, "the 8-bit text and its characters in UTF-16 give different codes");
    check(asUnits.bytes == viaExport.bytes, "the 8-bit text and its characters in UTF-16 give different StyleLists");
    return 0;
}
