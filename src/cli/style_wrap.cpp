#include "cli/style_wrap.h"

#include <algorithm>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "hostformat/block_readers.h"
#include "hostformat/style_records.h"

namespace cssfilter::cli {

namespace hf = cssfilter::hostformat;

namespace {

constexpr uint16_t kWrapVersion = hf::block::kMaxVersion;
// One first-table entry with no characters and no data: head word, one 16-bit word, L = 0.
constexpr size_t kFirstEntrySize = hf::block::kFirstEntryFixed + 4;
constexpr size_t kSectionStart = hf::block::kHeaderSize + kFirstEntrySize;
constexpr size_t kRecordsStart = kSectionStart + hf::block::kSectionHeader + hf::block::kSectionHeaderMinSize;

std::vector<uint8_t> blockOf(const std::vector<ByteView>& records) {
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

bool startsWithUtf16Mark(const std::vector<uint8_t>& text) {
    return text.size() >= 2 && ((text[0] == 0xFF && text[1] == 0xFE) || (text[0] == 0xFE && text[1] == 0xFF));
}

}  // namespace

std::vector<uint8_t> hostText(std::vector<uint8_t> text) {
    if (startsWithUtf16Mark(text)) {
        if (text.size() % 2 != 0) text.push_back(0);
        text.push_back(0);
        text.push_back(0);
    } else {
        text.push_back(0);
    }
    return text;
}

std::vector<ByteView> styleListRecords(ByteView file, const std::string& name) {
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

    return list.records;
}

std::vector<uint8_t> wrapRecords(const std::vector<ByteView>& records, const std::string& name) {
    const std::vector<uint8_t> block = blockOf(records);
    bool sound = false;
    try {
        sound = readsBack(block, records);
    } catch (const hf::BlockFormatError& error) {
        fileFailure("the wrapped StyleBlock does not read back: " + error.what);
    }
    if (!sound) fileFailure("the wrapped StyleBlock does not read back as the records of " + name);

    return block;
}

}  // namespace cssfilter::cli
