// A structure-aware mutator for the style-sheet targets (import, roundtrip). Most steps cut the
// text into rules, selectors and declarations and change it at that level: rules added, dropped,
// doubled and swapped, selectors and values replaced by generated ones, comments, at-rules,
// byte-order marks and code-page bytes put in, names and values made long and selector lists
// made wide. The rest are libFuzzer's own byte mutations, so nothing it would find is lost.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// Produces new style sheets from old ones by cutting text into top-level pieces, changing one and
// joining them again. LLVMFuzzerCustomMutator sends a quarter of its calls straight to
// LLVMFuzzerMutate and the rest through mutateSheet, which picks one of fourteen steps. Small
// generators build on each other for fresh text: number and colour feed value, value feeds
// declaration, and declaration and selector feed rule. LLVMFuzzerCustomCrossOver uses the same
// cutting to mix two sheets. They share no state but the generator passed by reference, so the
// order of draws decides the outcome, and both entry points cut their text to the space given.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

using Random = std::minstd_rand;

// The table's length is taken from its type, so entries can be added without touching any count.
template <size_t N>
std::string_view pick(Random& random, const std::string_view (&table)[N]) {
    return table[random() % N];
}

// Gives 0 for n = 0 rather than dividing by zero; callers that index with the result check for an
// empty container first.
size_t below(Random& random, size_t n) { return n == 0 ? 0 : random() % n; }

constexpr std::string_view kTypeNames[] = {"body", "p", "h1", "h2", "h3", "h4", "h5", "h6", "li", "ul", "ol", "table",
                                           "td", "th", "tr", "pre", "blockquote", "a", "em", "strong", "span", "div",
                                           "code", "caption", "*", "[NORMAL]", "NORMAL", "Heading 1"};
// Pieces glued together without regard to validity. In ".\\31 23" the escape stands for the digit
// 1 and the blank ends it, so the class is named 123. "\\110000" lies above the last code point,
// 10FFFF, and "\\D800" is a surrogate. A lone \xe9 is not valid UTF-8, while \xc3\xa9 is. No entry
// may be empty: longPiece repeats one until a length is reached and would never end.
constexpr std::string_view kNameParts[] = {".note", ".x", "#main", ":first-child", ":hover", "[type=text]", " > ",
                                           " ", "+", ".\\31 23", "\\e9t\\E9", "\xe9", "\xc3\xa9", "\x80", "\\",
                                           "-", "_", "\\0", "\\110000", "\\D800", "\xf0\x9f\x98\x80"};
constexpr std::string_view kProperties[] = {
    "color", "background", "background-color", "font", "font-family", "font-size", "font-weight", "font-style",
    "text-decoration", "text-align", "text-indent", "line-height", "margin", "margin-left", "margin-top",
    "margin-right", "margin-bottom", "padding", "padding-left", "border", "border-top", "border-left-width",
    "border-color", "border-style", "border-width", "display", "position", "top", "left", "width", "height",
    "float", "white-space", "list-style", "list-style-type", "page-break-before", "page-break-after", "z-index",
    "opacity", "vertical-align", "widows", "orphans", "page-break-inside", "text-transform", "unknown-prop", "-x"};
constexpr std::string_view kKeywords[] = {
    "inherit", "none", "auto", "normal", "bold", "bolder", "italic", "underline", "line-through", "center",
    "justify", "right", "left", "block", "inline", "list-item", "table", "table-cell", "table-row", "inline-table",
    "absolute", "relative", "fixed", "static", "pre", "nowrap", "always", "avoid", "disc", "circle", "square",
    "decimal", "lower-roman", "upper-alpha", "solid", "double", "dotted", "thin", "medium", "thick", "x-large",
    "smaller", "larger", "transparent", "ButtonFace", "Window", "WindowText", "Highlight", "red", "navy",
    "\"Times New Roman\"", "Arial", "serif", "'Courier New', monospace", "!important"};
// The empty unit leaves a bare number, and "e3" turns 12 into the exponent form 12e3.
constexpr std::string_view kUnits[] = {"pt", "px", "em", "ex", "in", "cm", "mm", "pc", "%", "", "PT", "e3", "x"};
// Values on and just past the 16-bit and 32-bit limits, next to forms such as "12." and "1.2.3"
// that test where a number ends.
constexpr std::string_view kNumbers[] = {"0", "1", "1.5", "-12", ".25", "100", "32767", "32768", "-32769",
                                         "65535", "2147483647", "4294967296", "1e9", "0.0001", "999999999999",
                                         "-0", "+3", "12.", "1.2.3"};
