#include "import/import_driver.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "css/reader/reader.h"
#include "channel/errors.h"
#include "hostformat/style_records.h"
#include "import/import_internal.h"
#include "import/import_observer.h"
#include "import/record_judgement.h"
#include "import/record_writer.h"

namespace cssfilter::importing {

namespace rec = hostformat::rec;

namespace {

// The host keeps a name's size in 16 bits: at most 32767 units, the NUL included.
constexpr size_t kMaxNameUnits = 0xFFFF / 2;

// The UTF-16 form of an 8-bit name in the system code page, NUL included; false when
// the host's 16-bit size field cannot hold it. No code page gives more units than bytes,
// so one call into a buffer of that size converts; the sizing call is the fallback.
// `widened` tells whether each unit is its byte's value, as for every ASCII name.
bool toUtf16Name(const std::string& text, WideString& wide, std::u16string& name, bool& widened) {
    if (text.size() >= static_cast<size_t>(INT_MAX)) return false;
    const int room = static_cast<int>(text.size()) + 1;
    wide.resize(static_cast<size_t>(room));
    int units = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), room);
    if (units <= 0) {
        units = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
        if (units <= 0) fail(kErrCannotImport);
        if (static_cast<size_t>(units) > kMaxNameUnits) return false;
        wide.assign(static_cast<size_t>(units), WCHAR{0});
        if (MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), units) != units) fail(kErrCannotImport);
    }
    if (static_cast<size_t>(units) > kMaxNameUnits) return false;
    name.resize(static_cast<size_t>(units));
    WCHAR differs = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        name[i] = static_cast<char16_t>(wide[i]);
        if (i < text.size()) differs |= static_cast<WCHAR>(wide[i] ^ static_cast<unsigned char>(text[i]));
    }
    widened = differs == 0 && name.size() == text.size() + 1;
    return true;
}

// ASCII bytes are the same characters in every system code page, so a name of bytes
// 0x01..0x7F is its bytes widened, without a call into the system; false for any other
// byte (a NUL, which ends the name for the system's conversion, included).
bool isAsciiName(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
#if defined(__SSE2__)
    // Sixteen bytes a step: a byte of 0x80 or more, or a zero one through its comparison,
    // leaves its high bit in `flagged`; the last sixteen again over some already seen.
    if (size >= 16) {
        const __m128i zero = _mm_setzero_si128();
        __m128i flagged = zero;
        size_t i = 0;
        for (; i + 16 <= size; i += 16) {
            const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            flagged = _mm_or_si128(flagged, _mm_or_si128(sixteen, _mm_cmpeq_epi8(sixteen, zero)));
        }
        if (i < size) {
            const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + size - 16));
            flagged = _mm_or_si128(flagged, _mm_or_si128(sixteen, _mm_cmpeq_epi8(sixteen, zero)));
        }
        return _mm_movemask_epi8(flagged) == 0;
    }
#endif
    // A word a step: a byte of 0x80 or more sets its high bit in `high`, and so does a zero
    // byte, through the borrow its subtraction takes. A name shorter than a step is read as
    // its first and its last word of the size below, which overlap or meet.
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHighBits = 0x8080808080808080u;
    const auto flags = [](uint64_t word, uint64_t ones) { return word | ((word - ones) & ~word); };
    if (size >= 8) {
        uint64_t high = 0;
        size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            uint64_t word = 0;
            std::memcpy(&word, bytes + i, sizeof word);
            high |= flags(word, kOnes);
        }
        if (i < size) {
            uint64_t word = 0;
            std::memcpy(&word, bytes + size - 8, sizeof word);
            high |= flags(word, kOnes);
        }
        return (high & kHighBits) == 0;
    }
    if (size >= 4) {
        uint32_t first = 0;
        uint32_t last = 0;
        std::memcpy(&first, bytes, sizeof first);
        std::memcpy(&last, bytes + size - 4, sizeof last);
        return ((flags(first, kOnes & 0xFFFFFFFFu) | flags(last, kOnes & 0xFFFFFFFFu)) & (kHighBits & 0xFFFFFFFFu)) == 0;
    }
    bool other = false;
    for (size_t i = 0; i < size; ++i) other |= bytes[i] == 0 || bytes[i] >= 0x80;
    return !other;
}

