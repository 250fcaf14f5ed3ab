#include "css/model/lengths.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "common/chars.h"
#include "common/text.h"

namespace cssfilter {
namespace {

constexpr std::string_view kFontSizeKeywords[] = {"xx-small", "x-small", "small",  "medium",
                                                  "large",    "x-large", "xx-large"};
constexpr std::string_view kBorderWidthKeywords[] = {"thin", "medium", "thick"};

struct GenericFamily {
    std::string_view family;
    std::string_view font;
};
constexpr GenericFamily kGenericFontFamilies[] = {
    {"serif", "Times New Roman"}, {"sans-serif", "Arial"},      {"cursive", "Comic Sans MS"},
    {"fantasy", "Impact"},        {"monospace", "Courier New"},
};

struct UnitName {
    std::string_view text;
    LengthUnit unit;
};
constexpr UnitName kUnitNames[] = {
    {"pt", kUnitPt}, {"px", kUnitPx}, {"cm", kUnitCm}, {"mm", kUnitMm},
    {"pc", kUnitPc}, {"in", kUnitIn}, {"em", kUnitEm}, {"%", kUnitPercent},
};

// Position of the keyword in the list (any ASCII case), or -1.
template <size_t N>
int positionIn(const std::string_view (&list)[N], std::string_view keyword) {
    for (size_t i = 0; i < N; ++i) {
        if (equalsIgnoreAsciiCase(list[i], keyword)) return static_cast<int>(i);
    }
    return -1;
}

bool isNumberByte(char c) { return isDigitByte(static_cast<unsigned char>(c)) || c == '.'; }

// Optional sign, then only "0" digits with at most one ".", and at least one "0".
bool isBareZero(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    bool zero = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] == '0') {
            zero = true;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return zero;
}

// Decimal number with "." as the decimal point whatever the C locale, read as far as
// the text forms one; nothing readable gives 0.
double readDecimal(std::string_view text) {
    double value = 0.0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto result = std::from_chars(first, last, value, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range) {
        const bool negative = !text.empty() && text[0] == '-';
        // Out of range with a non-zero digit before the point is an overflow, else an underflow.
        bool large = false;
        for (const char* p = negative ? first + 1 : first; p < last && *p != '.'; ++p) {
            if (*p != '0') large = true;
        }
        value = large ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -value : value;
    }
    return result.ec == std::errc() ? value : 0.0;
}

// Stores to a double so that each step is rounded to double precision also where the
// arithmetic runs on the x87's wider registers (32-bit Windows builds).
double rounded(double x) {
    volatile double stored = x;
    return stored;
}

}  // namespace

LengthValue parseLength(std::string_view text) {
    LengthValue length;
    size_t start = 0;
    while (start < text.size() && !isNumberByte(text[start])) ++start;
    if (start == text.size()) {
        if (positionIn(kFontSizeKeywords, text) >= 0) {
            length.unit = kUnitKeyword;
            length.keyword.assign(text);
        }
        return length;
    }
    size_t end = start;
    while (end < text.size() && isNumberByte(text[end])) ++end;
    if (end == text.size()) {
        // A bare zero keeps its meaning as a length (margin: 0).
        if (isBareZero(text)) length.unit = kUnitPt;
        return length;
    }
    if (start > 0 && text[start - 1] == '-') --start;
    length.value = readDecimal(text.substr(start, end - start));
    const std::string_view unitText = text.substr(end);
    for (const UnitName& unit : kUnitNames) {
        if (equalsIgnoreAsciiCase(unit.text, unitText)) {
            length.unit = unit.unit;
            break;
        }
    }
    return length;
}

int32_t toTwips(double value, LengthUnit unit) {
    double twips = 0.0;
    switch (unit) {
        case kUnitPt: twips = rounded(value * 20); break;
        case kUnitPx: twips = rounded(rounded(value * 1440) / 96); break;
        case kUnitCm: twips = rounded(rounded(value * 144000) / 254); break;
        case kUnitMm: twips = rounded(rounded(value * 14400) / 254); break;
        case kUnitPc: twips = rounded(value * 240); break;
        case kUnitIn: twips = rounded(rounded(value * 365760) / 254); break;
        case kUnitKeyword: twips = rounded(rounded(std::pow(1.2, value)) * -220); break;
        default: return 0;
    }
    // Values beyond the 32-bit range saturate instead of overflowing the conversion.
    if (std::isnan(twips)) return 0;
    if (twips >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (twips <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(twips);
}

int16_t fontSizeStep(std::string_view keyword) {
    const int position = positionIn(kFontSizeKeywords, keyword);
    return static_cast<int16_t>(position >= 0 ? position - 3 : 0);
}

int borderWidthPixels(std::string_view keyword) {
    const int position = positionIn(kBorderWidthKeywords, keyword);
    return position >= 0 ? position * 2 + 2 : 0;
}

std::string_view substituteGenericFamily(std::string_view family) {
    for (const GenericFamily& generic : kGenericFontFamilies) {
        if (generic.family == family) return generic.font;
    }
    return family;
}

}  // namespace cssfilter
