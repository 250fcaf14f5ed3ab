#pragma once
// The colours and lengths of the value texts one import has parsed, found again by their bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_search.h"
#include "css/model/colors.h"
#include "css/model/lengths.h"

namespace cssfilter::importing {

// The slots of the tables below: the texts kept are short and most are found, so a few loads
// that overlap stand in for the sheet's general hash. It reads no byte outside [p, p + n).
namespace textkey {

inline uint64_t load8(const char* p) {
    uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return word;
}
inline uint32_t load4(const char* p) {
    uint32_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return word;
}
// A hash of the n bytes at p, n at least 1, whose top bits pick a slot.
inline uint64_t mixOf(const char* p, size_t n) {
    uint64_t a = 0;
    uint64_t b = 0;
    if (n >= 8) {
        a = load8(p);
        b = load8(p + n - 8);
        if (n > 16) {
            a ^= load8(p + 8) * 0x9E3779B185EBCA87ull;
            b ^= load8(p + n - 16) * 0xC2B2AE3D27D4EB4Full;
        }
    } else if (n >= 4) {
        a = load4(p);
        b = load4(p + n - 4);
    } else {
        a = static_cast<unsigned char>(p[0]) | (uint64_t{static_cast<unsigned char>(p[n / 2])} << 8) |
            (uint64_t{static_cast<unsigned char>(p[n - 1])} << 16);
    }
    uint64_t h = (a * 0xC2B2AE3D27D4EB4Full) ^ (((b << 29) | (b >> 35)) * 0x9E3779B97F4A7C15ull) ^ n;
    h ^= h >> 32;
    h *= 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 29);
}
}  // namespace textkey

// Sheets give the same few value texts to many records, and finding one in a table costs a
// fraction of parsing it again. A table of fixed size, made on the first use; a text that
// meets another in its slot takes the slot. Texts longer than kMaxText are not kept.
template <typename Result>
class TextTable {
public:
    static constexpr size_t kMaxText = 40;

    // The result kept for these bytes, or null; `slot` is where to keep one for them.
    const Result* find(std::string_view text, size_t& slot) {
        if (text.empty() || text.size() > kMaxText) {
            slot = kNoSlot;
            return nullptr;
        }
        if (slots_.empty()) [[unlikely]] makeSlots();
        slot = slotOf(text);
        const Slot& found = slots_[slot];
        if (found.size != text.size() || !sameBytes(found.text, text.data(), text.size())) return nullptr;
        return &found.result;
    }
    void keep(size_t slot, std::string_view text, const Result& result) {
        if (slot == kNoSlot) return;
        Slot& kept = slots_[slot];
        kept.result = result;
        kept.size = static_cast<uint8_t>(text.size());
        std::memcpy(kept.text, text.data(), text.size());
    }

private:
    [[gnu::noinline]] void makeSlots() { slots_.resize(kSlots); }
    static constexpr size_t kSlots = 256;
    static constexpr size_t kNoSlot = SIZE_MAX;
    // The top bits of the text's mix.
    static size_t slotOf(std::string_view text) {
        static_assert(kSlots == 256);
        return static_cast<size_t>(textkey::mixOf(text.data(), text.size()) >> 56);
    }
    struct Slot {
        Result result{};
        uint8_t size = 0;  // 0: free
        char text[kMaxText];
    };
    std::vector<Slot> slots_;
};

// What a record takes of a length: its number and unit, without the keyword's text.
struct Measure {
    double value = 0.0;
    LengthUnit unit = kUnitNone;
};

// What a record takes of a colour's alpha text: whether there is one, and its 0..255 byte.
struct Alpha {
    bool given = false;
    uint8_t byte = 0;
    bool operator==(const Alpha&) const = default;
};

class ParsedValues {
public:
    // What parseColor(text, alpha) gives, with the alpha text as the record takes it. Most
    // texts are found: that path is inline, the parse beside it is not.
    HostColor color(std::string_view text, Alpha& alpha) {
        size_t slot = 0;
        const Color* kept = colors_.find(text, slot);
        if (kept == nullptr) [[unlikely]] kept = &parseColorInto(text, slot);
        alpha = kept->alpha;
        return kept->color;
    }
    HostColor color(std::string_view text) {
        size_t slot = 0;
        if (const Color* kept = colors_.find(text, slot)) [[likely]] return kept->color;
        return parseColorInto(text, slot).color;
    }
    // What parseLength(text) gives.
    LengthValue length(std::string_view text);
    // The same without the keyword's text.
    Measure measure(std::string_view text) {
        size_t slot = 0;
        if (const Length* kept = lengths_.find(text, slot)) [[likely]] return *kept;
        return parseMeasureInto(text, slot);
    }

private:
    struct Color {
        HostColor color;
        Alpha alpha;
    };
    // kUnitKeyword: the text is the keyword.
    using Length = Measure;
    const Color& parseColorInto(std::string_view text, size_t slot);
    LengthValue parseLengthInto(std::string_view text, size_t slot);
    Measure parseMeasureInto(std::string_view text, size_t slot);
    TextTable<Color> colors_;
    TextTable<Length> lengths_;
    std::string alpha_;
    Color parsed_{};
};

}  // namespace cssfilter::importing
