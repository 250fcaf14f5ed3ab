#pragma once
// The colours and lengths of the value texts one import has parsed, found again by their bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/hash.h"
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
    // The top bits of the text's hash.
    static size_t slotOf(std::string_view text) {
        static_assert(kSlots == 256);
        return static_cast<size_t>(hashBytes(text) >> 56);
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
