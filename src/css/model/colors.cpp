/*
 * Turns a CSS colour text into a packed HostColor and an alpha text, trying hash forms, then
 * names, then functions. Names come from one sorted map that joins the fixed CSS keywords with the
 * system colours, whose values are asked of Windows when the map is first used. A name resolves to
 * a "#rrggbb" text that goes through parseColor again, so names and literals share one decoding
 * path. The alpha is left empty when the colour has none.
 */
#include "css/model/colors.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/chars.h"
#include "common/text.h"
#include "css/model/color_functions.h"
#include "css/model/lowered_text.h"
#include "platform/platform.h"

namespace cssfilter {
namespace {

struct FixedColor {
    std::string_view name;
    // Must be exactly "#rrggbb": the ColorMap constructor copies the whole text into a seven-byte
    // array without a length check.
    std::string_view text;
};

// The CSS colour keywords (the SVG list, both gray and grey spellings), in byte order.
// mediumpurple and palevioletred keep the values stored files were written with.
constexpr FixedColor kFixedColors[] = {
    {"aliceblue", "#f0f8ff"},
    {"antiquewhite", "#faebd7"},
    {"aqua", "#00ffff"},
    {"aquamarine", "#7fffd4"},
    {"azure", "#f0ffff"},
    {"beige", "#f5f5dc"},
    {"bisque", "#ffe4c4"},
    {"black", "#000000"},
    {"blanchedalmond", "#ffebcd"},
    {"blue", "#0000ff"},
    {"blueviolet", "#8a2be2"},
    {"brown", "#a52a2a"},
    {"burlywood", "#deb887"},
    {"cadetblue", "#5f9ea0"},
    {"chartreuse", "#7fff00"},
    {"chocolate", "#d2691e"},
    {"coral", "#ff7f50"},
    {"cornflowerblue", "#6495ed"},
    {"cornsilk", "#fff8dc"},
    {"crimson", "#dc143c"},
    {"cyan", "#00ffff"},
    {"darkblue", "#00008b"},
    {"darkcyan", "#008b8b"},
    {"darkgoldenrod", "#b8860b"},
    {"darkgray", "#a9a9a9"},
    {"darkgreen", "#006400"},
    {"darkgrey", "#a9a9a9"},
    {"darkkhaki", "#bdb76b"},
    {"darkmagenta", "#8b008b"},
    {"darkolivegreen", "#556b2f"},
    {"darkorange", "#ff8c00"},
    {"darkorchid", "#9932cc"},
    {"darkred", "#8b0000"},
    {"darksalmon", "#e9967a"},
    {"darkseagreen", "#8fbc8f"},
    {"darkslateblue", "#483d8b"},
    {"darkslategray", "#2f4f4f"},
    {"darkslategrey", "#2f4f4f"},
    {"darkturquoise", "#00ced1"},
    {"darkviolet", "#9400d3"},
    {"deeppink", "#ff1493"},
    {"deepskyblue", "#00bfff"},
    {"dimgray", "#696969"},
    {"dimgrey", "#696969"},
    {"dodgerblue", "#1e90ff"},
    {"firebrick", "#b22222"},
    {"floralwhite", "#fffaf0"},
    {"forestgreen", "#228b22"},
    {"fuchsia", "#ff00ff"},
    {"gainsboro", "#dcdcdc"},
    {"ghostwhite", "#f8f8ff"},
    {"gold", "#ffd700"},
    {"goldenrod", "#daa520"},
    {"gray", "#808080"},
    {"green", "#008000"},
    {"greenyellow", "#adff2f"},
    {"grey", "#808080"},
    {"honeydew", "#f0fff0"},
    {"hotpink", "#ff69b4"},
    {"indianred", "#cd5c5c"},
    {"indigo", "#4b0082"},
    {"ivory", "#fffff0"},
    {"khaki", "#f0e68c"},
    {"lavender", "#e6e6fa"},
    {"lavenderblush", "#fff0f5"},
    {"lawngreen", "#7cfc00"},
    {"lemonchiffon", "#fffacd"},
    {"lightblue", "#add8e6"},
    {"lightcoral", "#f08080"},
    {"lightcyan", "#e0ffff"},
    {"lightgoldenrodyellow", "#fafad2"},
    {"lightgray", "#d3d3d3"},
    {"lightgreen", "#90ee90"},
    {"lightgrey", "#d3d3d3"},
    {"lightpink", "#ffb6c1"},
    {"lightsalmon", "#ffa07a"},
    {"lightseagreen", "#20b2aa"},
    {"lightskyblue", "#87cefa"},
    {"lightslategray", "#778899"},
    {"lightslategrey", "#778899"},
    {"lightsteelblue", "#b0c4de"},
    {"lightyellow", "#ffffe0"},
    {"lime", "#00ff00"},
    {"limegreen", "#32cd32"},
    {"linen", "#faf0e6"},
    {"magenta", "#ff00ff"},
    {"maroon", "#800000"},
    {"mediumaquamarine", "#66cdaa"},
    {"mediumblue", "#0000cd"},
    {"mediumorchid", "#ba55d3"},
    {"mediumpurple", "#9370d8"},
    {"mediumseagreen", "#3cb371"},
    {"mediumslateblue", "#7b68ee"},
    {"mediumspringgreen", "#00fa9a"},
    {"mediumturquoise", "#48d1cc"},
    {"mediumvioletred", "#c71585"},
    {"midnightblue", "#191970"},
    {"mintcream", "#f5fffa"},
    {"mistyrose", "#ffe4e1"},
    {"moccasin", "#ffe4b5"},
    {"navajowhite", "#ffdead"},
    {"navy", "#000080"},
    {"oldlace", "#fdf5e6"},
    {"olive", "#808000"},
    {"olivedrab", "#6b8e23"},
    {"orange", "#ffa500"},
    {"orangered", "#ff4500"},
    {"orchid", "#da70d6"},
    {"palegoldenrod", "#eee8aa"},
    {"palegreen", "#98fb98"},
    {"paleturquoise", "#afeeee"},
    {"palevioletred", "#d87093"},
    {"papayawhip", "#ffefd5"},
    {"peachpuff", "#ffdab9"},
    {"peru", "#cd853f"},
    {"pink", "#ffc0cb"},
    {"plum", "#dda0dd"},
    {"powderblue", "#b0e0e6"},
    {"purple", "#800080"},
    {"red", "#ff0000"},
    {"rosybrown", "#bc8f8f"},
    {"royalblue", "#4169e1"},
    {"saddlebrown", "#8b4513"},
    {"salmon", "#fa8072"},
    {"sandybrown", "#f4a460"},
    {"seagreen", "#2e8b57"},
    {"seashell", "#fff5ee"},
    {"sienna", "#a0522d"},
    {"silver", "#c0c0c0"},
    {"skyblue", "#87ceeb"},
    {"slateblue", "#6a5acd"},
    {"slategray", "#708090"},
    {"slategrey", "#708090"},
    {"snow", "#fffafa"},
    {"springgreen", "#00ff7f"},
    {"steelblue", "#4682b4"},
    {"tan", "#d2b48c"},
    {"teal", "#008080"},
    {"thistle", "#d8bfd8"},
    {"tomato", "#ff6347"},
    {"turquoise", "#40e0d0"},
    {"violet", "#ee82ee"},
    {"wheat", "#f5deb3"},
    {"white", "#ffffff"},
    {"whitesmoke", "#f5f5f5"},
    {"yellow", "#ffff00"},
    {"yellowgreen", "#9acd32"},
};

struct SystemColor {
    std::string_view name;
    // The number handed to GetSysColor.
    int index;
};

// The order is free because ColorMap sorts, but names must be lower case, as they are compared
// with lowered text. Two names may share an index, as buttonface and threedface do with 15.
constexpr SystemColor kSystemColors[] = {
    {"activeborder", 10},     {"activecaption", 2},       {"appworkspace", 12},      {"background", 1},
    {"buttonface", 15},       {"buttonhighlight", 20},    {"buttontext", 18},        {"captiontext", 9},
    {"greytext", 17},         {"highlight", 13},          {"highlighttext", 14},     {"inactiveborder", 11},
    {"inactivecaption", 3},   {"infobackground", 24},     {"infotext", 23},          {"menu", 4},
    {"menutext", 7},          {"scrollbar", 0},           {"threeddarkshadow", 21},  {"threedface", 15},
    {"threedhighlight", 20},  {"threedlightshadow", 22},  {"threedshadow", 16},      {"window", 5},
    {"windowframe", 6},       {"windowtext", 8},
};

constexpr size_t kFixedCount = std::size(kFixedColors);
constexpr size_t kSystemCount = std::size(kSystemColors);
// Adding or removing a colour means changing these counts too; a slip in the tables stops the
// build.
static_assert(kFixedCount == 147);
static_assert(kSystemCount == 26);

// Evaluated while compiling. A strict rise between neighbours proves the fixed names both sorted
// and distinct; the system names, which are not sorted, are compared pair by pair and against each
// fixed name. A duplicate would leave find returning whichever entry the sort put first.
constexpr bool namesDistinct() {
    for (size_t i = 0; i < kFixedCount; ++i) {
        if (i > 0 && !(kFixedColors[i - 1].name < kFixedColors[i].name)) return false;
        for (const SystemColor& system : kSystemColors) {
            if (system.name == kFixedColors[i].name) return false;
        }
    }
    for (size_t i = 0; i < kSystemCount; ++i) {
        for (size_t j = i + 1; j < kSystemCount; ++j) {
            if (kSystemColors[i].name == kSystemColors[j].name) return false;
        }
    }
    return true;
}
static_assert(namesDistinct());

// A "#" and six hexadecimal digits.
constexpr size_t kColorTextLength = 7;

// The name only views a literal of the tables, but the text is a copy, since a system colour's
// text comes from a temporary string. It has no terminating zero, so its length must travel with
// it.
struct NamedColor {
    std::string_view name;
    std::array<char, kColorTextLength> text;
};

// Sorted by name; built once, read-only afterwards.
class ColorMap {
public:
    // The two loops fill all 173 entries, which the sort and the search over the whole array rely
    // on; an unfilled entry would have an empty name and sort to the front.
    ColorMap() {
        for (const FixedColor& fixed : kFixedColors) {
            NamedColor& entry = entries_[count_++];
            entry.name = fixed.name;
            std::copy(fixed.text.begin(), fixed.text.end(), entry.text.begin());
        }
        for (const SystemColor& system : kSystemColors) {
            NamedColor& entry = entries_[count_++];
            entry.name = system.name;
            // The system colour is captured here, once; a later change of the desktop colours does
            // not reach the map.
            const std::string text = systemColorText(system.index);
            std::copy_n(text.begin(), std::min(text.size(), kColorTextLength), entry.text.begin());
        }
        // Needed although the fixed table is already in order, because the system names were
        // appended after it: activeborder has to move ahead of aliceblue for the binary search to
        // work.
        std::sort(entries_.begin(), entries_.end(),
                  [](const NamedColor& a, const NamedColor& b) { return a.name < b.name; });
    }

