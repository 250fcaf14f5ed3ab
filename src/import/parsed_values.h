#pragma once
// The colours and lengths of the value texts one import has parsed, found again by their bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "css/model/colors.h"
#include "css/model/lengths.h"

namespace cssfilter::importing {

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
        if (slots_.empty()) slots_.resize(kSlots);
        slot = slotOf(text);
        const Slot& found = slots_[slot];
        if (found.size != text.size() || std::memcmp(found.text, text.data(), text.size()) != 0) return nullptr;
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
    static constexpr size_t kSlots = 256;
    static constexpr size_t kNoSlot = SIZE_MAX;
    // A hash of the bytes eight at a time (the last eight over some already taken), its top
    // bits the slot.
    static size_t slotOf(std::string_view text) {
        constexpr uint64_t kMix = 0x9E3779B97F4A7C15u;
        const char* bytes = text.data();
        const size_t size = text.size();
        uint64_t hash = (size + 1) * kMix;
        if (size >= 8) {
            for (size_t i = 0; i + 8 < size; i += 8) hash = (hash ^ word<uint64_t>(bytes + i)) * kMix;
            hash = (hash ^ word<uint64_t>(bytes + size - 8)) * kMix;
        } else if (size >= 4) {
            hash = (hash ^ (word<uint32_t>(bytes) | uint64_t{word<uint32_t>(bytes + size - 4)} << 32)) * kMix;
        } else {
            const auto byte = [&](size_t i) { return uint64_t{static_cast<unsigned char>(bytes[i])}; };
            hash = (hash ^ (byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16)) * kMix;
        }
        static_assert(kSlots == 256);
        return static_cast<size_t>(hash >> 56);
    }
    template <typename Word>
    static Word word(const char* at) {
        Word value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    struct Slot {
        Result result{};
        uint8_t size = 0;  // 0: free
        char text[kMaxText];
    };
    std::vector<Slot> slots_;
};

class ParsedValues {
public:
    // What parseColor(text, alpha) gives, alpha included.
    HostColor color(std::string_view text, std::string& alpha);
    HostColor color(std::string_view text);
    // What parseLength(text) gives.
    LengthValue length(std::string_view text);

private:
    struct Color {
        HostColor color;
        uint8_t alphaSize;
        char alpha[23];  // a longer alpha is not kept
    };
    struct Length {
        double value;
        LengthUnit unit;  // kUnitKeyword: the text is the keyword
    };
    TextTable<Color> colors_;
    TextTable<Length> lengths_;
    std::string alpha_;
};

}  // namespace cssfilter::importing
