#include "css/reader/custom_properties.h"

#include <cstring>
#include <optional>
#include <stdexcept>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/byte_search.h"
#include "common/chars.h"
#include "common/hash.h"
#include "common/text.h"
#include "common/wide_scans.h"
#include "css/model/lengths.h"
#include "css/reader/reader_internal.h"
#include "css/reader/var_substitution.h"

namespace cssfilter::reader {
namespace {

bool containsIgnoreCase(std::string_view text, std::string_view lowerWord) {
    if (text.size() < lowerWord.size()) return false;
    for (size_t i = 0; i + lowerWord.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < lowerWord.size() && lowerAscii(static_cast<unsigned char>(text[i + k])) == lowerWord[k]) ++k;
        if (k == lowerWord.size()) return true;
    }
    return false;
}

// Points of a root font-size value; nothing when it gives none.
std::optional<double> rootSizePoints(std::string_view value) {
    const LengthValue length = parseLength(trimTrailing(trimLeading(stripImportant(value))));
    switch (length.unit) {
        case kUnitPt: return length.value;
        case kUnitPx: return length.value * 0.75;
        case kUnitPc: return length.value * 12;
        case kUnitIn: return length.value * 72;
        case kUnitCm: return length.value * 72 / 2.54;
        case kUnitMm: return length.value * 72 / 25.4;
        case kUnitEm: return length.value * 12;
        case kUnitPercent: return length.value * 12 / 100;
        default: return std::nullopt;
    }
}

bool isRootName(std::string_view selector) { return selector == ":root" || selector == "html"; }

// The slot a hash starts probing at; the mix spreads hashes whose low bits agree.
size_t firstSlot(size_t hash, size_t mask) {
    uint64_t x = static_cast<uint64_t>(hash);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<size_t>(x) & mask;
}

// A name's hash as a definition keeps it: mixed, so that its low bits alone pick a slot.
uint32_t foldedHash(size_t nameHash) { return static_cast<uint32_t>(firstSlot(nameHash, UINT32_MAX)); }

// An open-addressed index made twice as large (at least `least` slots), its `entries`
// placed again by their hashes; each slot holds an index + 1, 0 when free.
template <typename Index, typename HashOf>
void regrow(Index& index, size_t least, size_t entries, HashOf hashOf) {
    Index grown(std::max(least, 2 * index.size()), 0, index.get_allocator());
    const size_t mask = grown.size() - 1;
    for (size_t i = 0; i < entries; ++i) {
        size_t slot = firstSlot(hashOf(i), mask);
        while (grown[slot] != 0) slot = (slot + 1) & mask;
        grown[slot] = static_cast<uint32_t>(i + 1);
    }
    index.swap(grown);
}

// Where the pieces of a block chunk stand in the text: the scanner copies bytes one for one
// (white space made a space) and drops comments and control bytes, so a piece that is not
// found as it stands at or a little after its place was changed and needs a copy.
class ChunkPlaces {
public:
    ChunkPlaces(std::string_view input, std::string_view chunk, size_t chunkStart, size_t blockEnd)
        : input_(input), chunk_(chunk), base_(chunkStart), end_(std::min(blockEnd, input.size())) {}

    // The same bytes in the text, or nothing.
    std::optional<std::string_view> find(std::string_view piece) {
        if (piece.empty()) return std::string_view();
        const size_t offset = static_cast<size_t>(piece.data() - chunk_.data());
        size_t at = base_ + offset;
        if (at + piece.size() > end_) return std::nullopt;
        if (sameBytes(input_.data() + at, piece.data(), piece.size())) return input_.substr(at, piece.size());
        // After a comment the bytes stand further on; a bounded look keeps the pass linear.
        const size_t limit = std::min(end_, at + piece.size() + kLookAhead);
        // The places a piece may start at.
        const std::string_view starts = input_.substr(0, limit - piece.size() + 1);
        for (++at; at + piece.size() <= limit; ++at) {
            at = findByte(starts, at, piece[0]);
            if (at == std::string_view::npos) break;
            if (sameBytes(input_.data() + at, piece.data(), piece.size())) {
                base_ = at - offset;
                return input_.substr(at, piece.size());
            }
        }
        return std::nullopt;
    }

private:
    static constexpr size_t kLookAhead = 256;
    std::string_view input_;
    std::string_view chunk_;
    size_t base_;  // the text's offset of the chunk's first byte, as far as the pieces found tell
    size_t end_;
};


// Bytes that make the scanner collect a block otherwise than as written: "/" and "<" and ">"
// (comments and markers) and the control bytes it drops. White space it makes a space,
// which trimming and the name tests below see alike.
constexpr bool isUnplainBlockByte(unsigned char c) {
    return c == '/' || c == '<' || c == '>' || (isControlByte(c) && !isSpaceByte(c));
}

// Whether the "-" at `at` may begin a declaration's "--" name or lie in a "font-size" name:
// true is the safe answer, the block is then read as usual.
bool mayDefineAt(std::string_view block, size_t at) {
    if (at + 1 < block.size() && block[at + 1] == '-') {
        size_t k = at;
        while (k > 0 && isSpaceByte(static_cast<unsigned char>(block[k - 1]))) --k;
        if (k == 0 || block[k - 1] == ';') return true;
    }
    if (at < 4 || at + 5 > block.size()) return false;
    // "font-siz" as one word with its letters lowered, then the "e". Setting the 0x20 bit
    // lowers a letter and leaves the "-" at `at` as it is.
    uint64_t word = 0;
    std::memcpy(&word, block.data() + at - 4, 8);
    uint64_t wanted = 0;
    std::memcpy(&wanted, "font-siz", 8);
    return (word | 0x2020202020202020ULL) == wanted && (block[at + 4] | 0x20) == 'e';
}

size_t inertEndFrom(std::string_view input, size_t block, size_t p) {
    for (; p < input.size(); ++p) {
        const auto c = static_cast<unsigned char>(input[p]);
        if (c == '}') return p;
        if (isUnplainBlockByte(c)) return std::string_view::npos;
        if (c == '-' && mayDefineAt(input.substr(block), p - block)) return std::string_view::npos;
    }
    return std::string_view::npos;
}

#if defined(__SSE2__)
__m128i narrowIs(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }

// Bytes below a space, and DEL.
__m128i narrowControl(__m128i x) {
    return _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F)), narrowIs(x, 0x7F));
}

