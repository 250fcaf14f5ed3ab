// Cuts the CSS text into selector chunks and block chunks, skipping white space,
// comments, HTML comment markers and at-rules, and joins the parsed pairs into rules.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/byte_search.h"
#include "common/chars.h"
#include "common/text.h"
#include "common/wide_scans.h"
#include "css/reader/custom_properties.h"
#include "css/reader/reader.h"
#include "css/reader/reader_internal.h"
#include "css/reader/var_substitution.h"

namespace cssfilter::reader {
namespace {

unsigned char byteAt(const ReaderState& state) { return static_cast<unsigned char>(state.input[state.position]); }

bool startsWithAt(const ReaderState& state, std::string_view text) {
    if (state.remaining() < text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (state.input[state.position + i] != text[i]) return false;
    return true;
}

// Where "*/" begins at or after `from`, found by the "/", which a comment holds far more
// rarely than "*".
size_t findCommentClose(std::string_view input, size_t from) {
    size_t slash = from + 1;
    while (slash < input.size()) {
        slash = findByte(input, slash, '/');
        if (slash == std::string_view::npos) return std::string_view::npos;
        if (input[slash - 1] == '*') return slash - 1;
        ++slash;
    }
    return std::string_view::npos;
}

// Tab and line breaks separate words like a space; other control bytes carry nothing.
void appendChunkByte(ChunkBuffer& chunk, unsigned char c) {
    if (c >= 0x09 && c <= 0x0D) {
        chunk.push_back(' ');
    } else if (!isControlByte(c)) {
        chunk.push_back(static_cast<char>(c));
    }
}

void skipWhiteSpace(ReaderState& state) {
    while (!state.atEnd() && isSpaceByte(byteAt(state))) ++state.position;
}

// What a collection does with a byte: copy it, copy a space for it, drop it, or stop and
// let the caller decide ("{", ";" and "}" that end chunks, "@" that marks an at-rule, and
// "/", "<" and "-", which may open a comment or an HTML comment marker).
enum ByteAction : uint8_t { kCopy, kSpace, kDrop, kDecide };

struct ByteActions {
    uint8_t selector[256] = {};
    uint8_t block[256] = {};
    bool atRule[256] = {};  // the bytes skipAtRuleBlock looks at
};

constexpr ByteActions makeByteActions() {
    ByteActions actions;
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<unsigned char>(c);
        const bool opener = b == '/' || b == '<' || b == '-';
        uint8_t common = kCopy;
        if (b >= 0x09 && b <= 0x0D) {
            common = kSpace;
        } else if (isControlByte(b)) {
            common = kDrop;
        } else if (opener) {
            common = kDecide;
        }
        actions.selector[c] = b == '{' || b == ';' || b == '@' ? uint8_t{kDecide} : common;
        actions.block[c] = b == '}' ? uint8_t{kDecide} : common;
        actions.atRule[c] = opener || b == '{' || b == '}';
    }
    return actions;
}

constexpr ByteActions kByteActions = makeByteActions();

// Whether skipComments could pass over anything at `p`: a cheap test that lets the scanner
// call it only where it may act.
bool mayOpenSkippedText(std::string_view input, size_t p) {
    const size_t left = input.size() - p;
    switch (input[p]) {
        case '/': return left >= 2 && input[p + 1] == '*';
        case '<': return left >= 5 && input[p + 1] == '!';
        case '-': return left >= 5 && input[p + 1] == '-' && input[p + 2] == '>';
        default: return false;
    }
}

enum class Collecting { Selector, Block };

#if defined(__SSE2__)
// Sixteen bytes at a time: copies them with tab and line breaks made spaces, and gives the
// mask of those the byte-wise loop must see: other control bytes, the bytes that end the
// chunk, and "/*", "<!" and "-->", which may open a comment or a marker.
template <Collecting kind>
int copySixteen(const char* in, char* out) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 1));
    const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2));
    const auto is = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const __m128i space = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(0x08)), _mm_cmplt_epi8(x, _mm_set1_epi8(0x0E)));
    const __m128i control = _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F)),
                                         is(x, 0x7F));
    __m128i look = _mm_andnot_si128(space, control);
    if constexpr (kind == Collecting::Selector) {
        look = _mm_or_si128(look, _mm_or_si128(_mm_or_si128(is(x, '{'), is(x, ';')), is(x, '@')));
    } else {
        look = _mm_or_si128(look, is(x, '}'));
    }
    const __m128i opens = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(is(x, '/'), is(x1, '*')), _mm_and_si128(is(x, '<'), is(x1, '!'))),
        _mm_and_si128(_mm_and_si128(is(x, '-'), is(x1, '-')), is(x2, '>')));
    look = _mm_or_si128(look, opens);
    // Every byte below a space is made one: those that are no white space are in the mask, and
    // no byte from the first in the mask on is taken.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_max_epu8(x, _mm_set1_epi8(' ')));
    return _mm_movemask_epi8(look);
}

