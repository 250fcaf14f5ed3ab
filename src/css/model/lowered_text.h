#pragma once
// The ASCII lower-case form of a text without a heap allocation for the short texts that
// keyword, unit and colour lookups see.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/chars.h"

namespace cssfilter {

class LoweredText {
public:
    static constexpr size_t kInline = 64;

    explicit LoweredText(std::string_view text) {
        char* out = small_;
        if (text.size() > kInline) {
            large_.resize(text.size());
            out = large_.data();
        }
        size_t i = 0;
        // Eight bytes at a time: every value the reader checks is lowered first.
        for (; text.size() - i >= 8; i += 8) {
            uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            word = lowerEight(word);
            std::memcpy(out + i, &word, 8);
        }
        if (i != text.size() && text.size() >= 8) {
            // The last eight again, overlapping: lowering twice changes nothing.
            uint64_t word;
            std::memcpy(&word, text.data() + text.size() - 8, 8);
            word = lowerEight(word);
            std::memcpy(out + text.size() - 8, &word, 8);
            i = text.size();
        }
        for (; i < text.size(); ++i) out[i] = static_cast<char>(lowerAscii(static_cast<unsigned char>(text[i])));
        view_ = std::string_view(out, text.size());
    }
    // The eight bytes of `word` with A-Z made a-z, the others as they are.
    static constexpr uint64_t lowerEight(uint64_t word) {
        constexpr uint64_t kOnes = 0x0101010101010101ull;
        constexpr uint64_t kHigh = 0x8080808080808080ull;
        const uint64_t low7 = word & ~kHigh;
        // Per byte, the high bit of: its low seven bits at least 'A', more than 'Z'; no carry
        // crosses a byte, as each sum stays below 0x100.
        const uint64_t atLeastA = low7 + (0x80 - 'A') * kOnes;
        const uint64_t aboveZ = low7 + (0x7F - 'Z') * kOnes;
        const uint64_t upper = (atLeastA ^ aboveZ) & ~word & kHigh;
        return word | (upper >> 2);
    }
    LoweredText(const LoweredText&) = delete;
    LoweredText& operator=(const LoweredText&) = delete;

    std::string_view view() const { return view_; }
    operator std::string_view() const { return view_; }

private:
    char small_[kInline];
    std::string large_;
    std::string_view view_;
};

}  // namespace cssfilter
