/*
 * Runs style records through the filter's export and finds out which of them it refuses because of
 * their names. exportRecords wraps the records in a global memory block, calls the filter and
 * copies the text back. refusedStyles builds on it: it exports the records one at a time and, on a
 * bad name, probes single characters to find the culprit. Its result refers to records by index,
 * which reportRefusals uses for messages and acceptedRecords for filtering; refusalFailure turns a
 * refusal into an exception.
 */
#include "cli/refused_styles.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "cli/cli.h"
#include "cli/encoding.h"
#include "cli/host_memory.h"
#include "channel/errors.h"
#include "hostformat/style_records.h"

namespace cssfilter::cli {

namespace hf = cssfilter::hostformat;

namespace {

constexpr size_t kHostRecordSize = 442;  // passed along with every export; never read
constexpr const char* kRecordsName = "the records to export";

std::string unitText(uint16_t unit) {
    // Control characters, DEL and the quote itself are shown by code, so a tab gives U+0009 while
    // a dot gives '.' in quotes.
    if (unit >= 0x20 && unit != 0x7F && unit != '\'') {
        const std::array<uint8_t, 2> bytes{static_cast<uint8_t>(unit & 0xFF), static_cast<uint8_t>(unit >> 8)};
        return "'" + utf8FromUtf16(ByteView(bytes.data(), bytes.size()), 0, bytes.size()) + "'";
    }
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(unit));
    return code;
}

// The record alone under a one-character name: the export refuses it only for that character.
bool refusesUnit(const FilterEntryPoints& filter, ByteView record, uint16_t unit, RecordForm form) {
    // The four extra bytes hold the unit and a zero unit after it, left from the fill. The record
    // and name sizes must be rewritten to match, since the copied ones describe the old name.
    std::vector<uint8_t> probe(hf::rec::kFixedSize + 4, 0);
    record.copyTo(0, probe.data(), hf::rec::kFixedSize);
    const ByteSpan out(probe.data(), probe.size());
    out.putU32(hf::rec::kRecordSize, static_cast<uint32_t>(probe.size()));
    out.putU16(hf::rec::kNameSize, 4);
    out.putU16(hf::rec::kName, unit);
    const ByteView view(probe.data(), probe.size());
    return exportRecords(filter, {view}, form).code == kErrBadStyleName;
}

}  // namespace

ExportResult exportRecords(const FilterEntryPoints& filter, const std::vector<ByteView>& records, RecordForm form) {
    const std::vector<uint8_t> block = wrapRecords(records, kRecordsName, form);
    const GlobalBlock styles(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, block.size()));
    if (!styles.get()) fileFailure("cannot allocate a block of " + std::to_string(block.size()) + " bytes");
    {
        // A movable block has an address only while locked. The inner scope ends the lock before
        // the filter receives the handle.
        const BlockLock lock(styles.get());
        if (!lock.data()) fileFailure("cannot lock the style block");
        std::memcpy(lock.data(), block.data(), block.size());
    }
    std::array<uint8_t, kHostRecordSize> hostRecord{};
    DWORD written = 0;
    GlobalBlock text;
    ExportResult result;
    result.code = filter.exportStyles(styles.get(), INVALID_HANDLE_VALUE, text.receive(), hostRecord.data(), &written);
    // On a failure the text stays empty, and neither the text block nor the written count is
    // looked at.
    if (result.code != 0) return result;
    const BlockLock lock(text.get());
    if (!lock.data()) fileFailure("cannot lock the text block the filter returned");
    // At least one byte must remain after the text: in a block of 64 bytes, 63 pass and 64 fail.
    if (written >= lock.size()) {
        fileFailure("the filter reported " + std::to_string(written) + " bytes in a text block of " +
                    std::to_string(lock.size()));
    }
    result.text.assign(lock.data(), lock.data() + written);
    return result;
}

std::vector<Refusal> refusedStyles(const FilterEntryPoints& filter, const std::vector<ByteView>& records,
                                   RecordForm form) {
    std::vector<Refusal> refused;
    for (size_t i = 0; i < records.size(); ++i) {
        // Exporting each record alone ties the error to that record. Other error codes are not
        // refusals and are passed over here.
        if (exportRecords(filter, {records[i]}, form).code != kErrBadStyleName) continue;
        const ByteView record = records[i];
        const uint16_t nameSize = record.u16(hf::rec::kNameSize);
        // The general wording stays if no single character is refused when probed by itself.
        Refusal refusal{i, utf8FromUtf16(record, hf::rec::kName, nameSize), "a character"};
        std::vector<uint16_t> tried;
        for (size_t at = 0; at + 2 <= nameSize; at += 2) {
            const uint16_t unit = record.u16(hf::rec::kName + at);
            if (unit == 0) break;
            // Each distinct unit costs a full export, so repeats are skipped: "aab" needs at most
            // two probes.
            if (std::find(tried.begin(), tried.end(), unit) != tried.end()) continue;
            tried.push_back(unit);
            if (refusesUnit(filter, record, unit, form)) {
                refusal.character = unitText(unit);
                break;
            }
        }
        refused.push_back(std::move(refusal));
    }
    return refused;
}

// The skipping flag changes only the wording; leaving the records out is up to acceptedRecords.
void reportRefusals(const std::string& subject, const std::vector<Refusal>& refused, bool skipping) {
    for (const Refusal& refusal : refused) {
        const std::string line = "cssfilter: " + subject + ": " + (skipping ? "leaving out" : "the export refuses") +
                                 " style \"" + refusal.name + "\" (record " + std::to_string(refusal.index + 1) +
                                 "): it holds " + refusal.character + ", which cannot stand in a CSS selector\n";
        std::fputs(line.c_str(), stderr);
    }
}

// Keeps the order of the records. The refusals must come from this same vector, because they are
// matched by index.
std::vector<ByteView> acceptedRecords(const std::vector<ByteView>& records, const std::vector<Refusal>& refused) {
    std::vector<ByteView> accepted;
    for (size_t i = 0; i < records.size(); ++i) {
        const bool isRefused =
            std::any_of(refused.begin(), refused.end(), [i](const Refusal& refusal) { return refusal.index == i; });
        if (!isRefused) accepted.push_back(records[i]);
    }
    return accepted;
}

// The step is joined directly to "failed", so it must bring its own trailing space, as in "export
// ", or be empty.
void refusalFailure(const std::string& subject, const std::string& step) {
    throw CliFailure{kErrBadStyleName,
                     subject + ": " + step + "failed with 11 (" + std::string(errorMeaning(kErrBadStyleName)) +
                         "); --skip-refused leaves those styles out",
                     {}};
}

}  // namespace cssfilter::cli
