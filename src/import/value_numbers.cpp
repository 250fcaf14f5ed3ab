/*
 * Turns the number text of style values into integers, doubles and bytes, with a result for every
 * input: text without a number gives 0, and large integers stop at the type's limits.
 * leadingInteger and leadingDecimal both strip white space and one sign through afterSign, then
 * ignore whatever follows the number, so "12px" reads as 12.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "common/chars.h"
#include "common/text.h"
#include "import/import_internal.h"

namespace cssfilter::importing {

namespace {

// The text after leading white space and one sign; `negative` tells which sign it was.
std::string_view afterSign(std::string_view text, bool& negative) {
    size_t i = 0;
    while (i < text.size() && isSpaceByte(static_cast<unsigned char>(text[i]))) ++i;
    negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    return text.substr(i);
}

}  // namespace

// For any other unit mapPadding records the side as unset.
bool isAbsoluteUnit(LengthUnit unit) {
    switch (unit) {
    case kUnitPt:
    case kUnitPx:
    case kUnitCm:
    case kUnitMm:
    case kUnitPc:
    case kUnitIn: return true;
    default: return false;
    }
}

int32_t truncateToInt32(double value) {
    if (std::isnan(value)) return 0;
    // Casting a double outside the range is undefined, so both ends are tested first. The lower
    // bound is one below the minimum because -2147483648.5 still truncates into range.
    if (value >= 2147483648.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483649.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t leadingInteger(std::string_view text) {
    bool negative = false;
    const std::string_view digits = afterSign(text, negative);
    int64_t magnitude = 0;
    // One above the largest int32_t, so that -2147483648 can be reached; the clamp at the end
    // lowers a positive result to 2147483647. Capping at each digit keeps a long run of digits
    // from overflowing.
    constexpr int64_t kLimit = int64_t{1} << 31;
    for (char c : digits) {
        if (!isDigitByte(static_cast<unsigned char>(c))) break;
        magnitude = std::min<int64_t>(magnitude * 10 + (c - '0'), kLimit);
    }
    const int64_t value = negative ? -magnitude : magnitude;
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

double leadingDecimal(std::string_view text) {
    bool negative = false;
    const std::string_view number = afterSign(text, negative);
    // A second sign is no number; the parser below would take one.
    if (number.empty() || number.front() == '-' || number.front() == '+') return 0.0;
    double value = 0.0;
    const std::from_chars_result result =
        std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // The parser leaves value untouched on this error, so for 1e999 infinity has to be set
        // here.
        value = std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

uint8_t unitFractionByte(std::string_view text) {
    double fraction = leadingDecimal(text);
    // The parser accepts "nan", which clamp would not bring into range.
    if (std::isnan(fraction)) fraction = 0.0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    // 0.5 gives 127.5, which rounds to 128.
    return static_cast<uint8_t>(roundHalfAway(fraction * 255.0));
}

}  // namespace cssfilter::importing