    // The comparison is exact, so the name must already be in lower case. The returned view points
    // into the map's own storage and is valid as long as the map is.
    std::optional<std::string_view> find(std::string_view name) const {
        auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                                   [](const NamedColor& entry, std::string_view key) { return entry.name < key; });
        // lower_bound gives the first name not less than the key, which may be another name: "blu"
        // lands on blue and is refused here.
        if (it == entries_.end() || it->name != name) return std::nullopt;
        return std::string_view(it->text.data(), it->text.size());
    }

private:
    std::array<NamedColor, kFixedCount + kSystemCount> entries_{};
    size_t count_ = 0;
};

// The map is built on the first call, and the language makes that construction happen once even
// when several threads arrive together. Waiting until then also keeps GetSysColor out of program
// start-up.
const ColorMap& colorMap() {
    static const ColorMap map;
    return map;
}

// Meaningful only for a byte that passed isHexDigitByte; the last line assumes A-F.
int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Reads the text the way strtol(text, nullptr, 16) does: leading white space, a sign and
// a 0x prefix are taken, reading stops at the first non-hex byte, nothing read gives 0.
uint32_t readHexNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isSpaceByte(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The prefix counts only when a hexadecimal digit follows it. In "0x" alone the zero is read
    // as the number and reading stops at the x.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        isHexDigitByte(static_cast<unsigned char>(text[i + 2]))) {
        i += 2;
    }
    // Unsigned, so longer input wraps instead of overflowing; the six characters parseHashColor
    // passes need at most 24 bits.
    uint32_t value = 0;
    for (; i < text.size() && isHexDigitByte(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 16 + static_cast<uint32_t>(hexDigitValue(text[i]));
    }
    // The negation is unsigned too: "-1" gives 0xFFFFFFFF.
    return negative ? 0u - value : value;
}

// Takes the three-digit and six-digit forms by length alone and leaves the digits to
// readHexNumber, so a non-hexadecimal byte ends the number without making the colour fail:
// "#12zz00" reads as 0x12, a blue of 18.
HostColor parseHashColor(std::string_view text) {
    std::string expanded;
    if (text.size() == 4) {
        expanded = "#RRGGBB";
        // Each digit is written twice over the placeholder letters, so "#f80" becomes "#ff8800".
        for (size_t i = 0; i < 3; ++i) expanded[1 + 2 * i] = expanded[2 + 2 * i] = text[1 + i];
        // The view now points into expanded, which is declared outside the block so that it
        // outlives the reads below.
        text = expanded;
    }
    if (text.size() != 7) return kNoColor;
    const uint32_t v = readHexNumber(text.substr(1));
    // Swaps the outer bytes, since the text has red first and HostColor has red lowest: 0xff8800
    // becomes 0x0088ff.
    return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
}

// substr shortens itself to the text's length, so a text shorter than the prefix simply compares
// unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Handles the rgb and rgba texts that parseColorFunction declined. The name fixes the number of
// values, three for rgb and four for rgba, and any other count gives kNoColor.
HostColor parseFunctionalColor(std::string_view lowered, std::string& alpha) {
    size_t expected = 0;
    if (startsWith(lowered, "rgba(")) {
        expected = 4;
    } else if (startsWith(lowered, "rgb(")) {
        expected = 3;
    } else {
        return kNoColor;
    }
    const size_t open = lowered.find('(');
    const size_t close = lowered.rfind(')');
    std::string_view inner = lowered.substr(open + 1);
    // A missing closing parenthesis is tolerated: "rgb(1, 2, 3" takes everything after the opening
    // one.
    if (close != std::string_view::npos && close > open) inner = lowered.substr(open + 1, close - open - 1);
    std::string_view pieces[4];
    if (splitAnyInto(inner, ", ", pieces, 4) != expected) return kNoColor;
    int channels[3] = {0, 0, 0};
    for (size_t i = 0; i < 3; ++i) {
        if (!parseColorComponent(pieces[i], channels[i])) return kNoColor;
    }
    // The alpha is passed on as written, neither checked nor clamped, and only once all three
    // channels have been read.
    if (expected == 4) alpha.assign(pieces[3]);
    return static_cast<HostColor>(channels[0]) | (static_cast<HostColor>(channels[1]) << 8) |
           (static_cast<HostColor>(channels[2]) << 16);
}

}  // namespace

