/*
 * Converts between UTF-8 and UTF-16 one code point at a time. readUtf8 judges a single sequence
 * and says how many bytes to step over, so utf16FromUtf8 needs no error branch: a bad part reaches
 * it as the replacement character. The other way, utf8FromUtf16 sorts out surrogates first,
 * because appendUtf8 encodes whatever number it is given.
 */
#include "common/utf8.h"

namespace cssfilter {

namespace {

bool isContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

}  // namespace

Utf8Sequence readUtf8(std::string_view text, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    const unsigned char lead = p[at];
    if (lead < 0x80) return {lead, 1, true};
    // Length of the sequence and the range its second byte must lie in (no overlong
    // forms, no surrogates, nothing above U+10FFFF).
    size_t length = 0;
    // Some leads narrow this range: E0 9F BF would spell 0x7FF, which fits two bytes, ED A0 80 the
    // surrogate 0xD800, and F4 90 80 80 the value 0x110000.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) { length = 3; low = 0xA0; }
    else if (lead >= 0xE1 && lead <= 0xEC) length = 3;
    else if (lead == 0xED) { length = 3; high = 0x9F; }
    else if (lead >= 0xEE && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) { length = 4; low = 0x90; }
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else if (lead == 0xF4) { length = 4; high = 0x8F; }
    // Stray continuation bytes, C0, C1 and F5 up start nothing; taking one byte keeps the caller
    // moving.
    if (length == 0) return {kReplacementCharacter, 1, false};
    // Keeps the lead's payload bits: five, four or three for lengths 2, 3 and 4. E2 82 AC starts
    // as 2, becomes 0x82, then 0x20AC.
    uint32_t code = lead & (0xFFu >> (length + 1));
    size_t taken = 1;
    for (; taken < length && at + taken < size; ++taken) {
        const unsigned char c = p[at + taken];
        const bool ok = taken == 1 ? (c >= low && c <= high) : isContinuation(c);
        // The offending byte isn't counted, so in E2 82 41 two bytes are taken and the 41 is read
        // next as a letter.
        if (!ok) break;
        code = (code << 6) | (c & 0x3Fu);
    }
    // The bytes read so far are one maximal invalid part; the next byte starts afresh.
    if (taken < length) return {kReplacementCharacter, taken, false};
    return {code, length, true};
}

void appendUtf8(std::string& out, uint32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

std::u16string utf16FromUtf8(std::string_view text) {
    std::u16string out;
    // Enough for any input, as no sequence gives more units than it has bytes.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const Utf8Sequence seq = readUtf8(text, i);
        i += seq.length;
        if (seq.point >= 0x10000) {
            // For U+1F600 this leaves 0xF600, whose upper and lower ten bits make D83D and DE00.
            const uint32_t code = seq.point - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(seq.point));
        }
    }
    return out;
}

std::string utf8FromUtf16(std::u16string_view units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t unit = units[i];
        // A high surrogate that ends the text, or has no low one after it, falls through to the
        // replacement below.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, kReplacementCharacter);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace cssfilter
