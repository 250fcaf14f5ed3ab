/*
 * Runs a CSS import through QV_Import and turns the block it stores into plain structures that
 * tests can compare. importedRecord joins the steps: importCss fetches the bytes, decodeStyleList
 * splits them into records, decodeRecord reads each name and its items, and find picks a record by
 * name. The results are copies, so they outlive the global block, which is freed once its bytes
 * are taken.
 */
#include "style_list_decoding.h"

#include <gtest/gtest.h>

#include <cstring>

#include "filter/exports.h"
#include "hostformat/block_readers.h"
#include "hostformat/style_records.h"

namespace cssfilter::test {

namespace rec = hostformat::rec;
namespace item = hostformat::item;

// Only the low byte of each unit is kept, so U+0141 would come out as 'A' (0x41).
std::string DecodedRecord::narrowName() const {
    std::string out;
    for (char16_t unit : name) out.push_back(static_cast<char>(static_cast<unsigned char>(unit)));
    return out;
}

// The pointer leads into records, so it is valid only while this list lives and its records are
// not changed.
const DecodedRecord* DecodedList::find(std::string_view wanted) const {
    for (const DecodedRecord& record : records)
        if (record.narrowName() == wanted) return &record;
    return nullptr;
}

namespace {

DecodedRecord decodeRecord(ByteView view) {
    DecodedRecord record;
    record.bytes.assign(view.data(), view.data() + view.size());
    const uint16_t nameSize = view.u16(rec::kNameSize);
    if (nameSize < 2 || nameSize % 2 != 0) {
        ADD_FAILURE() << "nameSize " << nameSize << " is no UTF-16 name with its NUL";
        return record;
    }
    // The loop stops before the last unit, which must be the NUL: a nameSize of 4 gives one
    // character, read at offset 0.
    for (size_t off = 0; off + 2 < nameSize; off += 2) record.name.push_back(static_cast<char16_t>(view.u16(rec::kName + off)));
    if (view.u16(rec::kName + nameSize - 2) != 0) ADD_FAILURE() << "the name does not end with a NUL unit";

    size_t pos = rec::kName + nameSize;
    while (pos < view.size()) {
        if (!view.contains(pos, item::kHeadSize)) {
            ADD_FAILURE() << "an item head at " << pos << " reaches past the record";
            return record;
        }
        DecodedItem decoded;
        decoded.itemSize = view.u32(pos + item::kItemSize);
        decoded.itemType = view.u32(pos + item::kItemType);
        decoded.itemValue = view.u32(pos + item::kItemValue);
        decoded.payloadType = view.u32(pos + item::kPayloadType);
        // A size below the head's would make the payload length wrap around, and a size of 0 would
        // keep the walk at the same place for ever.
        if (decoded.itemSize < item::kHeadSize || !view.contains(pos, decoded.itemSize)) {
            ADD_FAILURE() << "an item of size " << decoded.itemSize << " at " << pos << " does not fit the record";
            return record;
        }
        const ByteView payload = view.sub(pos + item::kHeadSize, decoded.itemSize - item::kHeadSize);
        decoded.payload.assign(payload.data(), payload.data() + payload.size());
        record.items.push_back(std::move(decoded));
        // The size is read from the stored item because decoded has been moved from.
        pos += record.items.back().itemSize;
    }
    return record;
}

}  // namespace

DecodedList decodeStyleList(const Bytes& block) {
    DecodedList list;
    try {
        const hostformat::StyleListView view = hostformat::readStyleList(ByteView(block.data(), block.size()));
        list.blockSize = view.blockSize;
        list.firstRecordOffset = view.firstRecordOffset;
        list.recordCount = view.recordCount;
        // Records must lie end to end and fill the block: with a first offset of 12 and sizes 300
        // and 320, the block must be 632 bytes long.
        size_t end = view.firstRecordOffset;
        for (const ByteView& record : view.records) {
            list.records.push_back(decodeRecord(record));
            end += record.size();
        }
        if (end != block.size()) ADD_FAILURE() << "the records end at " << end << ", the block at " << block.size();
    } catch (const hostformat::BlockFormatError& error) {
        ADD_FAILURE() << "the StyleList is malformed: " << error.what;
    } catch (const OutOfBlock& error) {
        ADD_FAILURE() << "a field at " << error.offset << " reaches past the block";
    }
    return list;
}

// The code and the handle must agree: a failure leaves the handle null, a success stores a block
// that this function then owns and frees.
ImportOutcome importHostText(const void* text) {
    ImportOutcome outcome;
    HGLOBAL styles = nullptr;
    outcome.code = QV_Import(0, 0, static_cast<const char*>(text), &styles, 0, 0);
    if (outcome.code != 0) {
        if (styles != nullptr) ADD_FAILURE() << "a failed import stored a block";
        return outcome;
    }
    if (styles == nullptr) {
        ADD_FAILURE() << "a successful import stored no block";
        return outcome;
    }
    // The size comes from the handle and not from the header, so decodeStyleList can hold the
    // records' end against the real allocation.
    const size_t size = GlobalSize(styles);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(styles));
    outcome.block.assign(bytes, bytes + size);
    GlobalUnlock(styles);
    GlobalFree(styles);
    return outcome;
}

ImportOutcome importCss(std::string_view css) {
    // A string_view need not end with a NUL, so the text is copied into a string that has one.
    const std::string text(css);
    return importHostText(text.c_str());
}

// "p" becomes FE FF 00 70 00 00 in big-endian order and FF FE 70 00 00 00 in little-endian order.
Bytes utf16WithMark(std::string_view latin1, bool bigEndian) {
    Bytes out;
    auto unit = [&](uint16_t u) {
        const auto high = static_cast<uint8_t>(u >> 8), low = static_cast<uint8_t>(u & 0xFF);
        out.push_back(bigEndian ? high : low);
        out.push_back(bigEndian ? low : high);
    };
    unit(0xFEFF);
    // Without the cast a Latin-1 byte such as 0xE9 could be sign-extended to 0xFFE9.
    for (char c : latin1) unit(static_cast<unsigned char>(c));
    unit(0);
    return out;
}

DecodedRecord importedRecord(std::string_view css, std::string_view name) {
    const ImportOutcome outcome = importCss(css);
    EXPECT_EQ(outcome.code, 0u) << css;
    const DecodedList list = decodeStyleList(outcome.block);
    const DecodedRecord* record = list.find(name);
    EXPECT_NE(record, nullptr) << "no record " << name << " from " << css;
    // The record is copied out because list, which holds it, ends with this function.
    return record != nullptr ? *record : DecodedRecord{};
}

}  // namespace cssfilter::test
