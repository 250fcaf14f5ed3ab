/*
 * Prepares bytes for the filter and checks them on the way. hostText ends a CSS text as the import
 * expects it, styleListRecords takes a StyleList apart after testing its header, record count and
 * record frames, and wrapRecords builds a StyleBlock from such records and reads it back before
 * handing it out. Records travel as views, so the bytes under them must stay alive until the block
 * is built.
 */
#include "cli/style_wrap.h"

#include <algorithm>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/host_defaults.h"
#include "hostformat/block_readers.h"
#include "hostformat/block_writer.h"
#include "hostformat/style_records.h"

namespace cssfilter::cli {

namespace hf = cssfilter::hostformat;

namespace {

// The block must read back as exactly the records it was made of.
bool readsBack(const std::vector<uint8_t>& block, const std::vector<ByteView>& records) {
    const hf::StyleSectionView section = hf::readStyleBlock(ByteView(block.data(), block.size()));
    // With no records to hold, a block without a style section is as good as one with an empty
    // section.
    if (records.empty()) return !section.holdsStyles || section.records.empty();
    if (!section.holdsStyles || section.records.size() != records.size()) return false;
    for (size_t i = 0; i < records.size(); ++i) {
        const ByteView& a = records[i];
        const ByteView& b = section.records[i];
        // The sizes are compared first, so that std::equal does not run past the end of `b`.
        if (a.size() != b.size() || !std::equal(a.data(), a.data() + a.size(), b.data())) return false;
    }
    return true;
}

bool startsWithUtf16Mark(const std::vector<uint8_t>& text) {
    return text.size() >= 2 && ((text[0] == 0xFF && text[1] == 0xFE) || (text[0] == 0xFE && text[1] == 0xFF));
}

}  // namespace

std::vector<uint8_t> hostText(std::vector<uint8_t> text) {
    text.reserve(text.size() + 3);  // exactly: growing would double a large sheet's buffer
    if (startsWithUtf16Mark(text)) {
        // A half unit at the end is filled up first, so that the zero unit lies on a unit
        // boundary: FF FE 41 becomes FF FE 41 00 00 00. These three added bytes are the most that
        // the reserve above has to cover.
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
        // Tested ahead of the general header check, which would also refuse such a file but could
        // not say that its end is cut off.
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
    // The block's record count is a 16-bit field, so a larger number would not fit.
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

    // The views point into the caller's file bytes, which must outlive them.
    return list.records;
}

std::vector<uint8_t> wrapRecords(const std::vector<ByteView>& records, const std::string& name, RecordForm form) {
    std::vector<std::vector<uint8_t>> held;
    std::vector<ByteView> asHeld = records;
    if (form == RecordForm::AsTheHostHoldsThem) {
        held.reserve(records.size());
        asHeld.clear();
        for (const ByteView& record : records) {
            held.push_back(withHostDefaults(record));
            // `asHeld` views the filled copies, so `held` has to live until the block is built and
            // checked.
            asHeld.emplace_back(held.back().data(), held.back().size());
        }
    }
    const std::vector<uint8_t> block = hf::minimalStyleBlock(asHeld);
    bool sound = false;
    try {
        // Compared with the form that was written, not with `records`, which differ from it
        // wherever a default was filled in.
        sound = readsBack(block, asHeld);
    } catch (const hf::BlockFormatError& error) {
        fileFailure("the wrapped StyleBlock does not read back: " + error.what);
    }
    if (!sound) fileFailure("the wrapped StyleBlock does not read back as the records of " + name);

    return block;
}

}  // namespace cssfilter::cli