// Expects a lower-case name; parseColor lowers its text before asking.
std::optional<std::string_view> NamedColors::lookup(std::string_view name) {
    return colorMap().find(name);
}

HostColor parseColor(std::string_view text, std::string& alpha) {
    // Cleared before anything is read, so no alpha of an earlier call survives. The text must
    // therefore not be a view into the same string.
    alpha.clear();
    text = trimTrailing(text);
    if (text.empty()) return kNoColor;
    if (text[0] == '#') {
        // The forms with alpha go first; an empty result means the length was not 5 or 9, and the
        // plain hash reader takes over.
        if (auto color = parseHashAlphaColor(text, alpha)) return *color;
        return parseHashColor(text);
    }
    const LoweredText lowered(text);
    // Recurses once at most, since the texts in the map begin with "#" and return from the branch
    // above.
    if (auto named = NamedColors::lookup(lowered)) return parseColor(*named, alpha);
    // Must come before parseFunctionalColor, which knows neither hsl nor the slash. A kNoColor
    // from here is final; only an empty result falls through.
    if (auto color = parseColorFunction(lowered, alpha)) return *color;
    return parseFunctionalColor(lowered, alpha);
}

// For callers that have no use for the alpha, which is read and dropped.
HostColor parseColor(std::string_view text) {
    std::string alpha;
    return parseColor(text, alpha);
}