// The control bytes the scanner drops: all but white space.
__m128i narrowDropped(__m128i x) {
    const __m128i space = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(0x08)), _mm_cmplt_epi8(x, _mm_set1_epi8(0x0E)));
    return _mm_andnot_si128(space, narrowControl(x));
}

// Those, and "/", "<" and ">".
__m128i narrowUnplain(__m128i x) {
    return _mm_or_si128(narrowDropped(x),
                        _mm_or_si128(narrowIs(x, '/'), _mm_or_si128(narrowIs(x, '<'), narrowIs(x, '>'))));
}
#endif

#if defined(CSSFILTER_WIDE_SCANS)
#define CSSFILTER_WIDE __attribute__((target("avx2")))
#define CSSFILTER_WIDE_INLINE __attribute__((target("avx2"), always_inline)) inline

CSSFILTER_WIDE_INLINE __m256i wideIs(__m256i v, char c) { return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c)); }

// The same tests as the narrow ones above, thirty-two bytes at a time.
CSSFILTER_WIDE_INLINE __m256i wideDropped(__m256i x) {
    const __m256i space =
        _mm256_and_si256(_mm256_cmpgt_epi8(x, _mm256_set1_epi8(0x08)), _mm256_cmpgt_epi8(_mm256_set1_epi8(0x0E), x));
    const __m256i control = _mm256_or_si256(
        _mm256_cmpeq_epi8(_mm256_max_epu8(x, _mm256_set1_epi8(0x1F)), _mm256_set1_epi8(0x1F)), wideIs(x, 0x7F));
    return _mm256_andnot_si256(space, control);
}

CSSFILTER_WIDE_INLINE __m256i wideUnplain(__m256i x) {
    return _mm256_or_si256(wideDropped(x),
                           _mm256_or_si256(wideIs(x, '/'), _mm256_or_si256(wideIs(x, '<'), wideIs(x, '>'))));
}

// Each wide scan goes on from `p` while thirty-two bytes and one more are there: true with
// the answer when it finds one, else false with `p` where the narrow scan goes on.
CSSFILTER_WIDE bool inertBlockEndWide(std::string_view input, size_t from, size_t& p, size_t& end) {
    for (; p + 33 <= input.size(); p += 32) {
        const char* in = input.data() + p;
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 1));
        const __m256i dash = _mm256_and_si256(
            wideIs(x, '-'), _mm256_or_si256(wideIs(x1, '-'), wideIs(_mm256_or_si256(x1, _mm256_set1_epi8(0x20)), 's')));
        const auto close = static_cast<uint32_t>(_mm256_movemask_epi8(wideIs(x, '}')));
        const uint32_t before = close == 0 ? UINT32_MAX : (close & (0u - close)) - 1;
        end = std::string_view::npos;
        if ((static_cast<uint32_t>(_mm256_movemask_epi8(wideUnplain(x))) & before) != 0) return true;
        for (uint32_t dashes = static_cast<uint32_t>(_mm256_movemask_epi8(dash)) & before; dashes != 0;
             dashes &= dashes - 1) {
            if (mayDefineAt(input.substr(from), p + static_cast<size_t>(__builtin_ctz(dashes)) - from)) return true;
        }
        if (close != 0) {
            end = p + static_cast<size_t>(__builtin_ctz(close));
            return true;
        }
    }
    return false;
}

CSSFILTER_WIDE bool plainBlockEndWide(std::string_view input, size_t& p, size_t& end, uint32_t& white) {
    for (; p + 32 <= input.size(); p += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(input.data() + p));
        const auto stop = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(wideUnplain(x), wideIs(x, '}'))));
        const auto spaces = static_cast<uint32_t>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpgt_epi8(x, _mm256_set1_epi8(0x08)), _mm256_cmpgt_epi8(_mm256_set1_epi8(0x0E), x))));
        if (stop != 0) {
            const size_t at = p + static_cast<size_t>(__builtin_ctz(stop));
            end = input[at] == '}' ? at : std::string_view::npos;
            white |= spaces & ((stop & (0u - stop)) - 1);
            return true;
        }
        white |= spaces;
    }
    return false;
}

