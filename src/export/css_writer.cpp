#include <array>
#include <initializer_list>
#include <string>

#include "export/export_driver.h"
#include "export/export_internal.h"
#include "channel/channels.h"

namespace cssfilter {

namespace {

// Writes the parts as one piece, so the buffer is flushed before the piece and not inside it
// unless the piece alone is longer than the buffer.
void writePiece(CssExporter& exporter, std::initializer_list<std::string_view> parts) {
    size_t total = 0;
    for (std::string_view part : parts) total += part.size();

    std::array<char, 1024> small;
    std::string large;
    char* out = small.data();
    if (total > small.size()) {
        large.resize(total);
        out = large.data();
    }
    size_t at = 0;
    for (std::string_view part : parts) {
        part.copy(out + at, part.size());
        at += part.size();
    }
    exporter.appendText(std::string_view(out, total));
}

}  // namespace

namespace exporting {

void writeRules(CssExporter& exporter, const RuleText& rules) {
    const std::string_view text = rules.text();
    size_t at = 0;
    for (const uint32_t piece : rules.pieces()) {
        const size_t length = piece & ~RuleText::kRuleEnd;
        exporter.appendText(text.substr(at, length));
        at += length;
        if ((piece & RuleText::kRuleEnd) != 0 && exporter.fill > CssExporter::kFlushThreshold) exporter.flushOutput();
    }
}

}  // namespace exporting

void writeStylesheet(CssExporter& exporter) {
    for (const auto& rule : exporter.stylesheet.rules()) {
        if (rule->selectors().empty()) continue;
        writePiece(exporter, {rule->selectors().front()->text(), " {"});
        for (const auto& declaration : rule->declarations()) {
            const char* name = propertyNameOf(declaration->propertyId());
            if (name == nullptr) continue;
            const std::string_view value = declaration->value();
            if (declaration->propertyId() == prop::kFontFamily) {
                // A single quote inside the face name would end a single-quoted string early.
                const std::string_view quote = value.find('\'') != std::string::npos ? "\"" : "'";
                writePiece(exporter, {"\r\n\t", name, ": ", quote, value, quote, ";"});
            } else {
                writePiece(exporter, {"\r\n\t", name, ": ", value, ";"});
            }
        }
        writePiece(exporter, {"\r\n}\r\n"});
        if (exporter.fill > CssExporter::kFlushThreshold) exporter.flushOutput();
    }
}

}  // namespace cssfilter