int firstSetBit(int mask) { return __builtin_ctz(static_cast<unsigned>(mask)); }
#endif

#if defined(CSSFILTER_WIDE_SCANS)
// The thirty-two-byte steps sort each byte by two table look-ups, one by its high half and
// one by its low half: the bits the two give in common tell what the byte is. A bit of kDirect
// stops the copy by itself; kSlash, kLess and kDash stop it when the next byte (and, for
// kDash, the one after) completes "/*", "<!" or "-->".
enum StopBit : uint8_t {
    kLowControl = 0x01,  // 0x00 to 0x08, 0x0E and 0x0F
    kHighControl = 0x02,  // 0x10 to 0x1F
    kSemicolon = 0x04,
    kAt = 0x08,
    kSeventies = 0x10,  // 0x7F, and "{" or "}" as the kind of scan wants
    kSlash = 0x20,
    kLess = 0x40,
    kDash = 0x80,
};
constexpr uint8_t kDirect = kLowControl | kHighControl | kSemicolon | kAt | kSeventies;

struct NibbleTable {
    uint8_t high[16] = {};
    uint8_t low[16] = {};
};

// What stops a selector's copy, a block's copy, or the pass over an at-rule's block.
enum class Stops { Selector, Block, AtRule };

constexpr NibbleTable makeFirstByteTable(Stops stops) {
    NibbleTable table;
    const bool copying = stops != Stops::AtRule;
    table.high[0x0] = copying ? kLowControl : 0;
    table.high[0x1] = copying ? kHighControl : 0;
    table.high[0x2] = kSlash | kDash;
    table.high[0x3] = static_cast<uint8_t>(kLess | (stops == Stops::Selector ? kSemicolon : 0));
    table.high[0x4] = stops == Stops::Selector ? kAt : 0;
    table.high[0x7] = kSeventies;
    for (int low = 0; low < 16; ++low) {
        uint8_t bits = kHighControl;
        if (low <= 0x8 || low >= 0xE) bits |= kLowControl;
        if (low == 0x0) bits |= kAt;
        if (low == 0xB) bits |= kSemicolon;
        if (low == 0xC) bits |= kLess;
        if (low == 0xD) bits |= kDash;
        if (low == 0xF) bits |= kSlash;
        const bool seventy = (copying && low == 0xF) || (stops != Stops::Block && low == 0xB) ||
                             (stops != Stops::Selector && low == 0xD);
        if (seventy) bits |= kSeventies;
        table.low[low] = bits;
    }
    return table;
}

// The second byte of an opener: "*" after "/", "!" after "<", "-" after "-".
constexpr NibbleTable makeSecondByteTable() {
    NibbleTable table;
    table.high[0x2] = kSlash | kLess | kDash;
    table.low[0xA] = kSlash;
    table.low[0x1] = kLess;
    table.low[0xD] = kDash;
    return table;
}

