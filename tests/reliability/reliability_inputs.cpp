#include "reliability_inputs.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "common/bytes.h"
#include "filter/exports.h"
#include "support/fuzz_support.h"

namespace cssfilter::reliability {

std::string sourceFile(const std::string& relative) {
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
        const auto unit = static_cast<uint8_t>(c);
        bytes.push_back(bigEndian ? 0 : unit);
        bytes.push_back(bigEndian ? unit : 0);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

std::string exampleSheet() { return sourceFile("examples/example.css"); }

std::string generatedSheet(int rules, int salt) {
    static const char* const kFonts[] = {"Georgia, serif", "\"Times New Roman\"", "Arial, Helvetica", "'Courier New', monospace"};
    static const char* const kDisplays[] = {"block", "inline", "list-item", "table", "table-row", "table-cell", "none"};
    static const char* const kLists[] = {"disc", "circle", "square", "decimal", "lower-roman", "upper-alpha", "none"};
    static const char* const kAligns[] = {"left", "right", "center", "justify"};
    std::ostringstream css;
    for (int i = 0; i < rules; ++i) {
        const int k = i + salt;
        css << "/* rule " << i << " */\n";
        css << "h" << (k % 6 + 1) << ".s" << salt << "-" << i << ", Style " << salt << " " << i << " {\n";
        css << "  font-family: " << kFonts[k % 4] << ";\n";
        css << "  font-size: " << (8 + k % 17) << (k % 3 ? "pt" : "px") << ";\n";
        css << "  font-weight: " << (k % 2 ? "bold" : "normal") << "; font-style: " << (k % 5 ? "normal" : "italic") << ";\n";
        css << "  color: #" << std::hex << ((k * 0x10305) & 0xFFFFFF) << std::dec << ";\n";
        css << "  background-color: rgb(" << k % 256 << ", " << (k * 7) % 256 << ", " << (k * 13) % 256 << ");\n";
        css << "  display: " << kDisplays[k % 7] << "; list-style-type: " << kLists[k % 7] << ";\n";
        css << "  text-align: " << kAligns[k % 4] << "; text-indent: " << (k % 4 - 1) << "em;\n";
        css << "  margin: " << k % 20 << "pt " << k % 3 << "em " << k % 7 << "px " << k % 11 << "%;\n";
        css << "  padding: " << k % 5 << "pt; border: " << 1 + k % 3 << "px " << (k % 2 ? "solid" : "double") << " #808080;\n";
        css << "  line-height: " << 100 + k % 50 << "%; page-break-after: " << (k % 2 ? "avoid" : "always") << ";\n";
        css << "  width: " << 10 + k % 90 << "%; height: " << k % 30 << "em; z-index: " << k - 50 << ";\n";
        css << "  white-space: " << (k % 3 ? "normal" : "pre") << "; float: " << (k % 2 ? "left" : "right") << ";\n";
        css << "  text-decoration: " << (k % 4 ? "underline" : "line-through") << "; opacity: 0." << k % 10 << ";\n";
        css << "}\n";
    }
    return css.str();
}

Bytes importedList(const std::string& css) {
    const Bytes text = hostText(css);
    HGLOBAL styles = nullptr;
    if (QV_Import(0, 0, reinterpret_cast<const char*>(text.data()), &styles, 0, 0) != 0) return {};
    const Bytes list = fuzz::blockBytes(styles);
    GlobalFree(styles);
    return list;
}

Bytes wrappedBlock(const Bytes& styleList) {
    return fuzz::wrapInStyleBlock(fuzz::styleListRecords(ByteView(styleList.data(), styleList.size())));
}

}  // namespace cssfilter::reliability
