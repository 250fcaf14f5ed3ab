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
#include "cli/record_dump.h"
#include "cli/refused_styles.h"
#include "cli/style_wrap.h"
#include "channel/errors.h"
#include "hostformat/block_readers.h"

namespace cssfilter::cli {

namespace hf = cssfilter::hostformat;

namespace {

constexpr OptionSpec kOptions[] = {{"output", 'o', true}, {"memory", 0, false}, {"skip-refused", 0, false}};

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

// What the bytes are not, when the export fails on them: a StyleList that was never wrapped,
// or what dump says of them.
std::string whatTheInputIsNot(const std::vector<uint8_t>& bytes, const std::string& file) {
    const ByteView view(bytes.data(), bytes.size());
    if (bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 && bytes[3] == 4) {
        return "the input is a ZIP archive (a .docx document, say), neither a StyleList nor a StyleBlock";
    }
    try {
        if (decodeContainer(view).isStyleList) {
            const std::string name = file.empty() || file == "-" ? std::string("it") : file;
            return "the input is a StyleList, the import's output, not a StyleBlock: wrap it first "
                   "(cssfilter wrap " + name + " -o BLOCK)";
        }
    } catch (const CliFailure& failure) {
        return "the input is " + failure.message;
    }
    return {};
}

// The records of a StyleBlock, or none when the bytes are no StyleBlock the readers take.
std::vector<ByteView> blockRecords(const std::vector<uint8_t>& bytes) {
    try {
        const hf::StyleSectionView section = hf::readStyleBlock(ByteView(bytes.data(), bytes.size()));
        return section.holdsStyles ? section.records : std::vector<ByteView>{};
    } catch (...) {
        return {};
    }
}

}  // namespace

int runExport(const Arguments& args) {
    const ParsedArgs parsed = parseArguments("export", args, kOptions);
    const bool memory = parsed.has("memory");
    const bool skipRefused = parsed.has("skip-refused");
    const std::string subject = commandSubject("export", parsed.file);
    Output out(parsed.value("output"), parsed.file);
    std::vector<uint8_t> bytes = readInput(parsed.file);
    const FilterEntryPoints filter = bindFilter();

    // With --skip-refused, refused styles are found through memory exports first, so that the
    // export proper runs once; without it, only after the export refuses.
    if (skipRefused) {
        const std::vector<ByteView> records = blockRecords(bytes);
        if (!records.empty() && exportRecords(filter, records, RecordForm::AsImported).code == kErrBadStyleName) {
            const std::vector<Refusal> refused = refusedStyles(filter, records, RecordForm::AsImported);
            reportRefusals(subject, refused, true);
            if (refused.empty()) refusalFailure(subject, "");
            // The other styles go out in a block of their own, as wrap makes it.
            bytes = wrapRecords(acceptedRecords(records, refused), "the accepted records", RecordForm::AsImported);
        }
    }

    const GlobalBlock styles(blockOf(bytes));
    std::array<uint8_t, kHostRecordSize> hostRecord{};
    DWORD written = 0;
    WORD result = 0;
    if (memory) {
        GlobalBlock text;
        result = filter.exportStyles(styles.get(), INVALID_HANDLE_VALUE, text.receive(), hostRecord.data(), &written);
        if (result == 0) {
            const BlockLock lock(text.get());
            if (!lock.data()) fileFailure("cannot lock the text block the filter returned");
            if (written >= lock.size()) {
                fileFailure("the filter reported " + std::to_string(written) + " bytes in a text block of " +
                            std::to_string(lock.size()));
            }
            out.write(lock.data(), written);
        }
    } else {
        result = filter.exportStyles(styles.get(), out.hostFileHandle(), nullptr, hostRecord.data(), &written);
        out.releaseHostFileHandle();
    }
    if (result == kErrBadStyleName) {
        reportRefusals(subject, refusedStyles(filter, blockRecords(bytes), RecordForm::AsImported), false);
        refusalFailure(subject, "");
    }
    if (result != 0) callFailure(subject, result, "", whatTheInputIsNot(bytes, parsed.file));
    out.commit();
    return kExitOk;
}

}  // namespace cssfilter::cli
