// cssfilter export: a StyleBlock through QV_Export, written through a file handle or
// returned in a memory block.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/filter_binding.h"
#include "cli/host_memory.h"
#include "cli/io.h"

namespace cssfilter::cli {

namespace {

constexpr OptionSpec kOptions[] = {{"output", 'o', true}, {"memory", 0, false}};

// The host passes a record of its own along with every export; the filter does not read it.
constexpr size_t kHostRecordSize = 442;

// The file's bytes in a movable block, as the host holds its styles.
HGLOBAL blockOf(const std::vector<uint8_t>& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, std::max<size_t>(bytes.size(), 1));
    if (!block) fileFailure("cannot allocate a block of " + std::to_string(bytes.size()) + " bytes");
    const BlockLock lock(block);
    if (!lock.data()) {
        GlobalFree(block);
        fileFailure("cannot lock the style block");
    }
    if (!bytes.empty()) std::memcpy(lock.data(), bytes.data(), bytes.size());
    return block;
}

}  // namespace

int runExport(const Arguments& args) {
    const ParsedArgs parsed = parseArguments("export", args, kOptions);
    const bool memory = parsed.has("memory");
    Output out(parsed.value("output"), parsed.file);
    const std::vector<uint8_t> bytes = readInput(parsed.file);
    const FilterEntryPoints filter = bindFilter();

    const GlobalBlock styles(blockOf(bytes));
    std::array<uint8_t, kHostRecordSize> hostRecord{};
    DWORD written = 0;

    if (memory) {
        GlobalBlock text;
        const WORD result = filter.exportStyles(styles.get(), INVALID_HANDLE_VALUE, text.receive(), hostRecord.data(),
                                                &written);
        if (result != 0) callFailure("export", result);
        const BlockLock lock(text.get());
        if (!lock.data()) fileFailure("cannot lock the text block the filter returned");
        if (written >= lock.size()) {
            fileFailure("the filter reported " + std::to_string(written) + " bytes in a text block of " +
                        std::to_string(lock.size()));
        }
        out.write(lock.data(), written);
    } else {
        const WORD result = filter.exportStyles(styles.get(), out.hostFileHandle(), nullptr, hostRecord.data(), &written);
        out.releaseHostFileHandle();
        if (result != 0) callFailure("export", result);
    }
    out.commit();
    return kExitOk;
}

}  // namespace cssfilter::cli