CSSFILTER_WIDE bool plainSelectorEndWide(std::string_view input, size_t& p, size_t& end) {
    for (; p + 33 <= input.size(); p += 32) {
        const char* in = input.data() + p;
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 1));
        const __m256i stops = _mm256_or_si256(
            _mm256_or_si256(wideDropped(x), _mm256_and_si256(wideIs(x, '-'), wideIs(x1, '-'))),
            _mm256_or_si256(_mm256_or_si256(wideIs(x, '{'), wideIs(x, ';')),
                            _mm256_or_si256(wideIs(x, '@'), _mm256_or_si256(wideIs(x, '/'), wideIs(x, '<')))));
        const auto stop = static_cast<uint32_t>(_mm256_movemask_epi8(stops));
        if (stop != 0) {
            const size_t at = p + static_cast<size_t>(__builtin_ctz(stop));
            end = input[at] == '{' ? at : std::string_view::npos;
            return true;
        }
    }
    return false;
}
#endif

}  // namespace

size_t inertBlockEndBytewise(std::string_view input, size_t from) {
    return from <= input.size() ? inertEndFrom(input, from, from) : std::string_view::npos;
}

size_t inertBlockEnd(std::string_view input, size_t from) {
    if (from > input.size()) return std::string_view::npos;
    size_t p = from;
#if defined(CSSFILTER_WIDE_SCANS)
    if (size_t end = 0; hasWideScans() && inertBlockEndWide(input, from, p, end)) return end;
#endif
#if defined(__SSE2__)
    while (p + 17 <= input.size()) {
        const char* in = input.data() + p;
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 1));
        const __m128i unplain = narrowUnplain(x);
        // "--", and "-s" or "-S" of a "font-size".
        const __m128i dash = _mm_and_si128(
            narrowIs(x, '-'), _mm_or_si128(narrowIs(x1, '-'), narrowIs(_mm_or_si128(x1, _mm_set1_epi8(0x20)), 's')));
        const auto close = static_cast<unsigned>(_mm_movemask_epi8(narrowIs(x, '}')));
        // The bytes before the first "}" decide; a "-" is looked at closely.
        const unsigned before = close == 0 ? 0xFFFFu : (close & (0u - close)) - 1;
        if ((static_cast<unsigned>(_mm_movemask_epi8(unplain)) & before) != 0) return std::string_view::npos;
        for (unsigned dashes = static_cast<unsigned>(_mm_movemask_epi8(dash)) & before; dashes != 0;
             dashes &= dashes - 1) {
            if (mayDefineAt(input.substr(from), p + static_cast<size_t>(__builtin_ctz(dashes)) - from))
                return std::string_view::npos;
        }
        if (close != 0) return p + static_cast<size_t>(__builtin_ctz(close));
        p += 16;
    }
#endif
    return inertEndFrom(input, from, p);
}

size_t plainBlockEndBytewise(std::string_view input, size_t from, bool& holdsWhite) {
    holdsWhite = false;
    for (size_t p = from; p < input.size(); ++p) {
        const auto c = static_cast<unsigned char>(input[p]);
        if (c == '}') return p;
        if (isUnplainBlockByte(c)) return std::string_view::npos;
        if (isSpaceByte(c) && c != ' ') holdsWhite = true;
    }
    return std::string_view::npos;
}

size_t plainBlockEndBytewise(std::string_view input, size_t from) {
    bool holdsWhite = false;
    return plainBlockEndBytewise(input, from, holdsWhite);
}

size_t plainBlockEnd(std::string_view input, size_t from, bool& holdsWhite) {
    holdsWhite = false;
    if (from > input.size()) return std::string_view::npos;
    size_t p = from;
    uint32_t white = 0;  // the bits of white space but spaces, of the steps taken
#if defined(CSSFILTER_WIDE_SCANS)
    if (size_t end = 0; hasWideScans() && plainBlockEndWide(input, p, end, white)) {
        holdsWhite = white != 0;
        return end;
    }
#endif
#if defined(__SSE2__)
    while (p + 16 <= input.size()) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input.data() + p));
        const auto stop = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(narrowUnplain(x), narrowIs(x, '}'))));
        const auto spaces = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(0x08)), _mm_cmplt_epi8(x, _mm_set1_epi8(0x0E)))));
        if (stop != 0) {
            const size_t at = p + static_cast<size_t>(__builtin_ctz(stop));
            holdsWhite = (white | (spaces & ((stop & (0u - stop)) - 1))) != 0;
            return input[at] == '}' ? at : std::string_view::npos;
        }
        white |= spaces;
        p += 16;
    }
#endif
    const size_t end = plainBlockEndBytewise(input, p, holdsWhite);
    holdsWhite = holdsWhite || white != 0;
    return end;
}

size_t plainBlockEnd(std::string_view input, size_t from) {
    bool holdsWhite = false;
    return plainBlockEnd(input, from, holdsWhite);
}

