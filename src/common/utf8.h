#pragma once
// UTF-8: reading one sequence, writing one code point, and whole texts to and from UTF-16.
// Ill-formed input becomes U+FFFD, one for each maximal invalid part of a sequence.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cssfilter {

constexpr uint32_t kReplacementCharacter = 0xFFFD;

struct Utf8Sequence {
    uint32_t point = 0;   // the code point; kReplacementCharacter when not valid
    size_t length = 0;    // bytes taken: the whole sequence, or its maximal invalid part (at least 1)
    bool valid = false;
};

// The sequence starting at `at` (< text.size()). Overlong forms, surrogates and values above
// U+10FFFF are not valid.
Utf8Sequence readUtf8(std::string_view text, size_t at);

void appendUtf8(std::string& out, uint32_t point);

std::u16string utf16FromUtf8(std::string_view text);
// Paired surrogates join; an unpaired one becomes U+FFFD.
std::string utf8FromUtf16(std::u16string_view units);

}  // namespace cssfilter
