// cssfilter roundtrip: a sheet through QV_Import, the records wrapped into a StyleBlock, and
// that block through QV_Export: the CSS the host would write back for the sheet it read.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/encoding.h"
#include "cli/filter_binding.h"
#include "cli/host_memory.h"
#include "cli/io.h"
#include "cli/roundtrip_check.h"
#include "cli/style_wrap.h"
#include "common/bytes.h"
#include "filter/errors.h"
#include "hostformat/style_records.h"

namespace cssfilter::cli {

namespace hf = cssfilter::hostformat;

namespace {

constexpr OptionSpec kOptions[] = {{"output", 'o', true}, {"skip-refused", 0, false}, {"check", 0, false}};

constexpr size_t kHostRecordSize = 442;  // passed along with every export; never read
constexpr const char* kListName = "the imported StyleList";

struct ExportResult {
    WORD code = 0;
    std::vector<uint8_t> text;
};

ExportResult exportRecords(const FilterEntryPoints& filter, const std::vector<ByteView>& records) {
    const std::vector<uint8_t> block = wrapRecords(records, kListName);
    const GlobalBlock styles(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, block.size()));
    if (!styles.get()) fileFailure("cannot allocate a block of " + std::to_string(block.size()) + " bytes");
    {
        const BlockLock lock(styles.get());
        if (!lock.data()) fileFailure("cannot lock the style block");
        std::memcpy(lock.data(), block.data(), block.size());
    }
    std::array<uint8_t, kHostRecordSize> hostRecord{};
    DWORD written = 0;
    GlobalBlock text;
    ExportResult result;
    result.code = filter.exportStyles(styles.get(), INVALID_HANDLE_VALUE, text.receive(), hostRecord.data(), &written);
    if (result.code != 0) return result;
    const BlockLock lock(text.get());
    if (!lock.data()) fileFailure("cannot lock the text block the filter returned");
    if (written >= lock.size()) {
        fileFailure("the filter reported " + std::to_string(written) + " bytes in a text block of " +
                    std::to_string(lock.size()));
    }
    result.text.assign(lock.data(), lock.data() + written);
    return result;
}

// The bytes of the StyleList block, as long as its header says.
std::vector<uint8_t> listBytes(HGLOBAL handle) {
    const BlockLock lock(handle);
    if (!lock.data()) fileFailure("cannot lock the StyleList block the filter returned");
    size_t size = lock.size();
    if (size >= hf::list::kHeaderSize) size = std::min<size_t>(size, ByteView(lock.data(), size).u32(hf::list::kBlockSize));
    return std::vector<uint8_t>(lock.data(), lock.data() + size);
}

std::string unitText(uint16_t unit) {
    if (unit >= 0x20 && unit != 0x7F && unit != '\'') {
        const std::array<uint8_t, 2> bytes{static_cast<uint8_t>(unit & 0xFF), static_cast<uint8_t>(unit >> 8)};
        return "'" + utf8FromUtf16(ByteView(bytes.data(), bytes.size()), 0, bytes.size()) + "'";
    }
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(unit));
    return code;
}

struct Refusal {
    size_t index;
    std::string name;       // UTF-8
    std::string character;  // as people read it
};

// The record alone under a one-character name: the export refuses it only for that character.
bool refusesUnit(const FilterEntryPoints& filter, ByteView record, uint16_t unit) {
    std::vector<uint8_t> probe(hf::rec::kFixedSize + 4, 0);
    record.copyTo(0, probe.data(), hf::rec::kFixedSize);
    const ByteSpan out(probe.data(), probe.size());
    out.putU32(hf::rec::kRecordSize, static_cast<uint32_t>(probe.size()));
    out.putU16(hf::rec::kNameSize, 4);
    out.putU16(hf::rec::kName, unit);
    const ByteView view(probe.data(), probe.size());
    return exportRecords(filter, {view}).code == kErrBadStyleName;
}

// The styles the export refuses, each tried on its own, with the first character it refuses.
std::vector<Refusal> refusedStyles(const FilterEntryPoints& filter, const std::vector<ByteView>& records) {
    std::vector<Refusal> refused;
    for (size_t i = 0; i < records.size(); ++i) {
        if (exportRecords(filter, {records[i]}).code != kErrBadStyleName) continue;
        const ByteView record = records[i];
        const uint16_t nameSize = record.u16(hf::rec::kNameSize);
        Refusal refusal{i, utf8FromUtf16(record, hf::rec::kName, nameSize), "a character"};
        std::vector<uint16_t> tried;
        for (size_t at = 0; at + 2 <= nameSize; at += 2) {
            const uint16_t unit = record.u16(hf::rec::kName + at);
            if (unit == 0) break;
            if (std::find(tried.begin(), tried.end(), unit) != tried.end()) continue;
            tried.push_back(unit);
            if (refusesUnit(filter, record, unit)) {
                refusal.character = unitText(unit);
                break;
            }
        }
        refused.push_back(std::move(refusal));
    }
    return refused;
}

}  // namespace

int runRoundtrip(const Arguments& args) {
    const ParsedArgs parsed = parseArguments("roundtrip", args, kOptions);
    const bool skipRefused = parsed.has("skip-refused");
    Output out(parsed.value("output"), parsed.file);
    const std::vector<uint8_t> text = hostText(readInput(parsed.file));
    const FilterEntryPoints filter = bindFilter();

    GlobalBlock styles;
    const WORD imported = filter.import(0, 0, reinterpret_cast<const char*>(text.data()), styles.receive(), 0, 0);
    if (imported != 0) callFailure("roundtrip: import", imported);
    const std::vector<uint8_t> list = listBytes(styles.get());
    const std::vector<ByteView> records = styleListRecords(ByteView(list.data(), list.size()), kListName);

    ExportResult exported = exportRecords(filter, records);
    if (exported.code == kErrBadStyleName) {
        const std::vector<Refusal> refused = refusedStyles(filter, records);
        for (const Refusal& refusal : refused) {
            const std::string line = std::string("cssfilter: roundtrip: ") +
                                     (skipRefused ? "leaving out" : "the export refuses") + " style \"" + refusal.name +
                                     "\" (record " + std::to_string(refusal.index + 1) + "): it holds " +
                                     refusal.character + ", which cannot stand in a CSS selector\n";
            std::fputs(line.c_str(), stderr);
        }
        if (!skipRefused || refused.empty()) {
            throw CliFailure{kErrBadStyleName,
                             "roundtrip: export failed: 11 (" + std::string(errorMeaning(kErrBadStyleName)) +
                                 "); --skip-refused leaves those styles out",
                             {}};
        }
        std::vector<ByteView> accepted;
        for (size_t i = 0; i < records.size(); ++i) {
            const bool isRefused = std::any_of(refused.begin(), refused.end(),
                                               [i](const Refusal& refusal) { return refusal.index == i; });
            if (!isRefused) accepted.push_back(records[i]);
        }
        exported = exportRecords(filter, accepted);
    }
    if (exported.code != 0) callFailure("roundtrip: export", exported.code);
    if (parsed.has("check")) {
        const Explanation explanation = explainSheet(text);
        const RoundtripCheck check = checkRoundtrip(filter, explanation, records, exported.text);
        out.write(renderRoundtripCheck(check, explanation, parsed.file.empty() || parsed.file == "-" ? "<stdin>" : parsed.file));
        out.commit();
        return check.lost.empty() ? kExitOk : kExitBadFile;
    }
    out.write(exported.text.data(), exported.text.size());
    out.commit();
    return kExitOk;
}

}  // namespace cssfilter::cli