namespace {

// Bytes at which the scanner may collect a selector otherwise than as written, or end it
// otherwise than at a "{": a control byte but white space, ";", "@", and "/", "<" and "--",
// which may open a comment or a marker. Looking only at "{" and these, the pass may find
// some selectors plain that the scanner would collect as written all the same; never the
// other way.
constexpr bool stopsPlainSelector(unsigned char c) {
    return c == '{' || c == ';' || c == '@' || c == '/' || c == '<' || (isControlByte(c) && !isSpaceByte(c));
}

size_t plainSelectorEndFrom(std::string_view input, size_t p) {
    for (; p < input.size(); ++p) {
        const auto c = static_cast<unsigned char>(input[p]);
        if (c == '-' && p + 1 < input.size() && input[p + 1] == '-') return std::string_view::npos;
        if (stopsPlainSelector(c)) return c == '{' ? p : std::string_view::npos;
    }
    return std::string_view::npos;
}

}  // namespace

size_t plainSelectorEndBytewise(std::string_view input, size_t from) {
    return from <= input.size() ? plainSelectorEndFrom(input, from) : std::string_view::npos;
}

size_t plainSelectorEnd(std::string_view input, size_t from) {
    if (from > input.size()) return std::string_view::npos;
    size_t p = from;
#if defined(CSSFILTER_WIDE_SCANS)
    if (size_t end = 0; hasWideScans() && plainSelectorEndWide(input, p, end)) return end;
#endif
#if defined(__SSE2__)
    while (p + 17 <= input.size()) {
        const char* in = input.data() + p;
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 1));
        const __m128i stops = _mm_or_si128(
            _mm_or_si128(narrowDropped(x), _mm_and_si128(narrowIs(x, '-'), narrowIs(x1, '-'))),
            _mm_or_si128(_mm_or_si128(narrowIs(x, '{'), narrowIs(x, ';')),
                         _mm_or_si128(narrowIs(x, '@'), _mm_or_si128(narrowIs(x, '/'), narrowIs(x, '<')))));
        const auto stop = static_cast<unsigned>(_mm_movemask_epi8(stops));
        if (stop != 0) {
            const size_t at = p + static_cast<size_t>(__builtin_ctz(stop));
            return input[at] == '{' ? at : std::string_view::npos;
        }
        p += 16;
    }
#endif
    return plainSelectorEndFrom(input, p);
}

bool holdsControlByteBytewise(std::string_view text) {
    for (const char c : text)
        if (isControlByte(static_cast<unsigned char>(c))) return true;
    return false;
}

bool holdsControlByte(std::string_view within, std::string_view text) {
    size_t p = static_cast<size_t>(text.data() - within.data());
    const size_t end = p + text.size();
#if defined(__SSE2__)
    const auto controls = [&within](size_t at) {
        return static_cast<unsigned>(
            _mm_movemask_epi8(narrowControl(_mm_loadu_si128(reinterpret_cast<const __m128i*>(within.data() + at)))));
    };
    for (; p + 16 <= end; p += 16)
        if (controls(p) != 0) return true;
    // The last few bytes are read with those after them, where `within` has sixteen.
    if (p < end && p + 16 <= within.size()) return (controls(p) & ((1u << (end - p)) - 1)) != 0;
#endif
    return holdsControlByteBytewise(within.substr(p, end - p));
}

void assignSpacedBytewise(std::string& out, std::string_view text) {
    out.assign(text);
    for (char& c : out)
        if (isSpaceByte(static_cast<unsigned char>(c))) c = ' ';
}

void assignSpaced(std::string& out, std::string_view text) {
    out.resize(text.size());
    size_t p = 0;
#if defined(__SSE2__)
    for (; p + 16 <= text.size(); p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + p));
        // Tab to carriage return; a space stays a space.
        const __m128i white =
            _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(0x08)), _mm_cmplt_epi8(x, _mm_set1_epi8(0x0E)));
        const __m128i spaced = _mm_or_si128(_mm_andnot_si128(white, x), _mm_and_si128(white, _mm_set1_epi8(' ')));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data() + p), spaced);
    }
#endif
    for (; p < text.size(); ++p) {
        const char c = text[p];
        out[p] = isSpaceByte(static_cast<unsigned char>(c)) ? ' ' : c;
    }
}

// Stable storage for the texts that are not views of the sheet: blocks that never move.
class CustomProperties::TextPool {
public:
    explicit TextPool(platform::ScratchRegions& regions) : regions_(regions), large_(regions) {}
    ~TextPool() {
        for (const std::string_view block : large_) regions_.release(const_cast<char*>(block.data()), block.size());
    }
    TextPool(const TextPool&) = delete;
    TextPool& operator=(const TextPool&) = delete;

    std::string_view keep(std::string_view text) {
        if (text.empty()) return {};
        if (text.size() > left_) {
            const size_t size = std::max(text.size(), kBlock);
            next_ = static_cast<char*>(regions_.allocate(size));
            // A block of its own region is given back by the pool; the others go with the regions.
            if (size >= platform::ScratchRegions::kOwnRegion) large_.push_back({next_, size});
            left_ = size;
        }
        std::memcpy(next_, text.data(), text.size());
        const std::string_view kept(next_, text.size());
        next_ += text.size();
        left_ -= text.size();
        return kept;
    }

private:
    static constexpr size_t kBlock = 16 * 1024;
    platform::ScratchRegions& regions_;
    platform::ScratchVector<std::string_view> large_;
    char* next_ = nullptr;
    size_t left_ = 0;
};