constexpr NibbleTable kSelectorStops = makeFirstByteTable(Stops::Selector);
constexpr NibbleTable kBlockStops = makeFirstByteTable(Stops::Block);
constexpr NibbleTable kAtRuleStops = makeFirstByteTable(Stops::AtRule);
constexpr NibbleTable kSecondBytes = makeSecondByteTable();

#define CSSFILTER_AVX2 __attribute__((target("avx2")))

// The tables in registers, and the mask of the bytes of a step that stop it.
struct WideStops {
    __m256i firstHigh, firstLow, secondHigh, secondLow;

    CSSFILTER_AVX2 static __m256i load(const uint8_t (&table)[16]) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
    }
    CSSFILTER_AVX2 explicit WideStops(const NibbleTable& first)
        : firstHigh(load(first.high)), firstLow(load(first.low)), secondHigh(load(kSecondBytes.high)),
          secondLow(load(kSecondBytes.low)) {}

    CSSFILTER_AVX2 static __m256i sort(__m256i v, __m256i high, __m256i low) {
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        const __m256i h = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
        return _mm256_and_si256(_mm256_shuffle_epi8(high, h), _mm256_shuffle_epi8(low, _mm256_and_si256(v, nibble)));
    }
    // The bytes at `in` to `in + 31` that stop the step; reads reach `in + 33`.
    CSSFILTER_AVX2 uint32_t at(const char* in, __m256i x) const {
        const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 1));
        const __m256i x2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2));
        const __m256i first = sort(x, firstHigh, firstLow);
        __m256i second = sort(x1, secondHigh, secondLow);
        // "--" opens nothing unless ">" follows.
        const __m256i closes = _mm256_cmpeq_epi8(x2, _mm256_set1_epi8('>'));
        second = _mm256_and_si256(second, _mm256_or_si256(closes, _mm256_set1_epi8(static_cast<char>(~kDash & 0xFF))));
        const __m256i stops = _mm256_and_si256(first, _mm256_or_si256(second, _mm256_set1_epi8(static_cast<char>(kDirect))));
        return ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(stops, _mm256_setzero_si256())));
    }
};

// copySixteen's work, thirty-two bytes at a time, over `size` bytes from `in` (which may be
// read two bytes further): the bytes before the first the byte-wise loop must see, written
// to `out`; `stopped` tells whether one was found.
template <Collecting kind>
CSSFILTER_AVX2 size_t copyThirtyTwos(const char* in, size_t size, char* out, bool& stopped) {
    const WideStops stops(kind == Collecting::Selector ? kSelectorStops : kBlockStops);
    size_t p = 0;
    while (p + 34 <= size) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + p));
        const uint32_t mask = stops.at(in + p, x);
        // Every byte below a space is made one: those that are no white space stop the step.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + p), _mm256_max_epu8(x, _mm256_set1_epi8(' ')));
        if (mask != 0) {
            stopped = true;
            return p + static_cast<size_t>(__builtin_ctz(mask));
        }
        p += 32;
    }
    return p;
}

// atRuleRunEnd's work thirty-two bytes at a time, from `p`, with the braces before the first
// opener counted in `depth` on the way: where the first opener is, or the "}" that closes the
// block (`depth` left at one for the caller to close it), or where fewer than thirty-four
// bytes are left.
CSSFILTER_AVX2 size_t atRuleRunEndThirtyTwos(std::string_view input, size_t p, size_t& depth) {
    const WideStops stops(kAtRuleStops);
    while (p + 34 <= input.size()) {
        const char* in = input.data() + p;
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const uint32_t mask = stops.at(in, x);
        if (mask != 0) {
            const auto opening = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('{'))));
            const auto closing = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('}'))));
            const uint32_t openers = mask & ~(opening | closing);
            uint32_t braces = mask & (opening | closing);
            if (openers != 0) braces &= (openers & (0u - openers)) - 1;
            for (; braces != 0; braces &= braces - 1) {
                const auto k = static_cast<unsigned>(__builtin_ctz(braces));
                if (((opening >> k) & 1u) != 0) {
                    ++depth;
                } else if (depth == 1) {
                    return p + k;
                } else {
                    --depth;
                }
            }
            if (openers != 0) return p + static_cast<size_t>(__builtin_ctz(openers));
        }
        p += 32;
    }
    return p;
}
#undef CSSFILTER_AVX2
#endif

