// The import on arbitrary bytes: as 8-bit text, after the UTF-8 mark, and read as UTF-16
// units after each byte-order mark. Every call gives a documented code and, on success, a
// well-formed StyleList; the exports and the importer run directly agree; the two UTF-16
// byte orders of the same units give the same block.
#include <cstddef>
#include <cstdint>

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
    return 0;
}