namespace {

std::string_view trimmed(std::string_view text) { return trimTrailing(trimLeading(text)); }

// cutCustomProperty with the ":" found already (npos for none).
void cutAt(std::string_view declarationText, size_t colon, std::string_view& name, std::string_view& value) {
    name = trimmed(declarationText.substr(0, colon));
    value = colon == std::string_view::npos ? std::string_view()
                                            : trimmed(stripImportant(declarationText.substr(colon + 1)));
}

// Where the text goes on after the comments that begin at `from`, each with the white space
// after it; `from` itself when none begins there or one is left open.
size_t afterComments(std::string_view input, size_t from) {
    size_t p = from;
    while (p + 1 < input.size() && input[p] == '/' && input[p + 1] == '*') {
        // The "*" of the opener never closes the comment.
        size_t slash = p + 3;
        for (;; ++slash) {
            slash = findByte(input, slash, '/');
            if (slash == std::string_view::npos) return from;
            if (input[slash - 1] == '*') break;
        }
        p = static_cast<size_t>(trimLeading(input.substr(slash + 1)).data() - input.data());
    }
    return p;
}

}  // namespace

void cutCustomProperty(std::string_view declarationText, std::string_view& name, std::string_view& value) {
    cutAt(declarationText, findByte(declarationText, 0, ':'), name, value);
}

bool needsSheetDefinitionsBytewise(std::string_view text) {
    return containsIgnoreCase(text, "var(") || containsIgnoreCase(text, "rem");
}

bool needsSheetDefinitions(std::string_view text) {
    size_t p = 0;
#if defined(__SSE2__)
    // "var(" and "rem" in any case: a letter is matched with its 0x20 bit set, "(" as it is.
    while (p + 19 <= text.size()) {
        const char* in = text.data() + p;
        const auto at = [in](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)); };
        const auto lowerIs = [](__m128i v, char c) {
            return _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8(c));
        };
        const __m128i x0 = at(0);
        const __m128i x1 = at(1);
        const __m128i x2 = at(2);
        const __m128i var = _mm_and_si128(_mm_and_si128(lowerIs(x0, 'v'), lowerIs(x1, 'a')),
                                          _mm_and_si128(lowerIs(x2, 'r'), _mm_cmpeq_epi8(at(3), _mm_set1_epi8('('))));
        const __m128i rem = _mm_and_si128(lowerIs(x0, 'r'), _mm_and_si128(lowerIs(x1, 'e'), lowerIs(x2, 'm')));
        if (_mm_movemask_epi8(_mm_or_si128(var, rem)) != 0) return true;
        p += 16;
    }
#endif
    return needsSheetDefinitionsBytewise(text.substr(p));
}

size_t hashPropertyName(std::string_view name) { return static_cast<size_t>(hashBytes(name)); }

SheetDefinitions::SheetDefinitions(std::string_view input)
    : budget(input.size() < (size_t{1} << 26) ? 16 * input.size() + (size_t{1} << 24) : size_t{1} << 30) {
    properties.collect(input);
}

SheetDefinitions::~SheetDefinitions() = default;

VarResolver& SheetDefinitions::resolverFor(std::string_view selector) {
    if (!resolver_) {
        resolverScope_.assign(selector);
        resolver_ = std::make_unique<VarResolver>(properties, resolverScope_, budget);
    } else if (resolverScope_ != selector) {
        resolverScope_.assign(selector);
        resolver_->rescope(resolverScope_);
    }
    return *resolver_;
}

CustomProperties::CustomProperties() : pool_(std::make_unique<TextPool>(scratch_)) {}

CustomProperties::~CustomProperties() = default;

uint32_t CustomProperties::scopeOf(std::string_view selector) const {
    if (scopeIndex_.empty()) return kNoScope;
    const size_t hash = static_cast<size_t>(hashBytes(selector));
    const size_t mask = scopeIndex_.size() - 1;
    for (size_t slot = firstSlot(hash, mask);; slot = (slot + 1) & mask) {
        const uint32_t entry = scopeIndex_[slot];
        if (entry == 0) return kNoScope;
        if (scopeHashes_[entry - 1] == hash && scopes_[entry - 1] == selector) return entry - 1;
    }
}

std::string_view CustomProperties::scopeText(uint32_t scope) const { return scopes_[scope]; }

uint32_t CustomProperties::addScope(std::string_view selector) {
    const size_t hash = static_cast<size_t>(hashBytes(selector));
    if (2 * (scopes_.size() + 1) > scopeIndex_.size()) {
        regrow(scopeIndex_, 64, scopes_.size(), [this](size_t i) { return scopeHashes_[i]; });
    }
    const size_t mask = scopeIndex_.size() - 1;
    size_t slot = firstSlot(hash, mask);
    for (; scopeIndex_[slot] != 0; slot = (slot + 1) & mask) {
        const uint32_t entry = scopeIndex_[slot];
        if (scopeHashes_[entry - 1] == hash && scopes_[entry - 1] == selector) return entry - 1;
    }
    // Selector texts are normalised by the reader: they are kept as copies.
    scopes_.push_back(pool_->keep(selector));
    scopeHashes_.push_back(hash);
    scopeLinks_.push_back(kNoLink);
    scopeIndex_[slot] = static_cast<uint32_t>(scopes_.size());
    return static_cast<uint32_t>(scopes_.size() - 1);
}

