// A block chunk into declarations: cut at ";", filter the bytes of names and values,
// and hand each declaration to the handler of its property.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/byte_search.h"
#include "common/chars.h"
#include "common/text.h"
#include "css/model/lowered_text.h"
#include "css/reader/custom_properties.h"
#include "css/reader/modern_values.h"
#include "css/reader/reader_internal.h"
#include "css/reader/var_substitution.h"

namespace cssfilter::reader {
namespace {

constexpr bool isNameByte(unsigned char c) { return isAlnumByte(c) || c == '-' || c == '*'; }

// Bytes from 0x80 up are letters of the system code page.
constexpr bool isValueByte(unsigned char c) {
    if (isAlnumByte(c) || c >= 0x80) return true;
    switch (c) {
        case '#': case '.': case '-': case '(': case ')': case ',':
        case '"': case '\'': case '%': case '/':
        // Face names such as "M+ 1p" and Noto_Sans hold them.
        case '+': case '_':
            return true;
        default:
            return false;
    }
}

struct DeclarationBytes {
    bool name[256] = {};
    bool value[256] = {};
    bool valueOrSpace[256] = {};
};

constexpr DeclarationBytes makeDeclarationBytes() {
    DeclarationBytes bytes;
    for (int c = 0; c < 256; ++c) {
        bytes.name[c] = isNameByte(static_cast<unsigned char>(c));
        bytes.value[c] = isValueByte(static_cast<unsigned char>(c));
        bytes.valueOrSpace[c] = bytes.value[c] || c == ' ';
    }
    return bytes;
}

constexpr DeclarationBytes kDeclarationBytes = makeDeclarationBytes();

#if defined(__SSE2__)
__m128i inRange(__m128i x, char low, char high) {
    // Signed compares: bytes from 0x80 up are negative, so never in an ASCII range.
    return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(low - 1))),
                         _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(high + 1))));
}

__m128i isAlnum(__m128i x) {
    return _mm_or_si128(inRange(x, '0', '9'), _mm_or_si128(inRange(x, 'A', 'Z'), inRange(x, 'a', 'z')));
}

__m128i is(__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); }

// Sixteen bytes at a time, the end of the run of bytes from `at` up to the first that
// `stops` (the mask of a block's bytes that end the run) finds; the last few are left to the
// caller.
template <typename Stops>
size_t runEnd(std::string_view text, size_t at, Stops stops) {
    while (text.size() - at >= 16) {
        const int stop = stops(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at)));
        if (stop != 0) return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(stop)));
        at += 16;
    }
    return at;
}
#endif

#if defined(__SSE2__)
[[gnu::always_inline]] inline int nameBytes(__m128i x) {
    return _mm_movemask_epi8(_mm_or_si128(isAlnum(x), _mm_or_si128(is(x, '-'), is(x, '*'))));
}
#endif

// The end of the run of name bytes from `at`: sixteen bytes at a time, the last block
// overlapping those walked already.
size_t nameRunEnd(std::string_view text, size_t at) {
#if defined(__SSE2__)
    const char* const data = text.data();
    const size_t size = text.size();
    if (size >= 16) {
        for (; size - at > 16; at += 16) {
            const int stop = ~nameBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at))) & 0xFFFF;
            if (stop != 0) return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(stop)));
        }
        const size_t last = size - 16;
        const int kept = nameBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + last)));
        const unsigned stop = (~static_cast<unsigned>(kept) & 0xFFFFu) >> (at - last);
        return stop != 0 ? at + static_cast<size_t>(__builtin_ctz(stop)) : size;
    }
#endif
    const bool(&keep)[256] = kDeclarationBytes.name;
    while (at < text.size() && keep[static_cast<unsigned char>(text[at])]) ++at;
    return at;
}

// The first byte from `at` on that is no space, the chunk's size for none: a block of sixteen
// first, as most declarations begin with a line break and its indent.
[[gnu::always_inline]] inline size_t skipSpaces(std::string_view chunk, size_t at) {
#if defined(__SSE2__)
    if (chunk.size() - at >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk.data() + at));
        const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(is(x, ' '))) & 0xFFFFu;
        if (other != 0) return at + static_cast<size_t>(__builtin_ctz(other));
        at += 16;
    }
#endif
    while (at < chunk.size() && chunk[at] == ' ') ++at;
    return at;
}