// Copies the bytes from the position on into the chunk as long as none of them needs the
// caller (an opener that opens nothing is copied too), writing in place a stretch at a time.
template <Collecting kind>
void copyRun(ReaderState& state) {
    const uint8_t(&actions)[256] = kind == Collecting::Selector ? kByteActions.selector : kByteActions.block;
    const std::string_view input = state.input;
    size_t p = state.position;
    while (p < input.size()) {
        // The chunk never takes more bytes than the text has left.
        char* out = state.chunk.room(std::min<size_t>(input.size() - p, 4096));
        const size_t limit = p + std::min(input.size() - p, state.chunk.spare());
        size_t n = 0;
        while (p < limit) {
#if defined(__SSE2__)
            // Reads reach two bytes past the sixteen; writes stay within the room, since
            // the chunk never gains more bytes than the text gives.
            bool stopped = false;
#if defined(CSSFILTER_WIDE_SCANS)
            if (state.scanWidth == ScanWidth::ThirtyTwo) {
                const size_t k = copyThirtyTwos<kind>(input.data() + p, limit - p, out + n, stopped);
                p += k;
                n += k;
            }
#endif
            while (!stopped && state.scanWidth != ScanWidth::Bytes && p + 18 <= limit) {
                const int mask = copySixteen<kind>(input.data() + p, out + n);
                if (mask == 0) {
                    p += 16;
                    n += 16;
                    continue;
                }
                const auto k = static_cast<size_t>(firstSetBit(mask));
                p += k;
                n += k;
                stopped = true;
                break;
            }
            if (!stopped && p >= limit) break;
#endif
            const char c = input[p];
            const uint8_t action = actions[static_cast<unsigned char>(c)];
            if (action == kCopy) {
                out[n++] = c;
            } else if (action == kSpace) {
                out[n++] = ' ';
            } else if (action == kDecide) {
                if (c == '{' || c == '}' || c == ';' || c == '@' || mayOpenSkippedText(input, p)) break;
                out[n++] = c;
            }
            ++p;
        }
        state.chunk.grow(n);
        if (p < limit) break;
    }
    state.position = p;
}

// The end of the run of bytes from `p` that an at-rule's block passes over unexamined:
// all but "{", "}" and the bytes that may open a comment or a marker. The thirty-two-byte
// step passes over braces too, counting them in `depth`, up to the "}" that closes the block.
size_t atRuleRunEnd(std::string_view input, size_t p, ScanWidth width, size_t& depth) {
#if defined(CSSFILTER_WIDE_SCANS)
    if (width == ScanWidth::ThirtyTwo) {
        p = atRuleRunEndThirtyTwos(input, p, depth);
        if (p + 34 <= input.size()) return p;
    }
#else
    static_cast<void>(depth);
#endif
#if defined(__SSE2__)
    while (width != ScanWidth::Bytes && p + 18 <= input.size()) {
        const char* in = input.data() + p;
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 1));
        const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2));
        const auto is = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        const __m128i opens = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(is(x, '/'), is(x1, '*')), _mm_and_si128(is(x, '<'), is(x1, '!'))),
            _mm_and_si128(_mm_and_si128(is(x, '-'), is(x1, '-')), is(x2, '>')));
        const int mask = _mm_movemask_epi8(_mm_or_si128(opens, _mm_or_si128(is(x, '{'), is(x, '}'))));
        if (mask != 0) return p + static_cast<size_t>(firstSetBit(mask));
        p += 16;
    }