static_assert(std::is_trivially_destructible_v<CustomProperties::Definition>);
static_assert(sizeof(void*) != 8 || sizeof(CustomProperties::Definition) == 32);

void CustomProperties::Definition::setValue(std::string_view text) {
    if (text.size() >= UINT32_MAX) throw std::length_error("custom property value too long");
    valueData = text.data();
    valueSize = static_cast<uint32_t>(text.size());
}

CustomProperties::DefinitionStore::~DefinitionStore() {
    for (Definition* block : blocks_) regions_->release(block, kBlock * sizeof(Definition));
}

void CustomProperties::DefinitionStore::push_back(const Definition& definition) {
    if (size_ % kBlock == 0) blocks_.push_back(static_cast<Definition*>(regions_->allocate(kBlock * sizeof(Definition))));
    new (&blocks_.back()[size_ % kBlock]) Definition(definition);
    ++size_;
}

void CustomProperties::growGroupIndex(Table<uint32_t>& index) {
    Table<uint32_t> grown(std::max<size_t>(32, 2 * index.size()), 0, index.get_allocator());
    const size_t mask = grown.size() - 1;
    for (const uint32_t entry : index) {
        if (entry == 0) continue;
        size_t slot = definitions_[entry - 1].nameHash & mask;
        while (grown[slot] != 0) slot = (slot + 1) & mask;
        grown[slot] = entry;
    }
    index.swap(grown);
}

void CustomProperties::indexGroup(Group& group) {
    group.index = static_cast<uint32_t>(groupIndexes_.size());
    Table<uint32_t>& index = groupIndexes_.emplace_back(platform::ScratchAllocator<uint32_t>(scratch_));
    while (2 * (group.count + 1) > index.size()) growGroupIndex(index);
    const size_t mask = index.size() - 1;
    for (uint32_t i = group.first; i < group.first + group.count; ++i) {
        size_t slot = definitions_[i].nameHash & mask;
        while (index[slot] != 0) slot = (slot + 1) & mask;
        index[slot] = i + 1;
    }
}

void CustomProperties::addGroupTo(uint32_t scope, uint32_t group) {
    const uint32_t previous = scopeLinks_[scope];
    // A selector named twice in one list takes its block once.
    if (previous != kNoLink && links_[previous].group == group) return;
    // A group is linked only while its block is read, as the newest group: the link this
    // scope may share is one made since, found among few by looking, among many by an index.
    if (group != linkedGroup_) {
        linkedGroup_ = group;
        groupLinksFrom_ = static_cast<uint32_t>(links_.size());
        groupLinkIndex_.clear();
    }
    const auto made = static_cast<uint32_t>(links_.size());
    if (made - groupLinksFrom_ < kFewLinks) {
        for (uint32_t known = groupLinksFrom_; known < made; ++known) {
            if (links_[known].previous == previous) {
                scopeLinks_[scope] = known;
                return;
            }
        }
    } else {
        if (2 * (made - groupLinksFrom_ + 1) > groupLinkIndex_.size()) {
            groupLinkIndex_.assign(std::max<size_t>(64, 2 * groupLinkIndex_.size()), 0);
            const size_t mask = groupLinkIndex_.size() - 1;
            for (uint32_t known = groupLinksFrom_; known < made; ++known) {
                size_t slot = firstSlot(links_[known].previous, mask);
                while (groupLinkIndex_[slot] != 0) slot = (slot + 1) & mask;
                groupLinkIndex_[slot] = known + 1;
            }
        }
        const size_t mask = groupLinkIndex_.size() - 1;
        size_t slot = firstSlot(previous, mask);
        for (; groupLinkIndex_[slot] != 0; slot = (slot + 1) & mask) {
            const uint32_t known = groupLinkIndex_[slot] - 1;
            if (links_[known].previous == previous) {
                scopeLinks_[scope] = known;
                return;
            }
        }
        groupLinkIndex_[slot] = made + 1;
    }
    links_.push_back({group, previous, previous == kNoLink ? 1 : links_[previous].depth + 1});
    scopeLinks_[scope] = made;
}

uint32_t CustomProperties::entryInGroup(uint32_t group, std::string_view name, uint32_t nameHash) const {
    const Group& known = groups_[group];
    if (known.index == kNoIndex) {
        for (uint32_t i = known.first; i < known.first + known.count; ++i) {
            const Definition& definition = definitions_[i];
            if (definition.nameHash == nameHash && definition.name == name) return i;
        }
        return kNoEntry;
    }
    const Table<uint32_t>& index = groupIndexes_[known.index];
    const size_t mask = index.size() - 1;
    for (size_t slot = nameHash & mask;; slot = (slot + 1) & mask) {
        const uint32_t entry = index[slot];
        if (entry == 0) return kNoEntry;
        const Definition& definition = definitions_[entry - 1];
        if (definition.nameHash == nameHash && definition.name == name) return entry - 1;
    }
}

const CustomProperties::Definition* CustomProperties::findFrom(uint32_t link, std::string_view name, size_t nameHash,
                                                               size_t& steps) const {
    if (definitions_.size() == 0) return nullptr;
    const uint32_t folded = foldedHash(nameHash);
    // The last group that defines the name wins.
    for (; link != kNoLink; link = links_[link].previous) {
        ++steps;
        const uint32_t entry = entryInGroup(links_[link].group, name, folded);
        if (entry != kNoEntry) return &definitions_[entry];
    }
    return nullptr;
}

