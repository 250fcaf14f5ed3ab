// cssfilter roundtrip: a sheet through QV_Import, the records wrapped into a StyleBlock, and
// that block through QV_Export: the CSS the host would write back for the sheet it read.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/encoding.h"
#include "cli/filter_binding.h"
#include "cli/host_memory.h"
#include "cli/io.h"
#include "cli/refused_styles.h"
#include "cli/roundtrip_check.h"
#include "cli/style_wrap.h"
#include "cli/utf16_hint.h"
#include "common/bytes.h"
#include "channel/errors.h"
#include "hostformat/style_records.h"

namespace cssfilter::cli {

namespace hf = cssfilter::hostformat;

namespace {

constexpr OptionSpec kOptions[] = {{"output", 'o', true}, {"skip-refused", 0, false}, {"check", 0, false}};

constexpr const char* kListName = "the imported StyleList";

// The bytes of the StyleList block, as long as its header says.
std::vector<uint8_t> listBytes(HGLOBAL handle) {
    // Copies the bytes out, so the result stays valid once the lock is released on return.
    const BlockLock lock(handle);
    if (!lock.data()) fileFailure("cannot lock the StyleList block the filter returned");
    size_t size = lock.size();
    // The smaller size wins: a 4096-byte block whose header says 3000 gives 3000 bytes, one whose
    // header says 5000 gives 4096. A block shorter than a header is taken whole, since it has no
    // size field to trust.
    if (size >= hf::list::kHeaderSize) size = std::min<size_t>(size, ByteView(lock.data(), size).u32(hf::list::kBlockSize));
    return std::vector<uint8_t>(lock.data(), lock.data() + size);
}

}  // namespace

int runRoundtrip(const Arguments& args) {
    const ParsedArgs parsed = parseArguments("roundtrip", args, kOptions);
    const bool skipRefused = parsed.has("skip-refused");
    const std::string subject = commandSubject("roundtrip", parsed.file);
    Output out(parsed.value("output"), parsed.file);
    std::vector<uint8_t> raw = readInput(parsed.file);
    // The check looks at the raw bytes, so it must come before hostText, which takes them over by
    // move.
    refuseUnmarkedUtf16(subject, raw);
    const std::vector<uint8_t> text = hostText(std::move(raw));
    const FilterEntryPoints filter = bindFilter();

    GlobalBlock styles;
    const WORD imported = filter.import(0, 0, reinterpret_cast<const char*>(text.data()), styles.receive(), 0, 0);
    if (imported != 0) callFailure(subject, imported, "the import ");
    // `records` are views into `list`, which must therefore live until the last export and the
    // check are done.
    const std::vector<uint8_t> list = listBytes(styles.get());
    const std::vector<ByteView> records = styleListRecords(ByteView(list.data(), list.size()), kListName);

    constexpr RecordForm kForm = RecordForm::AsTheHostHoldsThem;
    ExportResult exported = exportRecords(filter, records, kForm);
    // Only a refused style name leads to a second try; another error code goes straight to the
    // failure below.
    if (exported.code == kErrBadStyleName) {
        const std::vector<Refusal> refused = refusedStyles(filter, records, kForm);
        reportRefusals(subject, refused, skipRefused);
        // A retry makes sense only with the option given and at least one culprit found: with
        // none, the same records would be sent again.
        if (!skipRefused || refused.empty()) refusalFailure(subject, "the export ");
        exported = exportRecords(filter, acceptedRecords(records, refused), kForm);
    }
    // Judges whichever export ran last, the first or the retry.
    if (exported.code != 0) callFailure(subject, exported.code, "the export ");
    if (parsed.has("check")) {
        const Explanation explanation = explainSheet(text);
        // The check gets the full `records`, including those skipped for the retry, beside the CSS
        // exported without them.
        const RoundtripCheck check = checkRoundtrip(filter, explanation, records, exported.text);
        out.write(renderRoundtripCheck(check, explanation, parsed.file.empty() || parsed.file == "-" ? "<stdin>" : parsed.file));
        out.commit();
        // The report is committed first, so it is there to read even when lost items turn the exit
        // code into a failure.
        return check.lost.empty() ? kExitOk : kExitBadFile;
    }
    out.write(exported.text.data(), exported.text.size());
    out.commit();
    return kExitOk;
}

}  // namespace cssfilter::cli