// The UTF-16 little-endian bytes of ASCII `text`, its NUL unit after them: 2 * (size + 1)
// bytes at `out`.
void widenAsciiBytes(std::string_view text, uint8_t* out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
#if defined(__SSE2__)
    // Each byte beside a zero byte, sixteen a step, or eight for a shorter name; the last
    // step again over some done, which come out the same.
    const __m128i zero = _mm_setzero_si128();
    if (size >= 16) {
        const auto widen = [&](size_t at) {
            const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * at), _mm_unpacklo_epi8(sixteen, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * at + 16), _mm_unpackhi_epi8(sixteen, zero));
        };
        for (; i + 16 <= size; i += 16) widen(i);
        if (i < size) widen(size - 16);
        i = size;
    } else if (size >= 8) {
        const auto widen = [&](size_t at) {
            const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * at), _mm_unpacklo_epi8(eight, zero));
        };
        widen(0);
        widen(size - 8);
        i = size;
    }
#endif
    for (; i < size; ++i) {
        out[2 * i] = bytes[i];
        out[2 * i + 1] = 0;
    }
    out[2 * size] = 0;
    out[2 * size + 1] = 0;
}

// Zeroes kSize bytes at `out`, at least sixteen: wide stores written out one by one, the
// last over some done, where a fill of the record's constant size would be a string
// instruction or a loop.
template <size_t kSize>
void zeroBytes(uint8_t* out) {
    static_assert(kSize >= 16);
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    [&]<size_t... kStep>(std::index_sequence<kStep...>) {
        (_mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * kStep), zero), ...);
    }(std::make_index_sequence<kSize / 16>{});
    if constexpr (kSize % 16 != 0) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kSize - 16), zero);
#else
    std::memset(out, 0, kSize);
#endif
}

// The UTF-16 name of ASCII `text` as units, NUL included.
void widenAsciiName(std::string_view text, std::u16string& name) {
    name.resize(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) name[i] = static_cast<unsigned char>(text[i]);
    name[text.size()] = u'\0';
}

size_t hashText(std::string_view text) { return std::hash<std::string_view>{}(text); }
size_t hashName(std::u16string_view name) { return std::hash<std::u16string_view>{}(name); }

// Open addressing at most half full: capacity a power of two, so a probe always ends.
size_t capacityFor(size_t entries) {
    size_t capacity = 64;
    while (capacity < 2 * entries) capacity *= 2;
    return capacity;
}

}  // namespace

void importStyles(CssImporter& importer, ImportObserver* observer) {
    importer.decodeInputText();
    // A converted copy of the text is let go once the sheet is read, before the records need
    // their memory, unless an observer reads the text afterwards; the host's own text stays, so
    // the sheet may keep views of that, and of the UTF-8 a copy was converted from where the
    // copy's bytes are the same.
    const bool keepText = !importer.convertedText() || observer != nullptr;
    if (keepText) {
        importer.stylesheet.keepViewsOf(importer.sheetText().data());
    } else if (!importer.utf8Source().empty()) {
        importer.stylesheet.keepViewsOf(importer.sheetText().data(), importer.utf8Source());
    }
    if (parseStylesheet(importer.sheetText(), importer.stylesheet, observer) != 0) fail(kErrCannotImport);
    // The records' block is made next, the largest of the import: the model gives back first
    // what it holds but does not use.
    importer.stylesheet.arena().releaseUnused();
    if (!keepText) importer.releaseConvertedText();
    if (importer.stylesheet.isEmpty()) fail(kErrCannotImport);
    ImportState state(importer, observer);
    emitRecords(state);
}

void EmittedNames::reserve(size_t names) {
    if (capacityFor(names) > texts_.size()) {
        platform::RegionVector<TextSlot> old(capacityFor(names));
        old.swap(texts_);
        const size_t mask = texts_.size() - 1;
        for (const TextSlot& slot : old) {
            if (!slot.used) continue;
            size_t i = slot.hash & mask;
            while (texts_[i].used) i = (i + 1) & mask;
            texts_[i] = slot;
        }
    }
}

