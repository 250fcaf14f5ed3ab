#pragma once
// Builds the host's containers for tests: style records, StyleLists, and StyleBlocks with
// their header, first and second tables, the style section and its records, each field set
// by name at the host's offsets. A block comes out as bytes, or as a movable global block
// ready to pass to QV_Export. Every stretch the host leaves unnamed gets a fill byte of its
// own (0x11 to 0x88), so that a reader that strays shows in its result.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "hostformat/style_records.h"
#include "platform/platform.h"

namespace cssfilter::test {

using Bytes = std::vector<uint8_t>;

// Writers into a byte vector that grow it (with zero bytes) to take the field.
inline void grow(Bytes& b, size_t end, uint8_t fill = 0) {
    if (b.size() < end) b.resize(end, fill);
}
inline void putU8(Bytes& b, size_t off, uint8_t v) { grow(b, off + 1); b[off] = v; }
inline void putU16(Bytes& b, size_t off, uint16_t v) { grow(b, off + 2); ByteSpan(b.data(), b.size()).putU16(off, v); }
inline void putU32(Bytes& b, size_t off, uint32_t v) { grow(b, off + 4); ByteSpan(b.data(), b.size()).putU32(off, v); }

// UTF-16 units of an ASCII or Latin-1 text, byte for unit.
inline std::u16string widen(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char c : text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}

// One StyleRecord. Starts as a paragraph style with no attributes: colours unset, no list,
// based on nothing; every setter names its field. bare() zeroes the fixed part but for the
// style kind, the raw layout of a record no host would write (colours 0, list 0).
class RecordBuilder {
public:
    explicit RecordBuilder(std::string_view name, uint16_t kind = hostformat::rec::kStyleParagraph)
        : RecordBuilder(widen(name), kind) {}
    explicit RecordBuilder(std::u16string name, uint16_t kind = hostformat::rec::kStyleParagraph)
        : name_(std::move(name)), fixed_(hostformat::rec::kFixedSize, 0) {
        namespace rec = hostformat::rec;
        styleKind(kind);
        textColor(rec::kTextColorUnset);
        backColor(rec::kBackColorUnset);
        listType(rec::kListNone);
    }

    RecordBuilder& bare() {
        const uint16_t kind = ByteView(fixed_.data(), fixed_.size()).u16(hostformat::rec::kStyleKind);
        std::fill(fixed_.begin(), fixed_.end(), uint8_t{0});
        return styleKind(kind);
    }

    // Any field of the fixed part by offset, for the host's bytes and odd cases.
    RecordBuilder& u8(size_t off, uint8_t v) { putU8(fixed_, off, v); return *this; }
    RecordBuilder& u16(size_t off, uint16_t v) { putU16(fixed_, off, v); return *this; }
    RecordBuilder& i16(size_t off, int16_t v) { return u16(off, static_cast<uint16_t>(v)); }
    RecordBuilder& u32(size_t off, uint32_t v) { putU32(fixed_, off, v); return *this; }