#endif
    const bool(&special)[256] = kByteActions.atRule;
    while (p < input.size() && !special[static_cast<unsigned char>(input[p])]) ++p;
    return p;
}

// Passes over comments and markers where the text may open one. The byte it stops on is
// taken as it stands, whatever it is: skipComments does not look again after a marker.
// Inline: it runs at every stop of every chunk, mostly to find nothing to pass over.
[[gnu::always_inline]] inline void skipAt(ReaderState& state) {
    const char c = state.input[state.position];
    if ((c == '/' || c == '<' || c == '-') && mayOpenSkippedText(state.input, state.position)) skipComments(state);
}

// Collects selector text up to "{" or ";" (or the end); an "@" marks an at-rule.
void collectSelectorText(ReaderState& state) {
    state.chunk.clear();
    state.chunkStart = state.position;
    while (!state.atEnd()) {
        copyRun<Collecting::Selector>(state);
        if (state.atEnd()) break;
        skipAt(state);
        if (state.atEnd()) break;
        const unsigned char c = byteAt(state);
        if (c == '{' || c == ';') break;
        if (c == '@') state.scanState = ScanState::AtRuleBlock;
        appendChunkByte(state.chunk, c);
        ++state.position;
    }
}

// A rule's block ends at its first "}" or at the end of the text.
void collectBlock(ReaderState& state) {
    state.chunk.clear();
    state.chunkStart = state.position;
    while (!state.atEnd()) {
        copyRun<Collecting::Block>(state);
        if (state.atEnd()) break;
        skipAt(state);
        if (state.atEnd()) break;
        const unsigned char c = byteAt(state);
        if (c == '}') break;
        appendChunkByte(state.chunk, c);
        ++state.position;
    }
    state.scanState = ScanState::BlockChunk;
    if (!state.atEnd()) ++state.position;
}

// An at-rule's block is passed over whole, nested blocks included; its text is never used,
// so none is collected.
void skipAtRuleBlock(ReaderState& state) {
    state.chunk.clear();
    const bool(&special)[256] = kByteActions.atRule;
    size_t depth = 1;
    while (!state.atEnd()) {
        if (!special[byteAt(state)]) {
            state.position = atRuleRunEnd(state.input, state.position, state.scanWidth, depth);
            continue;
        }
        skipAt(state);
        if (state.atEnd()) break;
        const unsigned char c = byteAt(state);
        if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            break;
        }
        ++state.position;
    }
    state.scanState = ScanState::BlockChunk;
    if (!state.atEnd()) ++state.position;
}

// The chunk the scanner is about to leave unused, with the offset of its first word.
void reportSkippedChunk(const ReaderState& state) {
    const std::string_view text = trimTrailing(trimLeading(state.chunk));
    if (text.empty()) return;
    const std::vector<size_t> offsets = chunkOffsets(state);
    const size_t first = static_cast<size_t>(text.data() - state.chunk.data());
    const size_t offset = first < offsets.size() ? offsets[first] : state.chunkStart;
    const ReaderSkip what = state.scanState == ScanState::AtRuleBlock ? ReaderSkip::AtRule : ReaderSkip::StrayText;
    state.observer->skipped(what, offset, text);
}

void reportSelectors(const ReaderState& state, const SelectorList* selectors) {
    const std::vector<size_t> offsets = chunkOffsets(state);
    size_t first = 0;
    while (first < state.chunk.size() && state.chunk[first] == ' ') ++first;
    state.observer->selectorsRead(selectors, first < offsets.size() ? offsets[first] : state.chunkStart);
}

}  // namespace

namespace {

// The first byte from 0x80 up at or after `from`, or the text's size.
size_t highByteAt(std::string_view text, size_t from) {
    const size_t high = findHighByte(text, from);
    return high == std::string_view::npos ? text.size() : high;
}

}  // namespace

