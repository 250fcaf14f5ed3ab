#pragma once
// Synthetic inputs shared by the generator and the micro-benchmarks: CSS sheets of n
// distinct selector names, and host StyleBlocks of n styles. Deterministic: the same n
// gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hostformat/style_records.h"
#include "support/style_block_builder.h"

namespace cssfilter::bench {

// The style section counts its records in 16 bits.
inline constexpr size_t kMaxStyles = 65535;

// One rule of the synthetic sheet: a selector name no other rule has, and declarations of
// the kinds real sheets use most (shorthands, colours, fonts, keywords), some of which the
// filter drops. Now and then a comment or an at-rule in between, as in real sheets.
inline void appendSyntheticRule(std::string& css, size_t i) {
    static const char* const kFaces[] = {"\"Helvetica Neue\", Arial, sans-serif", "Georgia, serif",
                                         "'Segoe UI', Roboto, sans-serif", "monospace"};
    static const char* const kAligns[] = {"left", "right", "center", "justify"};
    static const char* const kDisplays[] = {"block", "inline", "list-item", "table-cell", "inline-block"};
    const std::string n = std::to_string(i);
    switch (i % 4) {
        case 0: css += ".c" + n; break;
        case 1: css += "p.t" + n; break;
        case 2: css += "#id" + n; break;
        default: css += "div.x" + n + " > span"; break;
    }
    char color[8];
    std::snprintf(color, sizeof color, "%06zx", (i * 2654435761u) & 0xFFFFFFu);
    css += " {\n  margin: " + std::to_string(i % 50) + "pt 2pt;\n  padding: 4px 8px 2px;\n  color: #" + color +
           ";\n  font-family: " + kFaces[i % 4] + ";\n  font-size: " + std::to_string(9 + i % 9) +
           "pt;\n  font-weight: " + (i % 3 == 0 ? "bold" : "400") + ";\n  text-align: " + kAligns[i % 4] +
           ";\n  border: 1px solid #ccc;\n  line-height: 1.5;\n  display: " + kDisplays[i % 5] +
           ";\n  -webkit-transition: opacity .15s linear;\n}\n";
    if (i % 50 == 49) css += "/* section " + n + " */\n";
    if (i % 100 == 99) css += "@media (min-width: 768px) { .m" + n + " { width: 50%; } }\n";
}

inline std::string syntheticSheet(size_t rules) {
    std::string css;
    css.reserve(rules * 330);
    for (size_t i = 0; i < rules; ++i) appendSyntheticRule(css, i);
    return css;
}

// Paragraph styles with three of four, character styles otherwise; fonts, colours, indents,
// spacing, borders and lists vary, and every third style is based on the one before it, so
// the reduction has work to do.
inline test::RecordBuilder syntheticStyle(size_t i) {
    namespace rec = hostformat::rec;
    static const char* const kFaces[] = {"Times New Roman", "Arial", "Courier New", "Georgia", "Verdana"};
    static const uint16_t kAligns[] = {rec::kAlignLeft, rec::kAlignRight, rec::kAlignCenter, rec::kAlignJustify};
    static const uint16_t kLists[] = {rec::kListNone, rec::kListNone, rec::kListBullet, rec::kListDecimal,
                                      rec::kListLowerRoman};
    const bool paragraph = i % 4 != 3;
    test::RecordBuilder style("Style " + std::to_string(i + 1),
                                     paragraph ? rec::kStyleParagraph : rec::kStyleCharacter);
    const auto step = static_cast<int16_t>(i % 40);
    style.fontName(kFaces[i % 5])
        .fontSize(static_cast<int16_t>(-(180 + 20 * (i % 20))))
        .fontWeight(i % 3 == 0 ? 700 : 400)
        .italic(i % 5 == 0 ? 1 : 0)
        .underline(i % 7 == 0 ? 1 : 0)
        .textColor(static_cast<uint32_t>((i * 2654435761u) & 0xFFFFFFu))
        .charFlags(rec::kCharFontName | rec::kCharFontSize | rec::kCharFontWeight | rec::kCharItalic |
                   rec::kCharUnderline | rec::kCharTextColor | (i % 2 == 0 ? rec::kCharBackColor : 0u));
    if (i % 2 == 0) style.backColor(static_cast<uint32_t>((i * 40503u) & 0xFFFFFFu));
    if (paragraph) {
        style.paraFlags(static_cast<uint16_t>(kAligns[i % 4] | (i % 6 == 0 ? rec::kKeepWithNext : 0) |
                                              (i % 9 == 0 ? rec::kWidow2 : 0)))
            .leftIndent(static_cast<int16_t>(step * 36))
            .rightIndent(static_cast<int16_t>(step * 12))
            .firstLineIndent(static_cast<int16_t>(i % 3 == 0 ? 283 : -180))
            .spaceBefore(static_cast<int16_t>(120 + step))
            .spaceAfter(static_cast<int16_t>(60 + 5 * step))
            .lineSpacing(static_cast<uint16_t>(i % 2 == 0 ? rec::kLineSpacingExact | 280u : 115u))
            .listType(kLists[i % 5]);
        if (i % 3 == 1) {
            style.borderFlags(rec::kBorderLeft | rec::kBorderTop | rec::kBorderRight | rec::kBorderBottom |
                              rec::kBorderSingle)
                .borderWidth(15)
                .borderDistance(60);
        }
    }
    if (i % 3 == 2) style.basedOn(static_cast<int16_t>(i));  // 1-based: the style just before
    style.items(36);
    return style;
}

inline std::vector<uint8_t> syntheticStyleBlock(size_t styles) {
    test::StyleBlockBuilder block;
    block.version(hostformat::block::kMaxVersion);
    for (size_t i = 0; i < styles; ++i) block.add(syntheticStyle(i));
    return block.bytes();
}

}  // namespace cssfilter::bench
