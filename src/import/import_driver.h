#pragma once
// The import: CSS text to the host's StyleList, one record per selector name.
namespace cssfilter {
class CssImporter;
}

namespace cssfilter::importing {

class ImportObserver;

// Raises FilterError codes; the call frame turns them into the result. Only tools pass an
// observer; the filter's exports leave it null.
void importStyles(CssImporter& importer, ImportObserver* observer = nullptr);

}  // namespace cssfilter::importing
