// Values of today's sheets that the reader turns into the forms the import has always read:
// rem lengths into points, a unitless line height into a percentage, and the background
// colour transparent.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/chars.h"
#include "common/text.h"
#include "css/reader/modern_values.h"
#include "css/reader/reader_internal.h"

namespace cssfilter::reader {
namespace {

bool isNumberByte(char c) { return isDigitByte(static_cast<unsigned char>(c)) || c == '.'; }

// A byte that may stand before a number word: the start, a space, a comma, "(" or "/".
bool opensWord(std::string_view text, size_t at) {
    if (at == 0) return true;
    const char c = text[at - 1];
    return c == ' ' || c == ',' || c == '(' || c == '/';
}

bool closesWord(std::string_view text, size_t at) {
    if (at == text.size()) return true;
    const char c = text[at];
    return c == ' ' || c == ',' || c == ')' || c == '/';
}

// A decimal number without a sign: digits with at most one point, at least one digit.
bool isPlainDecimal(std::string_view text) {
    bool digit = false;
    bool point = false;
    for (const char c : text) {
        if (c == '.') {
            if (point) return false;
            point = true;
        } else if (isDigitByte(static_cast<unsigned char>(c))) {
            digit = true;
        } else {
            return false;
        }
    }
    return digit;
}

// The value in ten-thousandths, rounded as to_chars rounds to four decimals (the exact binary
// value, a tie to the even one), when that is quick to tell: when the value is a whole
// number of 2^e with a multiple below 2^50, as the results of most lengths are (12 * 0.875 is
// 10.5), the product with 10^4 fits a word. False for any other.
bool tenThousandths(double magnitude, uint64_t& count) {
    const auto bits = std::bit_cast<uint64_t>(magnitude);
    const auto biased = static_cast<int>(bits >> 52 & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    if (biased != 0) mantissa |= uint64_t{1} << 52;
    int exponent = (biased != 0 ? biased : 1) - 1075;
    if (mantissa == 0) {
        count = 0;
        return true;
    }
    const int zeros = std::countr_zero(mantissa);
    mantissa >>= zeros;
    exponent += zeros;
    if (mantissa >= uint64_t{1} << 50) return false;
    const uint64_t scaled = mantissa * 10000;
    if (exponent >= 0) {
        // Values are at most 10^12, so the count at most 10^16.
        count = scaled << exponent;
        return true;
    }
    if (exponent < -63) return false;
    const int shift = -exponent;
    const uint64_t whole = scaled >> shift;
    const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    count = whole + (rest > half || (rest == half && (whole & 1) != 0) ? 1 : 0);
    return true;
}

}  // namespace

void appendPointNumber(std::string& out, double value) {
    // Far beyond any twip count, so still saturating; and short enough to write.
    value = std::isfinite(value) ? std::clamp(value, -1e12, 1e12) : 0.0;
    char text[48];
    uint64_t count = 0;
    if (tenThousandths(std::fabs(value), count)) {
        // Written as to_chars would, from the count: no "-" before a zero.
        char* at = text;
        if (std::signbit(value) && count != 0) *at++ = '-';
        at = std::to_chars(at, text + sizeof text, count / 10000).ptr;
        auto fraction = static_cast<unsigned>(count % 10000);
        if (fraction != 0) {
            *at++ = '.';
            for (unsigned unit = 1000; fraction != 0; unit /= 10) {
                *at++ = static_cast<char>('0' + fraction / unit);
                fraction %= unit;
            }
        }
        out.append(text, static_cast<size_t>(at - text));
        return;
    }
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
    std::string_view number(text, static_cast<size_t>(written.ptr - text));
    while (number.back() == '0') number.remove_suffix(1);
    if (number.back() == '.') number.remove_suffix(1);
    if (number == "-0") number = "0";
    out.append(number);
}

bool isTransparent(std::string_view text) { return equalsIgnoreAsciiCase(trimTrailing(text), "transparent"); }

bool mayHoldRem(std::string_view value) {
    // Every value of such a sheet is looked at: the "m" is looked for first, being the rarest.
    // A byte with its 0x20 bit set is "m" only when it was "m" or "M", and so on.
    const auto is = [](char c, char lower) { return (static_cast<unsigned char>(c) | 0x20u) == static_cast<unsigned char>(lower); };
    for (size_t i = 2; i < value.size(); ++i) {
        if (is(value[i], 'm') && is(value[i - 1], 'e') && is(value[i - 2], 'r')) return true;
    }
    return false;
}

std::string_view remToPoints(std::string_view value, double rootPoints, std::string& scratch) {
    if (!mayHoldRem(value)) return value;
    // Built in the scratch, which keeps its memory from value to value; aside only when the
    // value lies in it (a caller's earlier result).
    const bool inScratch = !scratch.empty() && std::less_equal<>{}(scratch.data(), value.data()) &&
                           std::less<>{}(value.data(), scratch.data() + scratch.size());
    std::string aside;
    std::string& out = inScratch ? aside : scratch;
    out.clear();
    size_t copied = 0;
    bool changed = false;
    for (size_t i = 0; i < value.size();) {
        if (!opensWord(value, i) || !(isNumberByte(value[i]) || value[i] == '-' || value[i] == '+')) {
            ++i;
            continue;
        }
        size_t end = i + (value[i] == '-' || value[i] == '+' ? 1 : 0);
        while (end < value.size() && isNumberByte(value[end])) ++end;
        const std::string_view number = value.substr(i, end - i);
        const std::string_view digits = number.substr(number[0] == '-' || number[0] == '+' ? 1 : 0);
        if (end + 3 <= value.size() && isPlainDecimal(digits) && equalsIgnoreAsciiCase(value.substr(end, 3), "rem") &&
            closesWord(value, end + 3)) {
            double amount = 0;
            const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), amount, std::chars_format::fixed);
            // Out of range is an overflow when a digit before the point is not zero, else an underflow.
            if (read.ec == std::errc::result_out_of_range)
                amount = digits.substr(0, digits.find('.')).find_first_not_of('0') != std::string_view::npos ? 1e300 : 0.0;
            if (number[0] == '-') amount = -amount;
            out.append(value.substr(copied, i - copied));
            appendPointNumber(out, amount * rootPoints);
            out += "pt";
            copied = end + 3;
            changed = true;
        }
        i = end > i ? end : i + 1;
    }
    if (!changed) return value;
    out.append(value.substr(copied));
    if (inScratch) scratch = std::move(aside);
    return scratch;
}

std::string_view modernValue(PropertyId id, std::string_view value, std::string& scratch) {
    // A bare number for line-height is a multiple of the font size: 1.5 is 150%. A zero
    // stays the zero length it has always been.
    if (id != prop::kLineHeight || !isPlainDecimal(value)) return value;
    bool zero = true;
    for (const char c : value)
        if (c != '0' && c != '.') zero = false;
    if (zero) return value;
    // The point moves two places right, digit by digit, so that 1.15 gives 115% exactly.
    const size_t point = value.find('.');
    std::string digits(value.substr(0, point));
    std::string fraction(point == std::string_view::npos ? std::string_view() : value.substr(point + 1));
    while (fraction.size() < 2) fraction += '0';
    digits += fraction.substr(0, 2);
    fraction.erase(0, 2);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    size_t lead = 0;
    while (lead + 1 < digits.size() && digits[lead] == '0') ++lead;
    scratch = digits.substr(lead);
    if (!fraction.empty()) scratch += "." + fraction;
    scratch += '%';
    return scratch;
}

}  // namespace cssfilter::reader