LastingPlaces::LastingPlaces(std::string_view text, std::string_view lasting)
    : text_(text), lasting_(lasting), lastingHigh_(highByteAt(lasting, 0)) {}

size_t LastingPlaces::placeFurtherOn(size_t at) {
    for (;;) {
        if (lost_ || at < textLine_) return std::string_view::npos;
        // From the lines' starts up to the first byte from 0x80 up of the lasting text, the two
        // are the same: the text's bytes below 0x80 there are the lasting text's, unchanged.
        const size_t agreed = lastingHigh_ - lastingLine_;
        if (at - textLine_ < agreed) return lastingLine_ + (at - textLine_);
        // Past that, they meet again after the line break that ends the line.
        const size_t textBreak = findByte(text_, textLine_ + agreed, '\n');
        const size_t lastingBreak = findByte(lasting_, lastingLine_ + agreed, '\n');
        if (textBreak == std::string_view::npos || lastingBreak == std::string_view::npos) {
            lost_ = true;
            return std::string_view::npos;
        }
        textLine_ = textBreak + 1;
        lastingLine_ = lastingBreak + 1;
        // A search for a byte from 0x80 up starts where none was before, so none is read twice.
        if (lastingHigh_ < lastingLine_) lastingHigh_ = highByteAt(lasting_, lastingLine_);
    }
}

ScanWidth widestScanWidth() {
#if defined(CSSFILTER_WIDE_SCANS)
    if (hasWideScans()) return ScanWidth::ThirtyTwo;
#endif
#if defined(__SSE2__)
    return ScanWidth::Sixteen;
#else
    return ScanWidth::Bytes;
#endif
}

void ChunkBuffer::reserveMore(size_t n) {
    const size_t capacity = std::max({capacity_ * 2, size_ + n, size_t{256}});
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (size_ != 0) std::memcpy(grown.get(), data_.get(), size_);
    data_.swap(grown);
    capacity_ = capacity;
}

size_t countOpenBraces(std::string_view input) { return countByte(input, '{'); }

bool isHtmlDocument(const ReaderState& state) {
    const std::string_view text = state.input;
    if (text.size() < 5) return false;
    if (equalsIgnoreAsciiCase(text.substr(0, 5), "<html")) return true;
    if (text.size() < 9) return false;
    return equalsIgnoreAsciiCase(text.substr(0, 9), "<!doctype");
}

void skipComments(ReaderState& state) {
    while (startsWithAt(state, "/*")) {
        // The "*" of the opener never closes the comment, so "/*/" stays open.
        const size_t close = findCommentClose(state.input, state.position + 2);
        if (close == std::string_view::npos) {
            state.position = state.input.size();
            return;
        }
        state.position = close + 2;
    }
    if (state.remaining() >= 5) {
        if (startsWithAt(state, "<!--")) {
            if (state.observer) state.observer->skipped(ReaderSkip::HtmlCommentMarker, state.position, "<!--");
            state.position += 4;
        }
        if (startsWithAt(state, "-->")) {
            if (state.observer) state.observer->skipped(ReaderSkip::HtmlCommentMarker, state.position, "-->");
            state.position += 3;
        }
    }
}

std::vector<size_t> chunkOffsets(const ReaderState& state) {
    ReaderState replay;
    replay.input = state.input;
    replay.position = state.chunkStart;
    std::vector<size_t> offsets;
    offsets.reserve(state.chunk.size());
    while (offsets.size() < state.chunk.size()) {
        skipComments(replay);
        if (replay.atEnd()) break;
        // The bytes appendChunkByte keeps.
        const unsigned char c = byteAt(replay);
        if ((c >= 0x09 && c <= 0x0D) || !isControlByte(c)) offsets.push_back(replay.position);
        ++replay.position;
    }
    return offsets;
}