EmittedNames::Settled& EmittedNames::settlementOf(std::string_view text) {
    if (2 * (usedTexts_ + 1) > texts_.size()) reserve(std::max<size_t>(usedTexts_ + 1, texts_.size()));
    const size_t hash = hashText(text);
    const size_t mask = texts_.size() - 1;
    size_t i = hash & mask;
    for (; texts_[i].used; i = (i + 1) & mask) {
        if (texts_[i].hash == hash && texts_[i].text == text) return texts_[i].settled;
    }
    TextSlot& slot = texts_[i];
    slot.used = true;
    slot.hash = hash;
    slot.text = text;
    ++usedTexts_;
    return slot.settled;
}

void EmittedNames::reserveNames(size_t names) {
    if (capacityFor(names) > names_.size()) growNames(capacityFor(names));
}

void EmittedNames::growNames(size_t capacity) {
    platform::RegionVector<NameSlot> old(capacity);
    old.swap(names_);
    const size_t mask = names_.size() - 1;
    for (const NameSlot& slot : old) {
        if (slot.length == 0) continue;
        size_t i = slot.hash & mask;
        while (names_[i].length != 0) i = (i + 1) & mask;
        names_[i] = slot;
    }
}

bool EmittedNames::contains(std::u16string_view name) const {
    if (names_.empty() || name.empty()) return false;
    const size_t hash = hashName(name);
    const size_t mask = names_.size() - 1;
    for (size_t i = hash & mask; names_[i].length != 0; i = (i + 1) & mask) {
        if (names_[i].hash == hash && nameAt(names_[i]) == name) return true;
    }
    return false;
}

void EmittedNames::insert(std::u16string_view name) {
    if (name.empty() || contains(name)) return;
    if (2 * (usedNames_ + 1) > names_.size()) growNames(names_.empty() ? 64 : names_.size() * 2);
    const size_t hash = hashName(name);
    const size_t mask = names_.size() - 1;
    size_t i = hash & mask;
    while (names_[i].length != 0) i = (i + 1) & mask;
    names_[i] = NameSlot{hash, units_.size(), name.size()};
    units_.append(name);
    ++usedNames_;
}

// Distinct texts whose names are their bytes widened cannot give the same name, so the
// duplicate search waits for the first name that is not: the names of the records before
// it go into the table then, and every name after it.
void emitDistinctTexts(ImportState& state, EmittedNames& names) {
    const Stylesheet::NameList texts = state.channel.stylesheet.namesInOrder();
    // A name has at most a unit per byte; the items of a record take about 20 bytes in real
    // sheets, so the plan leaves room for three times that before the block must grow.
    constexpr size_t kItemAllowance = 64;
    size_t planned = hostformat::list::kHeaderSize;
    for (const std::string_view text : texts) planned += rec::kFixedSize + 2 * (text.size() + 1) + kItemAllowance;
    state.channel.plannedSize = planned;
    state.channel.plannedRecords = texts.size();
    // The records go straight into the block allocated at the planned size.
    if (state.recordsIntoBlock) state.channel.writeIntoBlock();
    bool searching = false;
    for (size_t k = 0; k < texts.size(); ++k) {
        if (!convertName(state, texts[k])) continue;
        if (!searching && !state.nameWidened) {
            searching = true;
            names.reserveNames(texts.size());
            // No name before this one was a duplicate: each that converts has its record.
            for (size_t j = 0; j < k; ++j) {
                if (convertName(state, texts[j])) names.insert(nameUnits(state));
            }
            convertName(state, texts[k]);
        }
        if (searching && isDuplicateName(state, names)) continue;
        beginRecord(state);
        if (searching) names.insert(nameUnits(state));
        state.namePlace = k;
        fillRecord(state);
    }
}

void emitRecords(ImportState& state) {
    // The tables grow with the distinct names, which real sheets repeat many times over.
    EmittedNames names;
    if (state.observer) {
        // An observer hears of every selector, repeated ones included.
        for (const auto& rule : state.channel.stylesheet.rules()) {
            if (rule == nullptr) continue;
            for (const auto& selector : rule->selectors()) emitRecord(state, names, selector.get());
        }
    } else {
        // A text met again would add nothing, so each distinct text is taken once, in the
        // order the selectors first name it.
        emitDistinctTexts(state, names);
    }
    state.channel.finishImport();
}