// Some are left open or closed without an opening, so they can swallow the rules after them or
// stand as stray text.
constexpr std::string_view kComments[] = {"/* */", "/**/", "/* a } b { c ; */", "<!--", "-->", "/*", "*/",
                                          "/* \xe9 */", "//", "\n", "\r\n", "\t", "\f", "\0"};
constexpr std::string_view kAtRules[] = {
    "@import url(x.css);", "@import \"a.css\" screen;", "@charset \"utf-8\";", "@page { margin: 1in }",
    "@page :first { size: landscape }", "@font-face { font-family: x; src: url(f) }", "@media print { p { color: red } }",
    "@media screen, print { h1 { font-size: 2em } @media x { em { } } }", "@unknown foo { bar } baz;", "@",
    "@media {", "@import", "@charset"};
// The UTF-8 mark and both UTF-16 marks, and beginnings of them cut short.
constexpr std::string_view kMarks[] = {"\xef\xbb\xbf", "\xff\xfe", "\xfe\xff", "\xef\xbb", "\xff", "\0\0"};

std::string number(Random& random) {
    return std::string(pick(random, kNumbers)) + std::string(pick(random, kUnits));
}

std::string colour(Random& random) {
    static constexpr char kHex[] = "0123456789abcdefABCDEFg";
    switch (random() % 5) {
        case 0: {
            std::string out = "#";
            // The octal escapes are digit counts, not text: 3, 6, 4, 2, 7 or 1. Wrong lengths are
            // wanted as much as right ones.
            const size_t n = std::string_view("\3\6\4\2\7\1")[below(random, 6)];
            // The -1 leaves out the terminator. The last of the 23 characters is g, which is no
            // hex digit, so a colour is now and then malformed.
            for (size_t i = 0; i < n; ++i) out += kHex[below(random, sizeof kHex - 1)];
            return out;
        }
        case 1: return "rgb(" + number(random) + "," + number(random) + "," + number(random) + ")";
        case 2: return "rgba(" + number(random) + ", " + number(random) + ", " + number(random) + ", " + number(random) + ")";
        case 3: return "rgb(" + number(random) + ")";
        default: return std::string(pick(random, kKeywords));
    }
}

std::string value(Random& random) {
    std::string out;
    const size_t parts = 1 + below(random, 4);
    for (size_t i = 0; i < parts; ++i) {
        if (i) out += random() % 8 ? " " : ",";
        switch (random() % 6) {
            case 0: case 1: out += number(random); break;
            case 2: out += colour(random); break;
            // One time in four this is a string whose closing quote is left out, so it may run on
            // into what follows.
            case 3: out += random() % 4 ? "url(" + std::string(pick(random, kNameParts)) + ")" : "\"" + std::string(pick(random, kNameParts)); break;
            default: out += pick(random, kKeywords);
        }
    }
    return out;
}

// An optional type name and up to two parts, for instance h1.note:hover. When both come out empty,
// "p" stands in, so the result is never empty.
std::string selector(Random& random) {
    std::string out;
    if (random() % 4) out += pick(random, kTypeNames);
    const size_t parts = below(random, 3);
    for (size_t i = 0; i < parts; ++i) out += pick(random, kNameParts);
    return out.empty() ? "p" : out;
}

std::string declaration(Random& random) {
    return std::string(pick(random, kProperties)) + (random() % 8 ? ": " : " ") + value(random);
}

// One to three selectors and one to four declarations. Semicolons and, one time in sixteen, the
// closing brace are left out, so the next rule may end up inside this one's block.
std::string rule(Random& random) {
    std::string out = selector(random);
    for (size_t n = below(random, 3); n; --n) out += ", " + selector(random);
    out += " { ";
    for (size_t n = 1 + below(random, 4); n; --n) out += declaration(random) + (random() % 6 ? "; " : " ");
    out += random() % 16 ? "}\n" : "\n";
    return out;
}