void nextChunk(ReaderState& state) {
    state.chunk.clear();
    skipWhiteSpace(state);
    while (!state.atEnd()) {
        skipAt(state);
        if (state.scanState == ScanState::SeekSelector) {
            collectSelectorText(state);
            if (state.atEnd()) {
                if (state.observer) reportSkippedChunk(state);
                return;
            }
            if (state.scanState == ScanState::AtRuleBlock && byteAt(state) == ';') {
                if (state.observer) reportSkippedChunk(state);
                ++state.position;
                state.scanState = ScanState::SeekSelector;
                if (!state.atEnd() && byteAt(state) == '}') ++state.position;
                return;
            }
            if (byteAt(state) == '{') {
                if (state.scanState != ScanState::AtRuleBlock) state.scanState = ScanState::SelectorChunk;
                else if (state.observer) reportSkippedChunk(state);
                ++state.position;
                return;
            }
            // A stray ";" drops what came before it; collection starts afresh.
            if (state.observer) reportSkippedChunk(state);
            ++state.position;
            continue;
        }
        if (state.scanState == ScanState::SelectorChunk) {
            collectBlock(state);
        } else if (state.scanState == ScanState::AtRuleBlock) {
            skipAtRuleBlock(state);
        }
        return;
    }
}

void addRulePerSelector(ReaderState& state, Stylesheet& stylesheet, SelectorList& selectors) {
    const StyleFactory& factory = styleFactory();
    SheetDefinitions& definitions = *state.scratch.definitions;
    std::vector<size_t> offsets;
    if (state.observer) offsets = chunkOffsets(state);
    // Selectors whose chains hold the same groups read the block alike: each run of them
    // in the list reads it once, as one rule. A reading after the first is charged to the
    // sheet's budget, and once that is spent every var() fails alike, so the rest is one run.
    const auto keyOf = [](const VarResolver& resolver, std::vector<uint32_t>& key) {
        if (resolver.spent()) {
            key.assign(1, CustomProperties::kNoLink);
        } else {
            resolver.chainKey(key);
        }
    };
    std::vector<uint32_t>& runKey = state.scratch.runKey;
    std::vector<uint32_t>& key = state.scratch.key;
    // Each run's declarations are read into the scratch's list; the rule takes their entries
    // and the run's, and leaves both lists empty, their memory kept, for the next run.
    DeclarationList& declarations = state.scratch.declarations;
    bool haveDeclarations = false;
    SelectorList& run = state.scratch.run;
    run.clear();
    const auto addRun = [&] {
        if (!run.empty() && haveDeclarations) stylesheet.addRule(factory.newRule(stylesheet.arena(), &run, &declarations));
        run.clear();
        declarations.clear();
    };
    bool first = true;
    for (auto& selector : selectors) {
        if (!selector) continue;
        VarResolver& resolver = definitions.resolverFor(selector->text());
        keyOf(resolver, key);
        if (!first && key == runKey) {
            run.push_back(std::move(selector));
            continue;
        }
        addRun();
        if (!first) {
            // When this spends the budget, this run's var() fail as too large.
            static_cast<void>(resolver.spend(state.chunk.size()));
            keyOf(resolver, key);
        }
        runKey.swap(key);
        state.scratch.scope = selector->text();
        // The declarations are shown once, as the first selector reads them.
        ReaderObserver* observer = first ? state.observer : nullptr;
        haveDeclarations = readDeclarationBlock(state.chunk, state.scratch, observer, observer ? &offsets : nullptr);
        first = false;
        run.push_back(std::move(selector));
    }
    addRun();
}

}  // namespace cssfilter::reader

