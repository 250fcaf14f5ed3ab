/*
 * Prepares input for the reliability tests at each stage: text read from the source tree, text
 * encoded for the host, the StyleList imported from it, and the StyleBlock wrapped around that
 * list's records.
 */
#include "reliability_inputs.h"

#include <fstream>
#include <iterator>

#include "common/bytes.h"
#include "filter/exports.h"
#include "support/fuzz_support.h"

namespace cssfilter::reliability {

std::string sourceFile(const std::string& relative) {
    // A file that cannot be opened yields an empty string, not an error.
    std::ifstream in(std::string(CSSFILTER_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes hostText(const std::string& text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

Bytes utf16Text(const std::string& latin1, bool bigEndian) {
    Bytes bytes = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
    for (const char c : latin1) {
        // Latin-1 codes equal their UTF-16 units, so 0xE9 becomes E9 00, or 00 E9 when big-endian.
        const auto unit = static_cast<uint8_t>(c);
        bytes.push_back(bigEndian ? 0 : unit);
        bytes.push_back(bigEndian ? unit : 0);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

std::string exampleSheet() { return sourceFile("examples/example.css"); }

Bytes importedList(const std::string& css) {
    const Bytes text = hostText(css);
    HGLOBAL styles = nullptr;
    if (QV_Import(0, 0, reinterpret_cast<const char*>(text.data()), &styles, 0, 0) != 0) return {};
    // The bytes are copied out first, since the handle is gone after GlobalFree.
    const Bytes list = fuzz::blockBytes(styles);
    GlobalFree(styles);
    return list;
}

Bytes wrappedBlock(const Bytes& styleList) {
    return fuzz::wrapInStyleBlock(fuzz::styleListRecords(ByteView(styleList.data(), styleList.size())));
}

}  // namespace cssfilter::reliability
