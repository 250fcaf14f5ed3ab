/*
 * Builds CSS text from its arguments and loop counters alone, so equal arguments give an identical
 * sheet and a failing test can be repeated. One generator varies the declarations from rule to
 * rule, while the other two grow a single dimension: the names in one selector list, or the number
 * of small rules. The functions share no state.
 */
#include "sheet_generator.h"

#include <sstream>

namespace cssfilter::reliability {

std::string generatedSheet(int rules, int salt) {
    static const char* const kFonts[] = {"Georgia, serif", "\"Times New Roman\"", "Arial, Helvetica", "'Courier New', monospace"};
    static const char* const kDisplays[] = {"block", "inline", "list-item", "table", "table-row", "table-cell", "none"};
    static const char* const kLists[] = {"disc", "circle", "square", "decimal", "lower-roman", "upper-alpha", "none"};
    static const char* const kAligns[] = {"left", "right", "center", "justify"};
    std::ostringstream css;
    for (int i = 0; i < rules; ++i) {
        // Values follow k while names carry i, so a salt shifts the values without repeating a
        // name. k must not be negative, because its remainders index the arrays.
        const int k = i + salt;
        css << "/* rule " << i << " */\n";
        css << "h" << (k % 6 + 1) << ".s" << salt << "-" << i << ", Style " << salt << " " << i << " {\n";
        css << "  font-family: " << kFonts[k % 4] << ";\n";
        css << "  font-size: " << (8 + k % 17) << (k % 3 ? "pt" : "px") << ";\n";
        css << "  font-weight: " << (k % 2 ? "bold" : "normal") << "; font-style: " << (k % 5 ? "normal" : "italic") << ";\n";
        // std::hex sticks to the stream, so without std::dec the later numbers would print in
        // hexadecimal.
        css << "  color: #" << std::hex << ((k * 0x10305) & 0xFFFFFF) << std::dec << ";\n";
        css << "  background-color: rgb(" << k % 256 << ", " << (k * 7) % 256 << ", " << (k * 13) % 256 << ");\n";
        css << "  display: " << kDisplays[k % 7] << "; list-style-type: " << kLists[k % 7] << ";\n";
        // The indent runs from -1em to 2em, so negative lengths occur too.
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

std::string selectorListSheet(size_t count) {
    std::string css;
    // Ten bytes a name cover the comma, the s and eight digits.
    css.reserve(count * 10 + 32);
    for (size_t i = 0; i < count; ++i) {
        if (i) css += ',';
        css += 's' + std::to_string(i);
    }
    return css + " { color: red }\n";
}

std::string distinctRulesSheet(size_t count) {
    std::string css;
    css.reserve(count * 64);
    // Adding 100000 keeps six digits in each colour: i = 250 gives margin 50pt and #100250.
    for (size_t i = 0; i < count; ++i)
        css += "r" + std::to_string(i) + " { margin-left: " + std::to_string(i % 100) + "pt; font-weight: bold; color: #" +
               std::to_string(100000 + i % 900000) + " }\n";
    return css;
}

}  // namespace cssfilter::reliability