// The text cut after each top-level closing brace (and at-rule semicolon): the pieces put
// back together give the text unchanged.
std::vector<std::string> rulesOf(const std::string& text) {
    std::vector<std::string> rules;
    size_t start = 0;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{') ++depth;
        else if (c == '}' && depth > 0 && --depth == 0) {
            rules.push_back(text.substr(start, i + 1 - start));
            start = i + 1;
        } else if (c == ';' && depth == 0) {
            rules.push_back(text.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    // Keeps the tail, such as an unclosed rule or trailing blanks; without it joined would lose
    // text. Empty text gives no pieces, which callers must allow for.
    if (start < text.size()) rules.push_back(text.substr(start));
    return rules;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) out += part;
    return out;
}

// A place between two declarations of `rule` (after its brace or a semicolon), or npos.
size_t declarationBoundary(Random& random, const std::string& rule) {
    // A place may equal rule.size(), as after "@import url(x.css);", which is still a valid
    // position to insert at. Braces of nested rules count as well.
    std::vector<size_t> places;
    for (size_t i = 0; i < rule.size(); ++i)
        if (rule[i] == '{' || rule[i] == ';') places.push_back(i + 1);
    return places.empty() ? std::string::npos : places[below(random, places.size())];
}

// Replaces the value of one declaration of `rule` (the text after a colon up to ';' or '}').
bool replaceValue(Random& random, std::string& rule) {
    std::vector<size_t> colons;
    const size_t brace = rule.find('{');
    if (brace == std::string::npos) return false;
    // Starts at the brace, so the colon of a selector such as a:hover is not taken for a
    // declaration's.
    for (size_t i = brace; i < rule.size(); ++i)
        if (rule[i] == ':') colons.push_back(i + 1);
    if (colons.empty()) return false;
    const size_t from = colons[below(random, colons.size())];
    // In "p { color: red; }" this replaces " red" and leaves the semicolon. A value with neither
    // end mark runs to the end of the piece.
    size_t to = rule.find_first_of(";}", from);
    if (to == std::string::npos) to = rule.size();
    rule.replace(from, to - from, " " + value(random));
    return true;
}

// Takes out one stretch between end marks, with its semicolon but never the closing brace. For "p
// { a: b; c: d }" the spans are 3 to 9 and 9 to 15, and dropping the second leaves "p { a: b;}". A
// span may be empty, as in "p {}", and then nothing changes although the result is true.
bool dropDeclaration(Random& random, std::string& rule) {
    const size_t brace = rule.find('{');
    if (brace == std::string::npos) return false;
    std::vector<std::pair<size_t, size_t>> spans;
    size_t start = brace + 1;
    for (size_t i = start; i < rule.size(); ++i)
        if (rule[i] == ';' || rule[i] == '}') {
            spans.emplace_back(start, i + (rule[i] == ';' ? 1 : 0));
            start = i + 1;
        }
    if (spans.empty()) return false;
    const auto [from, to] = spans[below(random, spans.size())];
    rule.erase(from, to - from);
    return true;
}

// Makes one name or value long: a piece repeated up to a length picked on a rough log scale.
std::string longPiece(Random& random, size_t room) {
    static constexpr size_t kLengths[] = {31, 32, 33, 255, 256, 1000, 4096, 32766, 32767, 32768, 65535};
    // The smaller of two picks: long inputs slow every later execution, so most stay short.
    const size_t length = std::min(kLengths[std::min(below(random, std::size(kLengths)), below(random, std::size(kLengths)))], room);
    // The piece is made of whole units and so may stay short of the length: ".note" for 32 gives
    // 30 characters.
    const std::string_view unit = random() % 3 ? std::string_view("a") : pick(random, kNameParts);
    std::string out;
    while (out.size() + unit.size() <= length) out += unit;
    return out;
}

std::string mutateSheet(Random& random, std::string text, size_t maxSize) {
    std::vector<std::string> rules = rulesOf(text);
    // One more than the last index is allowed, since this is a place to insert at and may be the
    // end; it also works when there are no pieces.
    const size_t at = below(random, rules.size() + 1);
    // Compared first because the unsigned subtraction would wrap for a text already at or over the
    // limit. Only the steps that can add much text look at it; the rest rely on the caller's cut.
    const size_t room = maxSize > text.size() ? maxSize - text.size() : 0;
    switch (random() % 14) {
        case 0: rules.insert(rules.begin() + static_cast<std::ptrdiff_t>(at), rule(random)); break;
        case 1: if (!rules.empty()) rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(below(random, rules.size()))); break;
        case 2:  // the same selector twice: distinct names, later declarations
            if (!rules.empty()) {
                const std::string copy = rules[below(random, rules.size())];
                rules.insert(rules.begin() + static_cast<std::ptrdiff_t>(at), copy);
            }
            break;
        case 3:
            if (rules.size() > 1) std::swap(rules[below(random, rules.size())], rules[below(random, rules.size())]);
            break;
        case 4:
            if (!rules.empty()) {
                std::string& r = rules[below(random, rules.size())];
                const size_t brace = r.find('{');
                // Replaces everything before the first brace. Pieces without one, such as an
                // @import, are left alone.
                if (brace != std::string::npos) r.replace(0, brace, selector(random) + " ");
            }
            break;
        case 5:
            if (!rules.empty()) {
                std::string& r = rules[below(random, rules.size())];
                const size_t place = declarationBoundary(random, r);
                if (place != std::string::npos) r.insert(place, " " + declaration(random) + ";");
            }
            break;
        case 6: if (!rules.empty()) dropDeclaration(random, rules[below(random, rules.size())]); break;
        case 7: if (!rules.empty()) replaceValue(random, rules[below(random, rules.size())]); break;
        case 8: rules.insert(rules.begin() + static_cast<std::ptrdiff_t>(at), std::string(pick(random, kComments))); break;
        case 9: rules.insert(rules.begin() + static_cast<std::ptrdiff_t>(at), std::string(pick(random, kAtRules))); break;
        case 10: {  // byte-order marks and code-page bytes, at the start or anywhere
            std::string joinedText = joined(rules);
            const std::string_view mark = random() % 2 ? pick(random, kMarks) : pick(random, kNameParts);
            // The place is chosen in the joined text, not between pieces, so a mark can split a
            // name or a value.
            const size_t place = random() % 2 ? 0 : below(random, joinedText.size() + 1);
            if (random() % 4 == 0 && joinedText.compare(0, mark.size(), mark) == 0) joinedText.erase(0, mark.size());
            else joinedText.insert(place, mark);
            return joinedText;
        }
        case 11: {  // a long selector name or value
            // The 32 bytes held back cover the text around the piece: the longer form adds 21,
            // counting the leading p.
            std::string r = "p" + longPiece(random, room > 32 ? room - 32 : 0);
            r = random() % 2 ? r + " { color: red }\n" : "p { font-family: " + r + " }\n";
            rules.insert(rules.begin() + static_cast<std::ptrdiff_t>(at), r);
            break;
        }
        case 12: {  // a wide selector list
            std::string r = selector(random);
            // The nested draw favours short lists but can reach 5000. Eight bytes are reckoned for
            // each entry, so 800 bytes of room allow 100; ",h4999" takes 6, though a generated
            // selector may take more.
            const size_t count = std::min<size_t>(1 + below(random, 1 + below(random, 5000)), room / 8);
            for (size_t i = 0; i < count; ++i) r += random() % 4 ? ",h" + std::to_string(i) : "," + selector(random);
            rules.insert(rules.begin() + static_cast<std::ptrdiff_t>(at), r + " { margin: 1pt }\n");
            break;
        }
        default: {  // a whole UTF-16 sheet, the units of the 8-bit text after a mark
            // Each byte becomes two and the mark adds two more. A sheet too large for that leaves
            // the switch and comes back unchanged.
            if (text.size() * 2 + 4 > maxSize) break;
            const bool big = random() % 2;
            std::string wide = big ? "\xfe\xff" : "\xff\xfe";
            // Bytes are widened one by one, not decoded: p becomes 00 70 or 70 00, and a two-byte
            // UTF-8 character becomes two units.
            for (char c : joined(rules)) {
                wide += big ? '\0' : c;
                wide += big ? c : '\0';
            }
            return wide;
        }
    }
    return joined(rules);
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    Random random(seed);
    if (random() % 4 == 0) return LLVMFuzzerMutate(data, size, maxSize);
    std::string text = mutateSheet(random, std::string(reinterpret_cast<const char*>(data), size), maxSize);
    // Dropping the only rule leaves nothing. `data` has not been written yet, so the byte
    // mutations start from the original input.
    if (text.empty()) return LLVMFuzzerMutate(data, size, maxSize);
    // The cut may fall inside a rule, which is just one more broken sheet to try.
    const size_t out = std::min(text.size(), maxSize);
    std::memcpy(data, text.data(), out);
    return out;
}

// Rules of one sheet spliced into the other at a rule boundary.
extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2,
                                            uint8_t* out, size_t maxOutSize, unsigned int seed) {
    Random random(seed);
    std::vector<std::string> first = rulesOf(std::string(reinterpret_cast<const char*>(data1), size1));
    const std::vector<std::string> second = rulesOf(std::string(reinterpret_cast<const char*>(data2), size2));
    if (!second.empty()) {
        const size_t from = below(random, second.size());
        // Takes at least one piece and never passes the end: with five pieces and from = 3, `to`
        // is 4 or 5.
        const size_t to = from + 1 + below(random, second.size() - from);
        first.insert(first.begin() + static_cast<std::ptrdiff_t>(below(random, first.size() + 1)),
                     second.begin() + static_cast<std::ptrdiff_t>(from), second.begin() + static_cast<std::ptrdiff_t>(to));
    }
    const std::string text = joined(first);
    // The spliced sheet can be as long as both inputs together, so it is cut to the output's size.
    const size_t n = std::min(text.size(), maxOutSize);
    std::memcpy(out, text.data(), n);
    return n;
}
