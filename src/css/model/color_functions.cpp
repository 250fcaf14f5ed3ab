/*
 * Reads the hash forms with an alpha and the hsl and slash-form rgb functions into a packed colour
 * plus an alpha text. Two failures are kept apart: an empty optional means the text is some other
 * form and the caller may try its older readers, while kNoColor means the form was recognised but
 * is malformed. A function text is first cut into pieces by functionValues, then each piece goes
 * through its own reader, and the channels are packed at the end. The caller's alpha is written
 * only on success.
 */
#include "css/model/color_functions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/chars.h"
#include "common/text.h"

namespace cssfilter {
namespace {

// Red sits in the lowest byte, so (255, 128, 0) packs to 0x0080FF. Nothing is masked: a channel
// outside 0..255 would spill into its neighbours, so callers clamp first.
constexpr HostColor hostColor(int red, int green, int blue) {
    return static_cast<HostColor>(red) | (static_cast<HostColor>(green) << 8) | (static_cast<HostColor>(blue) << 16);
}

// The caller must already have checked for a hexadecimal digit; whatever is neither 0-9 nor a-f is
// taken as A-F.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// A decimal number, sign allowed, and the unit text after it; false when none begins the text.
bool readNumber(std::string_view text, double& value, std::string_view& unit) {
    // from_chars accepts a minus sign but not a plus, so the plus is stepped over by hand.
    size_t start = 0;
    if (!text.empty() && text[0] == '+') start = 1;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    // The fixed format reads no exponent: "1e3" gives 1 with the unit "e3", which every reader
    // here then refuses.
    const auto result = std::from_chars(first, last, value, std::chars_format::fixed);
    // from_chars also reads "inf" and "nan", which the finite test turns away before they reach
    // the arithmetic.
    if (result.ec != std::errc() || !std::isfinite(value)) return false;
    unit = text.substr(static_cast<size_t>(result.ptr - text.data()));
    return true;
}

// An alpha of 0..1, written as a number or a percentage, as the decimal text rgba() leaves.
bool alphaText(std::string_view piece, std::string& alpha) {
    double value = 0;
    std::string_view unit;
    if (!readNumber(piece, value, unit)) return false;
    if (unit == "%") {
        value /= 100;
    } else if (!unit.empty()) {
        return false;
    }
    // Out-of-range alphas are pulled in, not refused: "150%" becomes 1 and "-0.2" becomes 0.
    value = std::clamp(value, 0.0, 1.0);
    char text[32];
    // Without a precision to_chars writes the shortest text that reads back to the same value, so
    // "50%" leaves "0.5"; 32 bytes hold any such double.
    const auto written = std::to_chars(text, text + sizeof text, value);
    alpha.assign(text, written.ptr);
    return true;
}

// The part between the parentheses, cut into its values: "a b c / d" or "a, b, c, d".
// False when the form mixes commas and a "/" or gives no three values.
bool functionValues(std::string_view lowered, std::string_view (&values)[4], size_t& count, bool& slash) {
    const size_t open = lowered.find('(');
    const size_t close = lowered.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
    std::string_view inner = lowered.substr(open + 1, close - open - 1);
    // After the last parenthesis only what trimTrailing removes may follow.
    if (!trimTrailing(lowered.substr(close + 1)).empty()) return false;
    const size_t bar = inner.find('/');
    slash = bar != std::string_view::npos;
    std::string_view alphaPart;
    if (slash) {
        // Taken before inner is shortened, since the next line drops the slash and all that
        // follows it.
        alphaPart = inner.substr(bar + 1);
        inner = inner.substr(0, bar);
        if (inner.find(',') != std::string_view::npos) return false;
    }
    // One slot more than the four values a form may have, so a fifth piece is noticed and not
    // silently dropped.
    std::string_view pieces[5];
    count = splitAnyInto(inner, ", ", pieces, 5);
    // Four values without a "/" only in the comma form.
    if (count != 3 && !(count == 4 && !slash && inner.find(',') != std::string_view::npos)) return false;
    for (size_t i = 0; i < count; ++i) values[i] = pieces[i];
    // The alpha must be a single piece. Raising count to 4 lets the caller treat "a b c / d" and
    // "a, b, c, d" alike.
    if (slash) {
        std::string_view alphaPieces[2];
        if (splitAnyInto(alphaPart, " ", alphaPieces, 2) != 1) return false;
        values[3] = alphaPieces[0];
        count = 4;
    }
    return true;
}

// Degrees, from a number with no unit, deg, grad, rad or turn.
bool hueDegrees(std::string_view piece, double& degrees) {
    std::string_view unit;
    if (!readNumber(piece, degrees, unit)) return false;
    if (unit.empty() || unit == "deg") return true;
    // 400 grad make a full circle, so 100grad is 90 degrees and 0.5turn is 180. The angle is not
    // wrapped here; hslColor does that.
    if (unit == "grad") degrees *= 0.9;
    else if (unit == "rad") degrees *= 180 / 3.14159265358979323846;
    else if (unit == "turn") degrees *= 360;
    else return false;
    return true;
}

// A saturation or lightness of 0..1 from a percentage (or a bare number of percent).
bool percentFraction(std::string_view piece, double& fraction) {
    std::string_view unit;
    if (!readNumber(piece, fraction, unit) || !(unit.empty() || unit == "%")) return false;
    fraction = std::clamp(fraction / 100, 0.0, 1.0);
    return true;
}

// The clamp absorbs small rounding errors from the sums in hslColor, keeping the channel within
// 0..255 as hostColor needs.
int channelOf(double fraction) { return static_cast<int>(roundHalfAway(std::clamp(fraction, 0.0, 1.0) * 255)); }

// Saturation and lightness must be 0..1. For hue 210, saturation 0.5 and lightness 0.4, chroma is
// 0.4, h is 3.5, x is 0.2 and m is 0.2, which gives the channels 51, 102 and 153.
HostColor hslColor(double hue, double saturation, double lightness) {
    hue = std::fmod(hue, 360.0);
    // fmod keeps the sign of the hue, so -30 stays -30 and needs a turn added to become 330.
    if (hue < 0) hue += 360.0;
    const double chroma = (1 - std::fabs(2 * lightness - 1)) * saturation;
    const double h = hue / 60;
    const double x = chroma * (1 - std::fabs(std::fmod(h, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    // Each 60-degree sector has one channel at chroma, one at x and one at zero; the final else
    // also takes h equal to 6, should rounding produce it.
    if (h < 1) { r = chroma; g = x; }
    else if (h < 2) { r = x; g = chroma; }
    else if (h < 3) { g = chroma; b = x; }
    else if (h < 4) { g = x; b = chroma; }
    else if (h < 5) { r = x; b = chroma; }
    else { r = chroma; b = x; }
    const double m = lightness - chroma / 2;
    return hostColor(channelOf(r + m), channelOf(g + m), channelOf(b + m));
}

}  // namespace

std::optional<HostColor> parseHashAlphaColor(std::string_view text, std::string& alpha) {
    // Lengths 4 and 7, the forms without alpha, return nothing here so that parseColor goes on to
    // parseHashColor.
    if (text.empty() || text[0] != '#' || (text.size() != 5 && text.size() != 9)) return std::nullopt;
    for (const char c : text.substr(1))
        if (!isHexDigitByte(static_cast<unsigned char>(c))) return kNoColor;
    int channels[4];
    for (size_t i = 0; i < 4; ++i) {
        // Multiplying by 17 doubles a digit, a becoming 0xaa. "#f80c" gives 255, 136, 0 and an
        // alpha channel of 204, written below as "0.8000".
        channels[i] = text.size() == 5 ? hexValue(text[1 + i]) * 17 : hexValue(text[1 + 2 * i]) * 16 + hexValue(text[2 + 2 * i]);
    }
    char fraction[32];
    const auto written = std::to_chars(fraction, fraction + sizeof fraction, channels[3] / 255.0, std::chars_format::fixed, 4);
    alpha.assign(fraction, written.ptr);
    return hostColor(channels[0], channels[1], channels[2]);
}

std::optional<HostColor> parseColorFunction(std::string_view lowered, std::string& alpha) {
    const bool hsl = lowered.substr(0, 4) == "hsl(" || lowered.substr(0, 5) == "hsla(";
    const bool rgb = lowered.substr(0, 4) == "rgb(" || lowered.substr(0, 5) == "rgba(";
    // An rgb text without a slash is left to the older reader in colors.cpp; hsl has no other
    // reader, so it is always handled here.
    if (!hsl && !(rgb && lowered.find('/') != std::string_view::npos)) return std::nullopt;
    std::string_view values[4];
    size_t count = 0;
    bool slash = false;
    if (!functionValues(lowered, values, count, slash)) return kNoColor;
    // Held locally so that a bad channel further down leaves the caller's alpha untouched; it
    // stays empty when there are only three values.
    std::string alphaValue;
    if (count == 4 && !alphaText(values[3], alphaValue)) return kNoColor;
    HostColor color = kNoColor;
    if (hsl) {
        double hue = 0, saturation = 0, lightness = 0;
        if (!hueDegrees(values[0], hue) || !percentFraction(values[1], saturation) ||
            !percentFraction(values[2], lightness)) {
            return kNoColor;
        }
        color = hslColor(hue, saturation, lightness);
    } else {
        int channels[3];
        for (size_t i = 0; i < 3; ++i)
            if (!parseColorComponent(values[i], channels[i])) return kNoColor;
        color = hostColor(channels[0], channels[1], channels[2]);
    }
    alpha = alphaValue;
    return color;
}

}  // namespace cssfilter