#if defined(__SSE2__)
// The bytes of a block that are neither value bytes nor spaces: fewer compares than naming
// the bytes kept, as they lie in a few short ranges.
[[gnu::always_inline]] inline int valueStops(__m128i x) {
    const __m128i control = _mm_and_si128(_mm_cmplt_epi8(x, _mm_set1_epi8(' ')), _mm_cmpgt_epi8(x, _mm_set1_epi8(-1)));
    const __m128i single =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(is(x, '!'), is(x, '$')), _mm_or_si128(is(x, '&'), is(x, '*'))), is(x, '`'));
    // ":" to "@", "[" to "^", and "{" to 0x7F.
    const __m128i ranges = _mm_or_si128(_mm_or_si128(inRange(x, ':', '@'), inRange(x, '[', '^')),
                                        _mm_cmpgt_epi8(x, _mm_set1_epi8('z')));
    return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(control, single), ranges));
}
#endif

// Which bytes the run of a value holds that the steps after the cut look for.
struct ValueMarks {
    bool parenthesis = false;  // a "(": no var() without one
    bool em = false;           // an "m" or "M": no rem without one
};

constexpr uint8_t kParenthesis = 1;
constexpr uint8_t kEm = 2;
constexpr std::array<uint8_t, 256> kValueMarkBytes = [] {
    std::array<uint8_t, 256> marks{};
    marks['('] = kParenthesis;
    marks['m'] = marks['M'] = kEm;
    return marks;
}();

// The end of the run of value bytes and spaces from `at` in a chunk, and the marks of the
// run's bytes: sixteen bytes at a time, the last block overlapping those walked already.
size_t valueRunEndInChunk(std::string_view chunk, size_t at, ValueMarks& marks) {
#if defined(__SSE2__)
    const char* const data = chunk.data();
    const size_t size = chunk.size();
    if (size >= 16) {
        unsigned parenthesis = 0;
        unsigned em = 0;
        // The bytes of the block below `stop` (none: all) that are "(", and "m" in either case.
        const auto mark = [&](__m128i x, unsigned stop, unsigned shift) {
            const unsigned below = stop != 0 ? (stop & (0u - stop)) - 1 : 0xFFFFu;
            parenthesis |= (static_cast<unsigned>(_mm_movemask_epi8(is(x, '('))) >> shift) & below;
            em |= (static_cast<unsigned>(_mm_movemask_epi8(is(_mm_or_si128(x, _mm_set1_epi8(0x20)), 'm'))) >> shift) &
                  below;
        };
        size_t end = size;
        for (; size - at > 16; at += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            const auto stop = static_cast<unsigned>(valueStops(x));
            mark(x, stop, 0);
            if (stop != 0) {
                end = at + static_cast<size_t>(__builtin_ctz(stop));
                break;
            }
        }
        if (end == size) {
            const size_t last = size - 16;
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + last));
            const unsigned shift = static_cast<unsigned>(at - last);
            const unsigned stop = static_cast<unsigned>(valueStops(x)) >> shift;
            mark(x, stop, shift);
            if (stop != 0) end = at + static_cast<size_t>(__builtin_ctz(stop));
        }
        marks.parenthesis = parenthesis != 0;
        marks.em = em != 0;
        return end;
    }
#endif
    const bool(&keepOrSpace)[256] = kDeclarationBytes.valueOrSpace;
    uint8_t seen = 0;
    for (; at < chunk.size() && keepOrSpace[static_cast<unsigned char>(chunk[at])]; ++at)
        seen |= kValueMarkBytes[static_cast<unsigned char>(chunk[at])];
    marks.parenthesis = (seen & kParenthesis) != 0;
    marks.em = (seen & kEm) != 0;
    return at;
}

// The end of the run of value bytes and spaces from `at`.
size_t valueRunEnd(std::string_view text, size_t at) {
#if defined(__SSE2__)
    at = runEnd(text, at, valueStops);
#endif
    const bool(&keepOrSpace)[256] = kDeclarationBytes.valueOrSpace;
    while (at < text.size() && keepOrSpace[static_cast<unsigned char>(text[at])]) ++at;
    return at;
}

// The name bytes of `text`, in order: a view when they stand together, else copied.
std::string_view filterName(std::string_view text, std::string& scratch) {
    const bool(&keep)[256] = kDeclarationBytes.name;
    size_t first = 0;
    while (first < text.size() && !keep[static_cast<unsigned char>(text[first])]) ++first;
    const size_t end = nameRunEnd(text, first);
    size_t rest = end;
    while (rest < text.size() && !keep[static_cast<unsigned char>(text[rest])]) ++rest;
    if (rest == text.size()) return text.substr(first, end - first);
    scratch.clear();
    for (const char ch : text.substr(first))
        if (keep[static_cast<unsigned char>(ch)]) scratch.push_back(ch);
    return scratch;
}