namespace {

// convertName for a name that is no ASCII: through the system's conversion, which reads a
// NUL-terminated copy. Apart, so that the common ASCII name saves no registers for it.
[[gnu::noinline]] bool convertOtherName(ImportState& state, std::string_view text) {
    state.nameBytes.assign(text);
    if (!toUtf16Name(state.nameBytes, state.wideName, state.selectorTextW, state.nameWidened)) return false;
    state.nameInUnits = true;
    state.nameSize = static_cast<uint16_t>(state.selectorTextW.size() * 2);
    return true;
}

}  // namespace

bool convertName(ImportState& state, std::string_view text) {
    state.selectorText = text;
    state.namePlace = Stylesheet::kNoName;
    if (text.size() < kMaxNameUnits && isAsciiName(text)) {
        // The units wait until a search or the record needs them: the record takes them
        // from the bytes.
        state.nameWidened = true;
        state.nameInUnits = false;
        state.nameSize = static_cast<uint16_t>(2 * (text.size() + 1));
        return true;
    }
    return convertOtherName(state, text);
}

const std::u16string& nameUnits(ImportState& state) {
    if (!state.nameInUnits) {
        widenAsciiName(state.selectorText, state.selectorTextW);
        state.nameInUnits = true;
    }
    return state.selectorTextW;
}

Opened openRecord(ImportState& state, EmittedNames& names, std::string_view text) {
    if (!convertName(state, text)) return Opened::TooLong;
    // The first rule naming a style decides its record; later ones reached it through the merge.
    if (isDuplicateName(state, names)) return Opened::Duplicate;
    beginRecord(state);
    names.insert(nameUnits(state));
    return Opened::Record;
}

void fillRecord(ImportState& state) {
    mapStyle(state);
    state.channel.putRecordSize();
}

void emitRecord(ImportState& state, EmittedNames& names, const Selector* selector) {
    if (selector == nullptr) return;
    // A text met before is settled as it was then: the same UTF-16 name, so too long again,
    // or found among the records begun.
    EmittedNames::Settled& settled = names.settlementOf(selector->text());
    if (settled == EmittedNames::Settled::NotYet) {
        const Opened opened = openRecord(state, names, selector->text());
        settled = opened == Opened::TooLong ? EmittedNames::Settled::TooLong : EmittedNames::Settled::Taken;
        if (opened == Opened::Record) {
            if (state.observer) state.observer->recordBegun(*selector, state.channel.recordCount);
            fillRecord(state);
            if (state.observer) reportChangingProperties(state);
            return;
        }
        if (state.observer) {
            state.observer->recordRefused(*selector,
                                             opened == Opened::TooLong ? NoRecord::NameTooLong : NoRecord::Duplicate);
        }
        return;
    }
    if (state.observer) {
        state.observer->recordRefused(
            *selector, settled == EmittedNames::Settled::TooLong ? NoRecord::NameTooLong : NoRecord::Duplicate);
    }
}

bool isDuplicateName(ImportState& state, const EmittedNames& names) {
    if (state.channel.recordCount == 0) return false;
    return names.contains(nameUnits(state));
}

void beginRecord(ImportState& state) {
    CssImporter& channel = state.channel;
    channel.beginRecord();
    // The fixed part, mapped in place once the name is in, and the name after it.
    const size_t head = rec::kFixedSize + state.nameSize;
    const ByteSpan out(channel.extendRecord(head), head);
    if (!out.view().contains(0, rec::kFixedSize)) throw OutOfBlock{0, rec::kFixedSize};
    zeroBytes<rec::kFixedSize>(out.data());
    out.putU32(rec::kTextColor, rec::kTextColorUnset);
    out.putU32(rec::kBackColor, rec::kBackColorUnset);
    out.putU16(rec::kNameSize, state.nameSize);
    if (!state.nameInUnits) {
        const size_t nameBytes = 2 * (state.selectorText.size() + 1);
        if (!out.view().contains(rec::kFixedSize, nameBytes)) throw OutOfBlock{rec::kFixedSize, nameBytes};
        widenAsciiBytes(state.selectorText, out.data() + rec::kFixedSize);
        return;
    }
    const std::u16string& name = state.selectorTextW;
    if constexpr (std::endian::native == std::endian::little) {
        // The units in memory are already their little-endian bytes.
        out.putBytes(rec::kFixedSize, name.data(), name.size() * 2);
    } else {
        for (size_t i = 0; i < name.size(); ++i) out.putU16(rec::kFixedSize + 2 * i, static_cast<uint16_t>(name[i]));
    }
}

}  // namespace cssfilter::importing