    RecordBuilder& styleKind(uint16_t v) { return u16(hostformat::rec::kStyleKind, v); }
    RecordBuilder& basedOn(int16_t v) { return i16(hostformat::rec::kBasedOn, v); }
    RecordBuilder& fontSize(int16_t v) { return i16(hostformat::rec::kFontSize, v); }
    RecordBuilder& fontWeight(int16_t v) { return i16(hostformat::rec::kFontWeight, v); }
    RecordBuilder& italic(uint8_t v) { return u8(hostformat::rec::kItalicFlag, v); }
    RecordBuilder& underline(uint8_t v) { return u8(hostformat::rec::kUnderlineFlag, v); }
    RecordBuilder& strikeout(uint8_t v) { return u8(hostformat::rec::kStrikeoutFlag, v); }
    // Sets fontName (8-bit, at most 32 bytes, no NUL when it fills them) and fontNameW.
    RecordBuilder& fontName(std::string_view face) {
        namespace rec = hostformat::rec;
        std::fill_n(fixed_.begin() + rec::kFontName, rec::kFontNameSize, uint8_t{0});
        std::fill_n(fixed_.begin() + rec::kFontNameW, rec::kFontNameWSize, uint8_t{0});
        const size_t n = std::min(face.size(), rec::kFontNameSize);
        for (size_t i = 0; i < n; ++i) {
            const auto byte = static_cast<uint8_t>(face[i]);
            u8(rec::kFontName + i, byte);
            u16(rec::kFontNameW + 2 * i, byte);
        }
        return *this;
    }
    RecordBuilder& textColor(uint32_t v) { return u32(hostformat::rec::kTextColor, v); }
    RecordBuilder& backColor(uint32_t v) { return u32(hostformat::rec::kBackColor, v); }
    RecordBuilder& paraFlags(uint16_t v) { return u16(hostformat::rec::kParaFlags, v); }
    RecordBuilder& leftIndent(int16_t v) { return i16(hostformat::rec::kLeftIndent, v); }
    RecordBuilder& rightIndent(int16_t v) { return i16(hostformat::rec::kRightIndent, v); }
    RecordBuilder& firstLineIndent(int16_t v) { return i16(hostformat::rec::kFirstLineIndent, v); }
    RecordBuilder& spaceBefore(int16_t v) { return i16(hostformat::rec::kSpaceBefore, v); }
    RecordBuilder& spaceAfter(int16_t v) { return i16(hostformat::rec::kSpaceAfter, v); }
    RecordBuilder& lineSpacing(uint16_t v) { return u16(hostformat::rec::kLineSpacing, v); }
    RecordBuilder& borderFlags(uint16_t v) { return u16(hostformat::rec::kBorderFlags, v); }
    RecordBuilder& borderWidth(uint16_t v) { return u16(hostformat::rec::kBorderWidth, v); }
    RecordBuilder& borderDistance(uint16_t v) { return u16(hostformat::rec::kBorderDistance, v); }
    RecordBuilder& listType(uint16_t v) { return u16(hostformat::rec::kListType, v); }
    RecordBuilder& bulletChar(uint8_t v) { return u8(hostformat::rec::kBulletChar, v); }
    RecordBuilder& charFlags(uint32_t v) { return u32(hostformat::rec::kCharFlags, v); }
    RecordBuilder& paraPresence(uint32_t v) { return u32(hostformat::rec::kParaPresence, v); }

    // Overrides of the frame, for malformed records; by default both follow from the content.
    RecordBuilder& nameSize(uint16_t v) { nameSize_ = v; hasNameSize_ = true; return *this; }
    RecordBuilder& recordSize(uint32_t v) { recordSize_ = v; hasRecordSize_ = true; return *this; }
    // Bytes after the name (attribute items, as far as the export cares: it never reads them).
    RecordBuilder& items(size_t bytes, uint8_t fill = 0xA5) { items_ = bytes; itemFill_ = fill; return *this; }
    // The name's bytes as given, instead of the name and its NUL.
    RecordBuilder& rawName(Bytes bytes) { rawName_ = std::move(bytes); hasRawName_ = true; return *this; }