// The value bytes of `text`, white space after the first of them kept as a space: a view
// when nothing else is in the way, else copied.
std::string_view filterValue(std::string_view text, std::string& scratch) {
    const bool(&keep)[256] = kDeclarationBytes.value;
    size_t first = 0;
    while (first < text.size() && !keep[static_cast<unsigned char>(text[first])]) ++first;
    const size_t end = valueRunEnd(text, first);
    if (end == text.size()) return text.substr(first);
    scratch.assign(text.data() + first, end - first);
    for (const char ch : text.substr(end)) {
        const auto c = static_cast<unsigned char>(ch);
        if (keep[c]) {
            scratch.push_back(ch);
        } else if (isSpaceByte(c)) {
            scratch.push_back(' ');
        }
    }
    return scratch;
}

// Where the colon of a declaration's text is when its name bytes stand together right before
// it, with only other bytes (no colon) ahead of them, and those name bytes: the colon and the
// name in one pass. npos when the text is written otherwise.
size_t colonAfterPlainName(std::string_view text, std::string_view& name) {
    const bool(&keep)[256] = kDeclarationBytes.name;
    size_t first = 0;
    while (first < text.size() && !keep[static_cast<unsigned char>(text[first])] && text[first] != ':') ++first;
    const size_t end = nameRunEnd(text, first);
    if (end == text.size() || text[end] != ':') return std::string_view::npos;
    name = text.substr(first, end - first);
    return end;
}

// The value with its var() substituted for the scope's style, then filtered; false when a
// var() leaves the declaration invalid. The outermost var() are reported.
bool substitutedValue(std::string_view text, ReaderScratch& scratch, std::string_view& value,
                      ReaderObserver* observer) {
    const size_t colon = findByte(text, 0, ':');
    VarResolver& resolver = scratch.definitions->resolverFor(scratch.scope);
    std::vector<VarUse> uses;
    VarFailure failure = VarFailure::None;
    const bool done = resolver.substitute(stripImportant(text.substr(colon + 1)), scratch.substituted,
                                          observer ? &uses : nullptr, failure);
    if (observer) {
        for (const VarUse& use : uses) observer->varResolved(use.name, use.result, use.scope, use.failure);
        if (!done && uses.empty()) observer->varResolved({}, {}, {}, failure);
    }
    if (!done) return false;
    value = filterValue(scratch.substituted, scratch.value);
    return !trimTrailing(value).empty();
}

// The offset of the declaration's first byte that is not a space.
size_t declarationOffset(std::string_view chunk, size_t start, const std::vector<size_t>* offsets) {
    size_t first = start;
    while (first < chunk.size() && chunk[first] == ' ') ++first;
    return offsets != nullptr && first < offsets->size() ? (*offsets)[first] : first;
}

// The declaration as the reader cut it, at the offset of its first byte that is not a space.
void reportDeclaration(ReaderObserver& observer, std::string_view chunk, size_t start, std::string_view name,
                       std::string_view value, const std::vector<size_t>* offsets) {
    if (name.empty()) return;
    observer.declarationRead(name, value, declarationOffset(chunk, start, offsets));
    if (value.empty()) observer.declarationDropped(ReaderDrop::NoValue, propertyIdOf(name), name);
}

// Whether the text ends in "important" in any case: its first eight bytes lowered as one word.
bool endsWithImportant(std::string_view text) {
    constexpr std::string_view kWord = "important";
    static_assert(kWord.size() == 9);
    const char* const at = text.data() + text.size() - kWord.size();
    uint64_t word;
    uint64_t wanted;
    std::memcpy(&word, at, 8);
    std::memcpy(&wanted, kWord.data(), 8);
    return LoweredText::lowerEight(word) == wanted && lowerAscii(static_cast<unsigned char>(at[8])) == 't';
}

}  // namespace

std::string_view stripImportant(std::string_view rawValue) {
    constexpr std::string_view kWord = "important";
    // Most values end in no "t": they are answered without trimming.
    if (!rawValue.empty() && lowerAscii(static_cast<unsigned char>(rawValue.back())) != 't' &&
        !isSpaceByte(static_cast<unsigned char>(rawValue.back()))) {
        return rawValue;
    }
    std::string_view rest = trimTrailing(rawValue);
    if (rest.size() < kWord.size() || !endsWithImportant(rest)) return rawValue;
    rest = trimTrailing(rest.substr(0, rest.size() - kWord.size()));
    if (rest.empty() || rest.back() != '!') return rawValue;
    return rest.substr(0, rest.size() - 1);
}

