#pragma once
// The export: the host's StyleBlock to CSS text, one rule per paragraph or character style.
namespace cssfilter {

class CssExporter;

// Walks the style section and writes each qualifying record's rule into the exporter's text
// buffer as soon as it is converted; every style name is checked before the first rule is
// written. Raises FilterError codes.
void exportStyles(CssExporter& exporter);

}  // namespace cssfilter
