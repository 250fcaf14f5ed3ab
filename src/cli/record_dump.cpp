/*
 * Decodes the bytes of a StyleList or StyleBlock into plain data structures and renders those as
 * text or JSON. decodeContainer picks the format from the header, takes the record views from the
 * hostformat readers and sends each through decodeRecord, which reads the fixed fields, the name
 * and then the chain of items. Bytes are read and bounds are checked only in this decoding half.
 * renderText and renderJson work from the finished ShownContainer, so malformed input fails before
 * any output is built.
 */
#include "cli/record_dump.h"

#include <string_view>

#include "cli/cli.h"
#include "cli/encoding.h"
#include "cli/json_writer.h"
#include "hostformat/block_readers.h"
#include "hostformat/record_fields.h"
#include "hostformat/style_records.h"

namespace cssfilter::cli {

namespace hf = cssfilter::hostformat;

namespace {

// Keeps the raw code beside the name, and also when the lookup gave null: a nameless code 7
// becomes "unknown (7)".
std::string withName(int64_t code, const char* name) {
    return name ? std::string(name) + " (" + std::to_string(code) + ")" : "unknown (" + std::to_string(code) + ")";
}

// Callers go straight on to read what their failed check was guarding, so fileFailure must not
// return.
[[noreturn]] void malformed(size_t position, const std::string& what) {
    fileFailure("record " + std::to_string(position) + ": " + what);
}

// Walks the recordFields table and keeps the fields worth showing. A field's presence bit lives in
// one of the two flag words read up front; for a field tied to neither, present stays empty.
std::vector<ShownField> decodeFixedFields(ByteView fixed) {
    const uint32_t charFlags = fixed.u32(hf::rec::kCharFlags);
    const uint32_t paraPresence = fixed.u32(hf::rec::kParaPresence);
    std::vector<ShownField> fields;
    for (const hf::RecordField& field : hf::recordFields()) {
        if (field.frame) continue;
        ShownField shown;
        shown.name = field.name;
        if (field.flagWord == hf::FlagWord::CharFlags) shown.present = (charFlags & field.presenceBits) != 0;
        if (field.flagWord == hf::FlagWord::ParaPresence) shown.present = (paraPresence & field.presenceBits) != 0;
        // A field is dropped only when it is both unset and not marked present. A set field whose
        // presence bit is clear stays and is later rendered with "[not present]"; a present field
        // stays even if unset.
        if (!hf::fieldIsSet(field, fixed) && !shown.present.value_or(false)) continue;
        if (field.show == hf::FieldShow::Text8) {
            shown.isText = true;
            const ByteView bytes = fixed.sub(field.offset, field.width);
            shown.text = utf8FromCodePage(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        } else if (field.show == hf::FieldShow::Text16) {
            shown.isText = true;
            shown.text = utf8FromUtf16(fixed, field.offset, field.width);
        } else {
            shown.number = hf::fieldValue(fixed, field.offset, field.width, field.isSigned);
            // Paragraph flags need a second input, whether the alignment bit of the presence word
            // is set. Other kinds are formatted from their number alone.
            shown.text = field.show == hf::FieldShow::ParaFlags
                             ? hf::showParaFlags(static_cast<uint16_t>(shown.number),
                                                 (paraPresence & hf::rec::kParaAlignment) != 0)
                             : hf::showNumber(field.show, shown.number);
        }
        fields.push_back(std::move(shown));
    }
    return fields;
}

// Reads one item's table format, with the values taken as unsigned. A field that has no flag bit
// gets no present value and is always listed, even at its default.
std::vector<ShownField> decodeTableFormat(ByteView format) {
    const uint32_t flags = format.u32(hf::table::kTableFlags);
    std::vector<ShownField> fields;
    for (const hf::TableField& field : hf::tableFormatFields()) {
        ShownField shown;
        shown.name = field.name;
        shown.number = hf::fieldValue(format, field.offset, field.width, false);
        if (field.flag != 0) shown.present = (flags & field.flag) != 0;
        // Unflagged fields hold their defaults; only what is given, or not at its default, is shown.
        const bool atDefault = shown.number == field.defaultValue;
        if (field.flag != 0 && !shown.present.value_or(false) && atDefault) continue;
        shown.text = hf::showNumber(field.show, shown.number);
        fields.push_back(std::move(shown));
    }
    return fields;
}

// Words the payload by the unit given in the item's value. The byte type is tested first and wins
// over the unit: a payload of 50 under percent reads "50%" as a 32-bit number but "50 of 255" as a
// byte.
std::string payloadText(const ShownItem& item) {
    if (!item.payload) return {};
    const int64_t payload = *item.payload;
    if (item.payloadType == hf::item::kPayloadU8) return std::to_string(payload) + " of 255";
    switch (item.value) {
        case hf::kAttrUnitTwips: return hf::twipsText(payload);
        case hf::kAttrUnitPercent: return std::to_string(payload) + "%";
        case hf::kAttrUnitEm100: return std::to_string(payload) + " (" + hf::hundredthsText(payload) + " em)";
        default: return std::to_string(payload);
    }
}

// Decodes the item that starts at offset. The offset must not exceed the record size, or the
// subtraction for the bytes left would wrap around. The size returned is what decodeRecord adds to
// reach the next item.
ShownItem decodeItem(ByteView record, size_t offset, size_t position) {
    const size_t left = record.size() - offset;
    if (left < hf::item::kHeadSize) {
        malformed(position, "the item at +" + std::to_string(offset) + " is cut off: " + std::to_string(left) +
                                " bytes left, an item head takes 16");
    }
    ShownItem item;
    item.offset = offset;
    item.size = record.u32(offset + hf::item::kItemSize);
    // A size of zero would keep the walk in decodeRecord on the same item forever, and one beyond
    // the bytes left would run out of the record. With 40 bytes left, sizes from kHeadSize up to
    // 40 pass.
    if (item.size < hf::item::kHeadSize || item.size > left) {
        malformed(position, "the item at +" + std::to_string(offset) + " gives its size as " +
                                std::to_string(item.size) + " with " + std::to_string(left) + " bytes left");
    }
    // From here on the reads use a view of this item alone, so a payload cannot be picked up from
    // the item that follows.
    const ByteView bytes = record.sub(offset, item.size);
    item.type = bytes.u32(hf::item::kItemType);
    item.value = bytes.u32(hf::item::kItemValue);
    item.payloadType = bytes.u32(hf::item::kPayloadType);
    // An item of another payload type, or one too short for its payload, is not an error; its
    // payload just stays empty.
    if (item.payloadType == hf::item::kPayloadI32 && bytes.contains(hf::item::kPayload, 4)) {
        item.payload = bytes.i32(hf::item::kPayload);
    } else if (item.payloadType == hf::item::kPayloadU8 && bytes.contains(hf::item::kPayload, 1)) {
        item.payload = bytes.u8(hf::item::kPayload);
    }
    // The table format starts at the same place as a simple payload. It is chosen by item type,
    // value and room, not by payload type, so item.payload may be filled as well.
    if (item.type == hf::kItemElementKind && hf::isTablePart(item.value) &&
        bytes.contains(hf::item::kPayload, hf::table::kSize)) {
        item.hasTableFormat = true;
        item.tableFormat = decodeTableFormat(bytes.sub(hf::item::kPayload, hf::table::kSize));
    }
    const bool lengthUnit = item.value == hf::kAttrUnitEm100 || item.value == hf::kAttrUnitTwips ||
                            item.value == hf::kAttrUnitPercent;
    // Under a length unit or no attribute the payload is the real content, so the text is made
    // from it. In other cases, and when there is no payload, the name of the value leads.
    if (item.payload && (lengthUnit || item.value == hf::kAttrNone)) {
        item.text = payloadText(item);
    } else {
        item.text = withName(item.value, hf::attributeValueName(item.value));
        if (item.payload) item.text += ", payload " + std::to_string(*item.payload);
    }
    return item;
}

ShownRecord decodeRecord(ByteView record, size_t position, size_t offset) {
    // This check comes first because the reads of the fixed part and the name below count on the
    // record holding them.
    if (!hf::recordFrameIsSound(record)) malformed(position, "its size does not hold its fixed part and name");
    ShownRecord shown;
    shown.position = position;
    shown.offset = offset;
    shown.recordSize = record.u32(hf::rec::kRecordSize);
    shown.styleKind = record.u16(hf::rec::kStyleKind);
    shown.basedOn = record.i16(hf::rec::kBasedOn);
    shown.nameSize = record.u16(hf::rec::kNameSize);
    shown.name = utf8FromUtf16(record, hf::rec::kName, shown.nameSize);
    shown.fields = decodeFixedFields(record.sub(0, hf::rec::kFixedSize));
    // Items follow the name directly. The walk must end exactly at the record's end: with 48 bytes
    // of items, sizes 20 and 28 finish it, while 20 and 20 leave 8, too few for an item head, and
    // decodeItem fails.
    size_t at = hf::rec::kName + shown.nameSize;
    while (at < record.size()) {
        shown.items.push_back(decodeItem(record, at, position));
        at += shown.items.back().size;
    }
    return shown;
}

// Numbers the records from 1 in the order the reader gave them. Each offset is the distance
// between two data pointers, so the record views must point into the bytes of file itself and not
// into a copy.
void decodeRecords(ShownContainer& container, ByteView file, const std::vector<ByteView>& records) {
    size_t position = 0;
    for (const ByteView& record : records) {
        ++position;
        container.records.push_back(
            decodeRecord(record, position, static_cast<size_t>(record.data() - file.data())));
    }
}

// The size test stands first because the other two read words from the header it guarantees.
bool looksLikeStyleList(ByteView file) {
    return file.size() >= hf::list::kHeaderSize && file.u32(hf::list::kBlockSize) == file.size() &&
           file.u32(hf::list::kFirstRecordOffset) == hf::list::kHeaderSize;
}

// Positions start at 1, so a basedOn of 3 names records[2]. Turning away 1 and below first also
// keeps negative values from becoming huge indexes in the cast. The lookup needs the full record
// list, even when a single style is shown.
std::string basedOnText(const ShownContainer& container, int16_t basedOn) {
    if (basedOn <= 1) return std::to_string(basedOn) + " (none)";
    const size_t index = static_cast<size_t>(basedOn) - 1;
    if (index >= container.records.size()) return std::to_string(basedOn) + " (no such record)";
    return std::to_string(basedOn) + " (\"" + container.records[index].name + "\")";
}

// Adds one space after the padding, so a text longer than width is kept whole and still separated
// from what follows. The width counts bytes.
std::string padded(std::string text, size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text + " ";
}

std::string fieldLine(const ShownField& field, size_t indent) {
    std::string line(indent, ' ');
    line += padded(field.name, 18);
    line += field.isText ? JsonWriter::quoted(field.text) : field.text;
    // A field without a presence bit gets no mark; only a bit that exists and is clear does.
    if (field.present.has_value() && !*field.present) line += "  [not present]";
    return line + "\n";
}

// A numeric field gives its raw number and its readable form, a text field only the string. The
// present key is left out for a field that has no such bit, which keeps that case apart from
// false.
void writeField(JsonWriter& json, const ShownField& field) {
    json.key(field.name).beginObject();
    if (field.isText) {
        json.key("value").value(field.text);
    } else {
        json.key("value").value(field.number);
        json.key("text").value(field.text);
    }
    if (field.present.has_value()) json.key("present").value(*field.present);
    json.endObject();
}

}  // namespace

// Tries a complete StyleList first, then a cut-off one, then a StyleBlock by its version. The
// handlers at the end turn the readers' exceptions into file failures, so callers need not know
// those types.
ShownContainer decodeContainer(ByteView file) {
    ShownContainer container;
    container.size = file.size();
    try {
        if (looksLikeStyleList(file)) {
            // Set before the reader runs, because the handler below uses this flag to say which
            // format was malformed.
            container.isStyleList = true;
            const hf::StyleListView list = hf::readStyleList(file);
            decodeRecords(container, file, list.records);
            return container;
        }
        // A list header that gives 500 bytes in a file of 300 lands here. Without this test it
        // would go on to be judged by its version as a StyleBlock.
        if (file.size() >= hf::list::kHeaderSize && file.u32(hf::list::kFirstRecordOffset) == hf::list::kHeaderSize &&
            file.u32(hf::list::kBlockSize) > file.size()) {
            fileFailure("a truncated StyleList: its header gives " + std::to_string(file.u32(hf::list::kBlockSize)) +
                        " bytes, the file holds " + std::to_string(file.size()));
        }
        if (file.size() < hf::block::kHeaderSize) {
            fileFailure("neither a StyleList nor a StyleBlock: " + std::to_string(file.size()) +
                        " bytes are too few for either header");
        }
        const uint16_t version = file.u16(hf::block::kVersion);
        // Checked before readStyleBlock, so that an unrelated file is reported as neither format
        // and not as a malformed StyleBlock. The range in the message is literal text and has to
        // follow the two constants.
        if (version < hf::block::kMinVersion || version > hf::block::kMaxVersion) {
            fileFailure("neither a StyleList (its first word is not the file size) nor a StyleBlock (version " +
                        std::to_string(version) + " is outside 900..1900)");
        }
        const hf::StyleSectionView section = hf::readStyleBlock(file);
        container.version = version;
        container.firstTableCount = file.u16(hf::block::kFirstTableCount);
        container.firstTableOffset = file.u32(hf::block::kFirstTableOffset);
        container.secondTableCount = file.u16(hf::block::kSecondTableCount);
        container.secondTableOffset = file.u32(hf::block::kSecondTableOffset);
        container.sectionOffset = section.sectionOffset;
        container.sectionLength = section.sectionLength;
        // A section without styles leaves the record list empty, and the header values are still
        // shown.
        if (section.holdsStyles) decodeRecords(container, file, section.records);
        return container;
    } catch (const hf::BlockFormatError& error) {
        fileFailure(std::string(container.isStyleList ? "a malformed StyleList: " : "a malformed StyleBlock: ") +
                    error.what);
    } catch (const OutOfBlock& error) {
        fileFailure("a field at offset " + std::to_string(error.offset) + " reaches past the end of its block");
    }
}

// An empty onlyStyle shows all records. Otherwise names are compared exactly in UTF-8: several
// records of the same name all appear, and a name that matches none leaves just the header lines.
std::string renderText(const ShownContainer& container, const std::string& onlyStyle) {
    std::string out;
    const size_t count = container.records.size();
    const std::string records = std::to_string(count) + (count == 1 ? " record" : " records");
    if (container.isStyleList) {
        out += "StyleList: " + std::to_string(container.size) + " bytes, " + records + "\n";
    } else {
        out += "StyleBlock: " + std::to_string(container.size) + " bytes, version " + std::to_string(container.version) +
               ", first table " + std::to_string(container.firstTableCount) + " entries at " +
               std::to_string(container.firstTableOffset) + ", second table " +
               std::to_string(container.secondTableCount) + " entries at " +
               std::to_string(container.secondTableOffset) + "\n";
        out += "style section at " + std::to_string(container.sectionOffset) + ", length " +
               std::to_string(container.sectionLength) + ", " + records + "\n";
    }
    for (const ShownRecord& record : container.records) {
        if (!onlyStyle.empty() && record.name != onlyStyle) continue;
        out += "\nrecord " + std::to_string(record.position) + " at offset " + std::to_string(record.offset) + ": " +
               JsonWriter::quoted(record.name) + "\n";
        out += "    " + padded("styleKind", 18) + hf::showNumber(hf::FieldShow::StyleKind, record.styleKind) + "\n";
        out += "    " + padded("basedOn", 18) + basedOnText(container, record.basedOn) + "\n";
        out += "    " + padded("recordSize", 18) + std::to_string(record.recordSize) + "\n";
        out += "    " + padded("nameSize", 18) + std::to_string(record.nameSize) + "\n";
        for (const ShownField& field : record.fields) out += fieldLine(field, 4);
        for (const ShownItem& item : record.items) {
            out += "    item at +" + std::to_string(item.offset) + ": " +
                   withName(item.type, hf::itemTypeName(item.type)) + " = " + item.text + "  [" +
                   std::to_string(item.size) + " bytes, payload " +
                   withName(item.payloadType, hf::payloadTypeName(item.payloadType)) + "]\n";
            // The list is empty for an item without a table format, so hasTableFormat need not be
            // tested here.
            for (const ShownField& field : item.tableFormat) out += fieldLine(field, 8);
        }
    }
    return out;
}

std::string renderJson(const ShownContainer& container, const std::string& onlyStyle) {
    JsonWriter json;
    json.beginObject();
    json.key("format").value("cssfilter-dump");
    json.key("formatVersion").value(1);
    json.key("kind").value(container.isStyleList ? "StyleList" : "StyleBlock");
    json.key("size").value(container.size);
    // A StyleList leaves these members at zero. Omitting the keys avoids showing zeros as if they
    // had been read from the file.
    if (!container.isStyleList) {
        json.key("version").value(container.version);
        json.key("firstTableCount").value(container.firstTableCount);
        json.key("firstTableOffset").value(container.firstTableOffset);
        json.key("secondTableCount").value(container.secondTableCount);
        json.key("secondTableOffset").value(container.secondTableOffset);
        json.key("sectionOffset").value(container.sectionOffset);
        json.key("sectionLength").value(container.sectionLength);
    }
    json.key("recordCount").value(container.records.size());
    json.key("records").beginArray();
    for (const ShownRecord& record : container.records) {
        if (!onlyStyle.empty() && record.name != onlyStyle) continue;
        json.beginObject();
        json.key("position").value(record.position);
        json.key("offset").value(record.offset);
        json.key("name").value(record.name);
        json.key("styleKind").value(record.styleKind);
        json.key("styleKindName").value(hf::styleKindName(record.styleKind));
        json.key("basedOn").value(record.basedOn);
        json.key("recordSize").value(record.recordSize);
        json.key("nameSize").value(record.nameSize);
        json.key("fields").beginObject();
        for (const ShownField& field : record.fields) writeField(json, field);
        json.endObject();
        json.key("items").beginArray();
        for (const ShownItem& item : record.items) {
            json.beginObject();
            json.key("offset").value(item.offset);
            json.key("size").value(item.size);
            json.key("type").value(item.type);
            json.key("typeName").value(hf::itemTypeName(item.type));
            json.key("value").value(item.value);
            json.key("valueName").value(hf::attributeValueName(item.value));
            json.key("payloadType").value(item.payloadType);
            // Leaving the key out keeps a missing payload apart from a payload of 0.
            if (item.payload) {
                json.key("payload").value(*item.payload);
            }
            json.key("text").value(item.text);
            // Tests the flag and not the list, so a table format whose fields were all dropped
            // would still appear, as an empty object.
            if (item.hasTableFormat) {
                json.key("tableFormat").beginObject();
                for (const ShownField& field : item.tableFormat) writeField(json, field);
                json.endObject();
            }
            json.endObject();
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return json.finish();
}

}  // namespace cssfilter::cli
