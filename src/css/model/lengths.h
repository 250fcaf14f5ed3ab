#pragma once
// CSS lengths, their units, and the keyword scales for sizes.
#include <cstdint>
#include <string>
#include <string_view>

namespace cssfilter {

enum LengthUnit : int32_t {
    kUnitNone = 0,
    kUnitPt = 1,
    kUnitPx = 2,
    kUnitEm = 3,
    kUnitCm = 4,
    kUnitMm = 5,
    kUnitPc = 6,
    kUnitIn = 7,
    kUnitPercent = 8,
    kUnitKeyword = 9,
};

struct LengthValue {
    double value = 0.0;
    LengthUnit unit = kUnitNone;
    std::string keyword;  // for kUnitKeyword, as written
};

LengthValue parseLength(std::string_view text);
// Double precision, multiplication first, truncated toward zero.
int32_t toTwips(double value, LengthUnit unit);
// -3..+3 for xx-small..xx-large (any case), else 0.
int16_t fontSizeStep(std::string_view keyword);
// 2, 4, 6 for thin, medium, thick (any case), else 0.
int borderWidthPixels(std::string_view keyword);
// The stand-in font of a generic family (exact match), else the name unchanged.
std::string_view substituteGenericFamily(std::string_view family);

}  // namespace cssfilter
