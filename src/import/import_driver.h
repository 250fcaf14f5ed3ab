#pragma once
// The import: CSS text to the host's StyleList, one record per selector name.
namespace cssfilter {

class CssImporter;

// Raises FilterError codes; the call frame turns them into the result.
void importStyles(CssImporter& importer);

}  // namespace cssfilter