void cutDeclaration(std::string_view text, ReaderScratch& scratch, std::string_view& name, std::string_view& value) {
    size_t colon = colonAfterPlainName(text, name);
    if (colon == std::string_view::npos) {
        colon = findByte(text, 0, ':');
        name = filterName(text.substr(0, colon), scratch.name);
    }
    value = colon == std::string_view::npos ? std::string_view() : filterValue(stripImportant(text.substr(colon + 1)), scratch.value);
}

namespace {

// Where the text after a "!" at `at` ends when it is "important" in any case, white space
// around it: at the chunk's end or a ";". npos when it is anything else.
size_t importantEnd(std::string_view chunk, size_t at) {
    constexpr std::string_view kWord = "important";
    while (at < chunk.size() && isSpaceByte(static_cast<unsigned char>(chunk[at]))) ++at;
    if (chunk.size() - at < kWord.size()) return std::string_view::npos;
    for (const char letter : kWord) {
        if (lowerAscii(static_cast<unsigned char>(chunk[at])) != static_cast<unsigned char>(letter))
            return std::string_view::npos;
        ++at;
    }
    while (at < chunk.size() && isSpaceByte(static_cast<unsigned char>(chunk[at]))) ++at;
    return at < chunk.size() && chunk[at] != ';' ? std::string_view::npos : at;
}

// Whether a custom property's definition, cut apart from the declarations, begins at `at`.
bool beginsDefinition(std::string_view chunk, size_t at) {
    return chunk[at] == '-' && at + 1 < chunk.size() && chunk[at + 1] == '-';
}

// Inline in the reading of a block, where every declaration is cut; `at` is at no space and
// begins no custom property's definition.
[[gnu::always_inline]] inline bool cutPlainly(std::string_view chunk, const size_t at, PlainDeclaration& cut) {
    const auto byte = [&chunk](size_t i) { return static_cast<unsigned char>(chunk[i]); };
    if (at == chunk.size() || !kDeclarationBytes.name[byte(at)]) return false;
    // Neither run goes past a ";": the walks may look at the whole rest of the chunk, sixteen
    // bytes at a time, without finding the ";" first.
    const size_t nameEnd = nameRunEnd(chunk, at);
    if (nameEnd == chunk.size() || chunk[nameEnd] != ':') return false;
    const size_t first = skipSpaces(chunk, nameEnd + 1);
    if (first == chunk.size() || !kDeclarationBytes.value[byte(first)]) return false;
    // No "!" is a value byte: a run up to the ";" holds no "!important" to strip, and a run
    // up to a "!" is the value when "important" alone follows it.
    ValueMarks marks;
    const size_t valueEnd = valueRunEndInChunk(chunk, first, marks);
    size_t end = valueEnd;
    if (end != chunk.size() && chunk[end] == '!') end = importantEnd(chunk, end + 1);
    if (end == std::string_view::npos || (end != chunk.size() && chunk[end] != ';')) return false;
    cut.name = chunk.substr(at, nameEnd - at);
    cut.value = chunk.substr(first, valueEnd - first);
    cut.end = end;
    cut.mayHoldVar = marks.parenthesis;
    cut.mayHoldRem = marks.em;
    return true;
}

}  // namespace

bool cutPlainDeclaration(std::string_view chunk, size_t start, PlainDeclaration& cut) {
    if (start >= chunk.size()) return false;
    const size_t at = skipSpaces(chunk, start);
    return at < chunk.size() && !beginsDefinition(chunk, at) && cutPlainly(chunk, at, cut);
}

std::optional<DeclarationList> parseDeclarationBlock(std::string_view chunk, ReaderObserver* observer,
                                                     const std::vector<size_t>* offsets) {
    ReaderScratch scratch;
    return parseDeclarationBlock(chunk, scratch, observer, offsets);
}

std::optional<DeclarationList> parseDeclarationBlock(std::string_view chunk, ReaderScratch& scratch,
                                                     ReaderObserver* observer, const std::vector<size_t>* offsets) {
    if (!readDeclarationBlock(chunk, scratch, observer, offsets)) return std::nullopt;
    DeclarationList declarations;
    declarations.reserve(scratch.declarations.size());
    for (auto& declaration : scratch.declarations) declarations.push_back(std::move(declaration));
    scratch.declarations.clear();
    return declarations;
}