// Takes plain digits with an optional percent sign; a sign or a decimal point makes it fail, and
// channel is then left unchanged. Too large a value is clamped, so "300" gives 255 and "150%"
// counts as 100%.
bool parseColorComponent(std::string_view piece, int& channel) {
    const bool percent = !piece.empty() && piece.back() == '%';
    const std::string_view number = percent ? piece.substr(0, piece.size() - 1) : piece;
    // Large enough to clamp, small enough never to overflow.
    constexpr int kCap = 100000;
    int value = 0;
    for (char c : number) {
        if (!isDigitByte(static_cast<unsigned char>(c))) return false;
        // With the cap applied at each digit the largest intermediate is 100000 * 10 + 9, well
        // within int however long the text is.
        value = std::min(value * 10 + (c - '0'), kCap);
    }
    if (percent) {
        // 2.55 is 255 / 100, so 20% gives 51.
        channel = static_cast<int>(roundHalfAway(std::min(value, 100) * 2.55));
    } else {
        channel = std::min(value, 255);
    }
    return true;
}

// The result is always seven characters, the length ColorMap stores, with lower-case digits.
std::string systemColorText(int index) {
    const COLORREF c = GetSysColor(index);
    // A COLORREF holds red in its lowest byte, so taking the bytes upwards gives the order the
    // text needs: 0x00C8D0D4 becomes "#d4d0c8".
    const unsigned channels[3] = {c & 0xFFu, (c >> 8) & 0xFFu, (c >> 16) & 0xFFu};
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text = "#";
    for (unsigned channel : channels) {
        text += kDigits[channel >> 4];
        text += kDigits[channel & 0xF];
    }
    return text;
}

}  // namespace cssfilter
