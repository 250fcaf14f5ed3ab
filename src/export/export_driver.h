#pragma once
// The export: the host's StyleBlock to CSS text, one rule per paragraph or character style.
namespace cssfilter {

class CssExporter;

// Walks the style section, converts every qualifying record, then writes the sheet
// into the exporter's text buffer. Raises FilterError codes.
void exportStyles(CssExporter& exporter);
void writeStylesheet(CssExporter& exporter);

}  // namespace cssfilter
