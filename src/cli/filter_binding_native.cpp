/*
 * Binds the entry points by taking the linked functions' addresses, so nothing here can fail at
 * run time.
 */
#include "cli/filter_binding.h"

#include "filter/exports.h"

namespace cssfilter::cli {

FilterEntryPoints bindFilter() {
    FilterEntryPoints entry;
    entry.getFilterInfo = &GetFilterInfo;
    entry.import = &QV_Import;
    entry.exportStyles = &QV_Export;
    return entry;
}

}  // namespace cssfilter::cli