namespace cssfilter {

int32_t parseStylesheet(const char* cssText, Stylesheet& stylesheet) {
    return parseStylesheet(cssText, stylesheet, nullptr);
}

int32_t parseStylesheet(const char* cssText, Stylesheet& stylesheet, ReaderObserver* observer) {
    if (cssText == nullptr) return -1;
    return parseStylesheet(std::string_view(cssText), stylesheet, observer);
}

int32_t parseStylesheet(std::string_view cssText, Stylesheet& stylesheet, ReaderObserver* observer) {
    using reader::ScanState;
    reader::ReaderState state;
    state.observer = observer;
    state.input = cssText;
    if (state.input.empty()) return -1;
    state.scanState = ScanState::SeekSelector;
    if (reader::isHtmlDocument(state)) return -1;

    const StyleFactory& factory = styleFactory();
    state.scratch.arena = &stylesheet.arena();
    state.lasting = stylesheet.lastingTextOf(state.input);
    if (state.lasting.data() != state.input.data()) state.lastingPlaces = reader::LastingPlaces(state.input, state.lasting);
    // Only a sheet that may use var() or rem pays for reading its definitions first.
    std::optional<reader::SheetDefinitions> definitions;
    if (reader::needsSheetDefinitions(state.input)) {
        definitions.emplace(state.input);
        state.scratch.definitions = &*definitions;
    }
    stylesheet.expectRules(reader::countOpenBraces(state.input));
    // The lists of the rule being read are the scratch's, whose entries the rule takes.
    SelectorList& selectors = state.scratch.selectors;
    DeclarationList& declarations = state.scratch.declarations;
    bool haveSelectors = false;
    bool afterSelectorChunk = false;  // the next block chunk is a rule's, not an at-rule's
    do {
        reader::nextChunk(state);
        if (state.scanState == ScanState::SelectorChunk) {
            state.scratch.chunkSource = reader::chunkSourceOf(state);
            haveSelectors = reader::readSelectorList(state.chunk, state.scratch);
            state.scratch.chunkSource = nullptr;
            // The block is read before the rule goes in: time for the name index to be fetched.
            if (haveSelectors) stylesheet.expectNames(selectors);
            if (observer) reader::reportSelectors(state, haveSelectors ? &selectors : nullptr);
            afterSelectorChunk = true;
        } else if (state.scanState == ScanState::BlockChunk) {
            // Without a selector list the block's declarations could only be destroyed.
            if (haveSelectors && definitions && selectors.size() > 1 && reader::holdsVar(state.chunk)) {
                // Each selector may see other definitions: the rule becomes one rule per selector.
                SelectorList all;
                all.swap(selectors);
                reader::addRulePerSelector(state, stylesheet, all);
                all.clear();
                selectors.swap(all);
                if (observer) observer->ruleRead(true);
                afterSelectorChunk = false;
                haveSelectors = false;
                state.scanState = ScanState::SeekSelector;
                continue;
            }
            if (haveSelectors && definitions && !selectors.empty() && selectors[0]) state.scratch.scope = selectors[0]->text();
            bool haveDeclarations = false;
            state.scratch.blockSource = haveSelectors ? reader::chunkSourceOf(state) : nullptr;
            if (haveSelectors && observer) {
                const std::vector<size_t> offsets = reader::chunkOffsets(state);
                haveDeclarations = reader::readDeclarationBlock(state.chunk, state.scratch, observer, &offsets);
            } else if (haveSelectors) {
                haveDeclarations = reader::readDeclarationBlock(state.chunk, state.scratch);
            }
            state.scratch.blockSource = nullptr;
            if (observer && afterSelectorChunk) observer->ruleRead(haveSelectors && haveDeclarations);
            afterSelectorChunk = false;
            if (haveSelectors && haveDeclarations) stylesheet.addRule(factory.newRule(stylesheet.arena(), &selectors, &declarations));
            selectors.clear();
            declarations.clear();
            haveSelectors = false;
            state.scanState = ScanState::SeekSelector;
        }
    } while (!state.atEnd());
    return 0;
}

}  // namespace cssfilter