    Bytes build() const {
        namespace rec = hostformat::rec;
        Bytes out = fixed_;
        Bytes name;
        if (hasRawName_) {
            name = rawName_;
        } else {
            for (char16_t unit : name_) {
                name.push_back(static_cast<uint8_t>(unit & 0xFF));
                name.push_back(static_cast<uint8_t>(unit >> 8));
            }
            name.push_back(0);
            name.push_back(0);
        }
        out.insert(out.end(), name.begin(), name.end());
        out.resize(out.size() + items_, itemFill_);
        putU16(out, rec::kNameSize, hasNameSize_ ? nameSize_ : static_cast<uint16_t>(name.size()));
        putU32(out, rec::kRecordSize, hasRecordSize_ ? recordSize_ : static_cast<uint32_t>(out.size()));
        return out;
    }

private:
    std::u16string name_;
    Bytes fixed_;
    Bytes rawName_;
    bool hasRawName_ = false;
    uint16_t nameSize_ = 0;
    bool hasNameSize_ = false;
    uint32_t recordSize_ = 0;
    bool hasRecordSize_ = false;
    size_t items_ = 0;
    uint8_t itemFill_ = 0xA5;
};

// A bare record with `items` bytes of filler after its name (value `fill`, so that a test can
// tell records apart).
inline Bytes bareRecord(std::u16string_view name, uint16_t styleKind = hostformat::rec::kStyleParagraph,
                        size_t items = 0, uint8_t fill = 0xA5) {
    return RecordBuilder(std::u16string(name), styleKind).bare().items(items, fill).build();
}

// A StyleList holding `records`, header as the import writes it.
inline Bytes styleListOf(const std::vector<Bytes>& records) {
    namespace list = hostformat::list;
    Bytes b(list::kHeaderSize, 0);
    for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
    putU32(b, list::kBlockSize, static_cast<uint32_t>(b.size()));
    putU32(b, list::kFirstRecordOffset, static_cast<uint32_t>(list::kHeaderSize));
    putU32(b, list::kRecordCount, static_cast<uint32_t>(records.size()));
    return b;
}

struct FirstTableEntry {
    uint16_t units = 0;   // n: UTF-16 units after the head word
    uint32_t length = 0;  // L: bytes after the length word
    uint16_t type = hostformat::block::kFirstEntryType;
};

// Where the builder put each piece, for tests that corrupt one of them.
struct BuiltBlock {
    Bytes bytes;
    size_t firstTableOffset = 0;
    size_t secondTableOffset = 0;
    size_t sectionOffset = 0;
    size_t sectionHeaderOffset = 0;
    size_t firstRecordOffset = 0;
    std::vector<size_t> recordOffsets;
};

// A StyleBlock: 14-byte header, a few host bytes, the first table, the second table (when
// it has entries), then the style section with its records, then optional trailing bytes.
class StyleBlockBuilder {
public:
    StyleBlockBuilder& version(uint16_t v) { version_ = v; return *this; }
    StyleBlockBuilder& gapBeforeFirstTable(size_t bytes) { gap_ = bytes; return *this; }
    StyleBlockBuilder& firstTable(std::vector<FirstTableEntry> entries) { first_ = std::move(entries); return *this; }
    // L of each entry; the section then follows the second table.
    StyleBlockBuilder& secondTable(std::vector<uint32_t> lengths) { second_ = std::move(lengths); return *this; }
    StyleBlockBuilder& sectionSizes(uint16_t s1, uint16_t s2, uint16_t s3) {
        size1_ = s1; size2_ = s2; size3_ = s3;
        return *this;
    }
    StyleBlockBuilder& add(const RecordBuilder& record) { records_.push_back(record.build()); return *this; }
    StyleBlockBuilder& addBytes(Bytes record) { records_.push_back(std::move(record)); return *this; }
    StyleBlockBuilder& addAll(const std::vector<Bytes>& records) {
        records_.insert(records_.end(), records.begin(), records.end());
        return *this;
    }
    // Overrides; by default the number of records and the section's true length.
    StyleBlockBuilder& recordCount(uint16_t v) { recordCount_ = v; hasRecordCount_ = true; return *this; }
    StyleBlockBuilder& sectionLength(uint32_t v) { sectionLength_ = v; hasSectionLength_ = true; return *this; }
    StyleBlockBuilder& trailingBytes(size_t n) { trailing_ = n; return *this; }

