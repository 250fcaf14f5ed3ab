#pragma once
// The ASCII lower-case form of a text without a heap allocation for the short texts that
// keyword, unit and colour lookups see.
#include <cstddef>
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
        for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(lowerAscii(static_cast<unsigned char>(text[i])));
        view_ = std::string_view(out, text.size());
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