bool readDeclarationBlock(std::string_view chunk, ReaderScratch& scratch, ReaderObserver* observer,
                          const std::vector<size_t>* offsets) {
    DeclarationList& list = scratch.declarations;
    list.clear();
    if (chunk.empty()) return false;
    const DeclarationTarget target{list, scratch.arena, chunk, scratch.blockSource};
    std::string_view name;
    std::string_view value;
    size_t start = 0;
    while (start < chunk.size()) {
        // Most blocks end in white space after their last ";": nothing is declared there.
        const size_t first = skipSpaces(chunk, start);
        if (first == chunk.size()) break;
        PlainDeclaration cut;
        // A custom property's definition ("--" after the spaces) is never plain.
        const bool custom = beginsDefinition(chunk, first);
        const bool plain = !custom && cutPlainly(chunk, first, cut);
        size_t end = cut.end;
        if (plain) {
            name = cut.name;
            value = cut.value;
        } else {
            end = findByte(chunk, first, ';');
            if (end == std::string_view::npos) end = chunk.size();
        }
        const std::string_view text = chunk.substr(start, end - start);
        if (custom || (!plain && definesCustomProperty(text.substr(first - start)))) {
            // A definition is read before the sheet is (see CustomProperties); here it is only shown.
            if (observer && text.find(':') != std::string_view::npos) {
                cutCustomProperty(text, name, value);
                observer->customPropertyDefined(name, value, declarationOffset(chunk, start, offsets));
            }
            start = end + 1;
            continue;
        }
        if (!plain) cutDeclaration(text, scratch, name, value);
        if (observer) reportDeclaration(*observer, chunk, start, name, value, offsets);
        if (name.empty() || value.empty()) {
            start = end + 1;
            continue;
        }
        const PropertyId id = propertyIdOf(name);
        if (scratch.definitions != nullptr) {
            // The var() are substituted whatever the property: that spends the sheet's budget.
            // A plain cut saw every byte of its value: without a "(" it holds no var(), and
            // without an "m" no rem.
            bool mayHoldRem = !plain || cut.mayHoldRem;
            if ((!plain || cut.mayHoldVar) && holdsVar(value)) {
                if (!substitutedValue(text, scratch, value, observer)) {
                    if (observer) observer->declarationDropped(ReaderDrop::UnresolvedVar, id, name);
                    start = end + 1;
                    continue;
                }
                mayHoldRem = true;
            }
            // The value of an unknown property is dropped unread.
            if (id != kUnknownProperty && mayHoldRem) {
                value = remToPoints(value, scratch.definitions->properties.rootFontPoints(), scratch.remValue);
            }
        }
        dispatchDeclaration(target, id, name, value, observer);
        start = end + 1;
    }
    return true;
}

void dispatchDeclaration(DeclarationTarget list, std::string_view name, std::string_view value,
                         ReaderObserver* observer) {
    dispatchDeclaration(list, propertyIdOf(name), name, value, observer);
}

void dispatchDeclaration(DeclarationTarget list, PropertyId id, std::string_view name, std::string_view value,
                         ReaderObserver* observer) {
    switch (id) {
        case kUnknownProperty:
            if (observer) observer->declarationDropped(ReaderDrop::UnknownProperty, id, name);
            return;
        case prop::kBackground: expandBackground(list, value, observer); return;
        case prop::kBorder: expandBorder(list, value, observer); return;
        case prop::kBorderTop: expandBorderSide(list, value, "top", observer); return;
        case prop::kBorderRight: expandBorderSide(list, value, "right", observer); return;
        case prop::kBorderBottom: expandBorderSide(list, value, "bottom", observer); return;
        case prop::kBorderLeft: expandBorderSide(list, value, "left", observer); return;
        case prop::kBorderColor: expandBoxShorthand(list, value, kBorderColorSides, observer); return;
        case prop::kBorderStyle: expandBoxShorthand(list, value, kBorderStyleSides, observer); return;
        case prop::kBorderWidth: expandBoxShorthand(list, value, kBorderWidthSides, observer); return;
        case prop::kMargin: expandBoxShorthand(list, value, kMarginSides, observer); return;
        case prop::kPadding: expandBoxShorthand(list, value, kPaddingSides, observer); return;
        case prop::kFont: expandFont(list, value, observer); return;
        case prop::kFontFamily: expandFontFamily(list, value, observer); return;
        case prop::kListStyle: expandListStyle(list, value, observer); return;
        case prop::kTextDecoration: expandTextDecoration(list, value, observer); return;
        default: addDeclaration(list, id, value, observer); return;
    }
}

}  // namespace cssfilter::reader