    BuiltBlock build() const {
        namespace blk = hostformat::block;
        BuiltBlock out;
        Bytes& b = out.bytes;
        b.assign(blk::kHeaderSize + gap_, 0x11);

        out.firstTableOffset = b.size();
        for (const FirstTableEntry& e : first_) {
            const size_t at = b.size();
            putU32(b, at, (uint32_t{e.type} << 16) | e.units);
            grow(b, at + blk::kFirstEntryFixed + 2 * size_t{e.units}, 0x22);
            putU32(b, b.size(), e.length);
            grow(b, b.size() + e.length, 0x33);
        }
        out.secondTableOffset = b.size();
        for (uint32_t length : second_) {
            const size_t at = b.size();
            grow(b, at + blk::kSecondEntryHeadSize, 0x44);
            putU32(b, at + blk::kSecondEntryLength, length);
            grow(b, b.size() + length, 0x55);
        }

        out.sectionOffset = b.size();
        out.sectionHeaderOffset = out.sectionOffset + blk::kSectionHeader;
        const size_t lead = size_t{size1_} + size2_ + size3_;
        grow(b, out.sectionHeaderOffset + std::max(lead, blk::kSectionHeaderMinSize), 0x66);
        putU16(b, out.sectionHeaderOffset + blk::kSectionSize1, size1_);
        putU16(b, out.sectionHeaderOffset + blk::kSectionSize2, size2_);
        putU16(b, out.sectionHeaderOffset + blk::kSectionSize3, size3_);
        putU16(b, out.sectionHeaderOffset + blk::kSectionRecordCount,
                       hasRecordCount_ ? recordCount_ : static_cast<uint16_t>(records_.size()));
        out.firstRecordOffset = out.sectionHeaderOffset + lead;
        b.resize(out.firstRecordOffset);
        for (const Bytes& r : records_) {
            out.recordOffsets.push_back(b.size());
            b.insert(b.end(), r.begin(), r.end());
        }
        putU32(b, out.sectionOffset, 0x77777777);
        putU32(b, out.sectionOffset + blk::kSectionLength,
                       hasSectionLength_ ? sectionLength_ : static_cast<uint32_t>(b.size() - out.sectionOffset));
        b.resize(b.size() + trailing_, 0x88);

        putU16(b, blk::kVersion, version_);
        putU16(b, blk::kFirstTableCount, static_cast<uint16_t>(first_.size()));
        putU32(b, blk::kFirstTableOffset, static_cast<uint32_t>(out.firstTableOffset));
        putU16(b, blk::kSecondTableCount, static_cast<uint16_t>(second_.size()));
        putU32(b, blk::kSecondTableOffset, static_cast<uint32_t>(out.secondTableOffset));
        return out;
    }

    Bytes bytes() const { return build().bytes; }

private:
    uint16_t version_ = 1000;
    size_t gap_ = 3;
    std::vector<FirstTableEntry> first_{{3, 5}, {0, 0}};
    std::vector<uint32_t> second_;
    uint16_t size1_ = 20, size2_ = 10, size3_ = 6;
    std::vector<Bytes> records_;
    uint16_t recordCount_ = 0;
    bool hasRecordCount_ = false;
    uint32_t sectionLength_ = 0;
    bool hasSectionLength_ = false;
    size_t trailing_ = 0;
};

// A movable global block holding `bytes`, exactly that long; freed when it goes out of scope
// unless released.
class GlobalBlock {
public:
    explicit GlobalBlock(const Bytes& bytes) : handle_(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size())) {
        if (handle_ == nullptr) return;
        if (void* p = GlobalLock(handle_)) {
            if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
            GlobalUnlock(handle_);
        }
    }
    ~GlobalBlock() {
        if (handle_ != nullptr) GlobalFree(handle_);
    }
    GlobalBlock(const GlobalBlock&) = delete;
    GlobalBlock& operator=(const GlobalBlock&) = delete;

    HGLOBAL get() const { return handle_; }
    HGLOBAL release() { return std::exchange(handle_, nullptr); }
    // Frees the block now, leaving a handle that no longer names one.
    HGLOBAL freeAndKeepHandle() {
        GlobalFree(handle_);
        return std::exchange(handle_, nullptr);
    }

private:
    HGLOBAL handle_;
};

// The bytes of a global block, read under a lock.
inline Bytes globalBlockBytes(HGLOBAL handle) {
    Bytes out(GlobalSize(handle));
    if (const void* p = GlobalLock(handle)) {
        if (!out.empty()) std::memcpy(out.data(), p, out.size());
        GlobalUnlock(handle);
    }
    return out;
}

}  // namespace cssfilter::test