const CustomProperties::Definition* CustomProperties::find(uint32_t scope, std::string_view name,
                                                           size_t nameHash) const {
    size_t steps = 0;
    return findFrom(lastLinkOf(scope), name, nameHash, steps);
}

std::optional<std::string_view> CustomProperties::find(std::string_view selector, std::string_view name) const {
    const Definition* definition = find(scopeOf(selector), name, hashPropertyName(name));
    if (definition == nullptr) return std::nullopt;
    return definition->value();
}

void CustomProperties::defineViews(uint32_t group, std::string_view name, std::string_view value) {
    const uint32_t nameHash = foldedHash(hashPropertyName(name));
    Group& into = groups_[group];
    if (into.index != kNoIndex) {
        // An indexed group is probed once: for the name, or else for the slot it takes.
        const Table<uint32_t>& index = groupIndexes_[into.index];
        const size_t mask = index.size() - 1;
        size_t slot = nameHash & mask;
        for (; index[slot] != 0; slot = (slot + 1) & mask) {
            Definition& known = definitions_[index[slot] - 1];
            if (known.nameHash == nameHash && known.name == name) {
                known.setValue(value);
                return;
            }
        }
        indexEntry(into, nameHash, appendDefinition(name, value, nameHash), slot);
        return;
    }
    const uint32_t known = entryInGroup(group, name, nameHash);
    if (known != kNoEntry) {
        definitions_[known].setValue(value);
        return;
    }
    const uint32_t entry = appendDefinition(name, value, nameHash);
    if (into.count == 0) into.first = entry;
    // Still small and together: searched in place.
    if (into.first + into.count == entry && into.count < kSmallGroup) {
        ++into.count;
        return;
    }
    indexGroup(into);
    indexEntry(into, nameHash, entry, std::string_view::npos);
}

uint32_t CustomProperties::appendDefinition(std::string_view name, std::string_view value, uint32_t nameHash) {
    const auto entry = static_cast<uint32_t>(definitions_.size());
    Definition made{name, nullptr, 0, nameHash};
    made.setValue(value);
    definitions_.push_back(made);
    return entry;
}

void CustomProperties::indexEntry(Group& into, uint32_t nameHash, uint32_t entry, size_t freeSlot) {
    ++into.count;
    Table<uint32_t>& index = groupIndexes_[into.index];
    if (2 * (into.count + 1) > index.size()) {
        growGroupIndex(index);
        freeSlot = std::string_view::npos;
    }
    if (freeSlot == std::string_view::npos) {
        const size_t mask = index.size() - 1;
        freeSlot = nameHash & mask;
        while (index[freeSlot] != 0) freeSlot = (freeSlot + 1) & mask;
    }
    index[freeSlot] = entry + 1;
}

uint32_t CustomProperties::newGroup(uint32_t owner) {
    groups_.push_back({owner, 0, 0, kNoIndex});
    return static_cast<uint32_t>(groups_.size() - 1);
}

uint32_t CustomProperties::ownGroupOf(uint32_t scope) {
    const uint32_t last = scopeLinks_[scope];
    if (last != kNoLink && groups_[links_[last].group].owner == scope) return links_[last].group;
    const uint32_t group = newGroup(scope);
    addGroupTo(scope, group);
    return group;
}

void CustomProperties::define(std::string_view selector, std::string_view name, std::string_view value) {
    defineViews(ownGroupOf(addScope(selector)), pool_->keep(name), pool_->keep(value));
}

