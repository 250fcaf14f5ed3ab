// cssfilter wrap: a StyleList's records, unchanged, in the smallest StyleBlock the export takes.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/io.h"
#include "common/bytes.h"
#include "hostformat/block_readers.h"
#include "hostformat/style_records.h"

namespace cssfilter::cli {

namespace hf = cssfilter::hostformat;

namespace {

constexpr OptionSpec kOptions[] = {{"output", 'o', true}};

constexpr uint16_t kWrapVersion = hf::block::kMaxVersion;
// One first-table entry with no characters and no data: head word, one 16-bit word, L = 0.
constexpr size_t kFirstEntrySize = hf::block::kFirstEntryFixed + 4;
constexpr size_t kSectionStart = hf::block::kHeaderSize + kFirstEntrySize;
constexpr size_t kRecordsStart = kSectionStart + hf::block::kSectionHeader + hf::block::kSectionHeaderMinSize;

std::vector<uint8_t> wrapRecords(const std::vector<ByteView>& records) {
    size_t recordBytes = 0;
    for (const ByteView& record : records) recordBytes += record.size();
    std::vector<uint8_t> block(kRecordsStart + recordBytes, 0);
    const ByteSpan out(block.data(), block.size());

    out.putU16(hf::block::kVersion, kWrapVersion);
    out.putU16(hf::block::kFirstTableCount, 1);
    out.putU32(hf::block::kFirstTableOffset, static_cast<uint32_t>(hf::block::kHeaderSize));
    out.putU16(hf::block::kSecondTableCount, 0);
    out.putU32(hf::block::kSecondTableOffset, 0);

    out.putU32(hf::block::kHeaderSize + hf::block::kFirstEntryHead, uint32_t{hf::block::kFirstEntryType} << 16);
    // The 16-bit word after the head and the length L that follows it stay 0.

    const size_t header = kSectionStart + hf::block::kSectionHeader;
    out.putU32(kSectionStart + hf::block::kSectionLength,
               static_cast<uint32_t>(hf::block::kSectionHeaderMinSize + recordBytes));
    out.putU16(header + hf::block::kSectionSize1, static_cast<uint16_t>(hf::block::kSectionHeaderMinSize));
    out.putU16(header + hf::block::kSectionSize2, 0);
    out.putU16(header + hf::block::kSectionSize3, 0);
    out.putU16(header + hf::block::kSectionRecordCount, static_cast<uint16_t>(records.size()));

    size_t at = kRecordsStart;
    for (const ByteView& record : records) {
        out.putBytes(at, record.data(), record.size());
        at += record.size();
    }
    return block;
}

// The block must read back as exactly the records it was made of.
bool readsBack(const std::vector<uint8_t>& block, const std::vector<ByteView>& records) {
    const hf::StyleSectionView section = hf::readStyleBlock(ByteView(block.data(), block.size()));
    if (records.empty()) return !section.holdsStyles || section.records.empty();
    if (!section.holdsStyles || section.records.size() != records.size()) return false;
    for (size_t i = 0; i < records.size(); ++i) {
        const ByteView& a = records[i];
        const ByteView& b = section.records[i];
        if (a.size() != b.size() || !std::equal(a.data(), a.data() + a.size(), b.data())) return false;
    }
    return true;
}

}  // namespace

int runWrap(const Arguments& args) {
    const ParsedArgs parsed = parseArguments("wrap", args, kOptions);
    const std::string outPath = parsed.value("output");
    if ((outPath.empty() || outPath == "-") && stdoutIsTerminal()) {
        usageFailure("wrap", "the StyleBlock is binary: give -o OUT or redirect standard output");
    }
    const std::vector<uint8_t> bytes = readInput(parsed.file);
    const std::string name = inputName(parsed.file);
    const ByteView file(bytes.data(), bytes.size());

    hf::StyleListView list;
    try {
        if (file.size() >= hf::list::kHeaderSize && file.u32(hf::list::kFirstRecordOffset) == hf::list::kHeaderSize &&
            file.u32(hf::list::kBlockSize) > file.size()) {
            fileFailure(name + " is a truncated StyleList: its header gives " +
                        std::to_string(file.u32(hf::list::kBlockSize)) + " bytes, the file holds " +
                        std::to_string(file.size()));
        }
        if (file.size() < hf::list::kHeaderSize || file.u32(hf::list::kBlockSize) != file.size() ||
            file.u32(hf::list::kFirstRecordOffset) != hf::list::kHeaderSize) {
            fileFailure(name + " is not a StyleList: its header does not give its own size and 12");
        }
        list = hf::readStyleList(file);
    } catch (const hf::BlockFormatError& error) {
        fileFailure(name + " is a malformed StyleList: " + error.what);
    } catch (const OutOfBlock&) {
        fileFailure(name + " is a malformed StyleList: it ends inside a record");
    }
    if (list.records.size() > UINT16_MAX) {
        fileFailure(name + " holds " + std::to_string(list.records.size()) +
                    " records; a StyleBlock counts at most 65535");
    }
    for (size_t i = 0; i < list.records.size(); ++i) {
        if (!hf::recordFrameIsSound(list.records[i])) {
            fileFailure(name + " is a malformed StyleList: record " + std::to_string(i + 1) +
                        " does not hold its fixed part and name");
        }
    }

    const std::vector<uint8_t> block = wrapRecords(list.records);
    bool sound = false;
    try {
        sound = readsBack(block, list.records);
    } catch (const hf::BlockFormatError& error) {
        fileFailure("the wrapped StyleBlock does not read back: " + error.what);
    }
    if (!sound) fileFailure("the wrapped StyleBlock does not read back as the records of " + name);

    Output out(outPath);
    out.write(block.data(), block.size());
    out.commit();
    return kExitOk;
}

}  // namespace cssfilter::cli