void CustomProperties::collect(std::string_view input) {
    ReaderState state;
    state.input = input;
    if (input.empty() || isHtmlDocument(state)) return;
    // Most rules define nothing: their selectors are parsed only when their block does.
    std::string selectorText;
    std::string selectorBuffer;
    SelectorTexts selectors;
    std::vector<uint32_t> blockScopes;
    std::string spaced;  // a declaration of a block read as written, its white space made spaces
    // The declarations of one block, from the chunk the scanner collected or, where it would
    // collect the bytes as written, from the text itself (`written`).
    // `white`: whether a block read as written holds white space other than spaces.
    const auto readBlock = [&](std::string_view block, bool written, bool white, size_t chunkStart, size_t blockEnd) {
        ChunkPlaces places(input, block, chunkStart, blockEnd);
        bool parsed = false;
        bool valid = false;
        bool root = false;
        uint32_t group = kNoLink;  // the block's, made at its first definition
        // False when the rule's selector list is invalid: nothing of its block counts.
        // Only the selectors' texts count here: no selector is made.
        const auto readSelectors = [&] {
            if (!parsed) {
                parsed = true;
                valid = readSelectorTexts(selectorText, selectorBuffer, selectors);
                for (size_t i = 0; i < selectors.size(); ++i) root = root || isRootName(selectors[i]);
            }
            return valid;
        };
        // A block that only sets a font size makes no scopes.
        bool scoped = false;
        const auto readScopes = [&] {
            if (!scoped) {
                scoped = true;
                blockScopes.clear();
                for (size_t i = 0; i < selectors.size(); ++i) blockScopes.push_back(addScope(selectors[i]));
            }
        };
        // The scanner makes every white space byte a space: a text read as written that holds
        // one other than a space is taken from a copy made so.
        const auto spacedCopy = [&](std::string_view text) {
            assignSpaced(spaced, text);
            return std::string_view(spaced);
        };
        const auto keptAsScanned = [&](std::string_view piece) {
            if (piece.empty()) return std::string_view();
            return holdsControlByte(input, piece) ? pool_->keep(spacedCopy(piece)) : piece;
        };
        size_t start = 0;
        while (start < block.size()) {
            size_t end = findByte(block, start, ';');
            if (end == std::string_view::npos) end = block.size();
            // Names are read from the declaration's first byte that is not white space.
            const std::string_view text = trimLeading(block.substr(start, end - start));
            start = end + 1;
            if (text.size() < 2) continue;
            const auto first = static_cast<unsigned char>(text[0]);
            // Only a custom property's "--" and a "font-size" are looked into: most are neither.
            if (first != '-' && lowerAscii(first) != 'f') continue;
            const size_t colon = findByte(text, 0, ':');
            if (first == '-' && text[1] == '-') {
                if (colon == std::string_view::npos) continue;
                if (!readSelectors()) break;
                readScopes();
                if (blockScopes.empty()) continue;
                if (group == kNoLink && blockScopes.size() == 1) {
                    group = ownGroupOf(blockScopes[0]);
                } else if (group == kNoLink) {
                    group = newGroup(kNoScope);
                    for (const uint32_t scope : blockScopes) addGroupTo(scope, group);
                }
                const std::string_view name = trimTrailing(text.substr(0, colon));
                const std::string_view value = trimmed(stripImportant(text.substr(colon + 1)));
                if (written) {
                    // Most hold no white space but spaces from the name to the value's end.
                    const std::string_view both(name.data(), static_cast<size_t>(value.data() + value.size() - name.data()));
                    if (white && holdsControlByte(input, both)) {
                        defineViews(group, keptAsScanned(name), keptAsScanned(value));
                    } else {
                        defineViews(group, name, value.empty() ? std::string_view() : value);
                    }
                    continue;
                }
                const std::optional<std::string_view> nameInText = places.find(name);
                const std::optional<std::string_view> valueInText = places.find(value);
                const std::string_view keptName = nameInText ? *nameInText : pool_->keep(name);
                const std::string_view keptValue = valueInText ? *valueInText : pool_->keep(value);
                defineViews(group, keptName, keptValue);
            } else if (colon != std::string_view::npos &&
                       equalsIgnoreAsciiCase(trimTrailing(text.substr(0, colon)), "font-size")) {
                if (!readSelectors()) break;
                if (!root) continue;
                const std::string_view given = text.substr(colon + 1);
                rootPoints_ = rootSizePoints(written ? spacedCopy(given) : given).value_or(12.0);
            }
        }
    };
    do {
        // A selector the scanner would collect as written is found where it stands, and
        // copied only when its block is read.
        size_t selectorStart = std::string_view::npos;
        size_t selectorEnd = std::string_view::npos;
        if (state.scanState == ScanState::SeekSelector) {
            selectorStart = static_cast<size_t>(trimLeading(input.substr(state.position)).data() - input.data());
            // Comments before it are passed over: the scanner's chunk then only begins with
            // the white space after them, which the selectors' reading trims.
            const size_t from = afterComments(input, selectorStart);
            selectorEnd = plainSelectorEnd(input, from);
            // One left empty is read by the scanner, as a chunk of white space.
            if (from != selectorStart) {
                selectorStart = from;
                if (selectorEnd == from) selectorEnd = std::string_view::npos;
            }
        }
        if (selectorEnd != std::string_view::npos) {
            state.position = selectorEnd + 1;
            state.scanState = ScanState::SelectorChunk;
        } else {
            nextChunk(state);
            // The block of an at-rule defines nothing.
            if (state.scanState == ScanState::BlockChunk) state.scanState = ScanState::SeekSelector;
            if (state.scanState != ScanState::SelectorChunk) continue;
        }
        // A block the scanner would collect as written and that defines nothing is passed
        // over uncopied, as is its selector text.
        const size_t inertEnd = inertBlockEnd(input, state.position);
        if (inertEnd != std::string_view::npos) {
            state.position = inertEnd + 1;
            state.scanState = ScanState::SeekSelector;
            continue;
        }
        if (selectorEnd != std::string_view::npos) {
            assignSpaced(selectorText, input.substr(selectorStart, selectorEnd - selectorStart));
        } else {
            selectorText.assign(state.chunk.view());
        }
        // One the scanner would collect as written is read where it stands.
        bool white = true;
        const size_t plainEnd = plainBlockEnd(input, state.position, white);
        if (plainEnd != std::string_view::npos) {
            readBlock(input.substr(state.position, plainEnd - state.position), true, white, state.position, plainEnd);
            state.position = plainEnd + 1;
            state.scanState = ScanState::SeekSelector;
            continue;
        }
        nextChunk(state);
        if (state.scanState == ScanState::BlockChunk) readBlock(state.chunk, false, true, state.chunkStart, state.position);
        state.scanState = ScanState::SeekSelector;
    } while (!state.atEnd());
}

}  // namespace cssfilter::reader
