// A selector chunk into a list of selectors: split at commas, normalise white space,
// and sort each piece into one of four kinds by its text alone.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/byte_search.h"
#include "common/chars.h"
#include "common/text.h"
#include "css/reader/reader_internal.h"

namespace cssfilter::reader {

namespace {

constexpr bool isCombinator(char c) { return c == '>' || c == '+'; }

// Writes the normal form of a trimmed text into `out`, which it sizes to fit.
void normalizeInto(std::string_view trimmed, std::string& out) {
    out.resize(trimmed.size());
    char* const begin = out.data();
    char* at = begin;
    bool previousWasSpace = false;
    bool afterCombinator = false;
    for (const char ch : trimmed) {
        const auto c = static_cast<unsigned char>(ch);
        if (isSpaceByte(c)) {
            // A run keeps its first byte, unless a combinator just before it takes that away.
            if (!previousWasSpace && !afterCombinator) *at++ = ch;
            previousWasSpace = true;
            afterCombinator = false;
            continue;
        }
        if (isCombinator(ch)) {
            if (previousWasSpace && at != begin && isSpaceByte(static_cast<unsigned char>(at[-1]))) --at;
            *at++ = ch;
            afterCombinator = true;
        } else {
            *at++ = ch;
            afterCombinator = false;
        }
        previousWasSpace = false;
    }
    out.resize(static_cast<size_t>(at - begin));
}

// The normalised text, in `scratch`; a text shorter than two bytes stays as it is.
std::string_view normalizedView(std::string_view text, std::string& scratch) {
    if (text.size() < 2) return text;
    normalizeInto(trimTrailing(trimLeading(text)), scratch);
    return scratch;
}

enum PieceByte : uint8_t { kPlain, kDropped, kSpace, kCombinator, kComma };

struct PieceBytes {
    uint8_t kind[256] = {};
};

constexpr PieceBytes makePieceBytes() {
    PieceBytes bytes;
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<unsigned char>(c);
        // Control bytes go before anything else, so tab and line breaks are no white space here.
        bytes.kind[c] = isControlByte(b)                        ? kDropped
                        : b == ' '                                ? kSpace
                        : isCombinator(static_cast<char>(b))      ? kCombinator
                        : b == ','                                ? kComma
                                                                  : kPlain;
    }
    return bytes;
}

constexpr PieceBytes kPieceBytes = makePieceBytes();

// One piece of a selector chunk, from `piece`'s start up to its first comma or its end
// (`length` bytes), as its selector text: control bytes dropped, then, when two or more
// bytes are left, trimmed and normalised, all in one pass into the start of `out`, which
// only grows (so that no byte is cleared first). False when no byte is left.
[[gnu::always_inline]] inline bool selectorPiece(std::string_view piece, std::string& out, std::string_view& text, size_t& length) {
    if (out.size() < piece.size()) out.resize(std::max(piece.size(), 2 * out.size()));
    char* const begin = out.data();
    char* at = begin;
    size_t kept = 0;
    char only = 0;
    bool previousWasSpace = false;
    bool afterCombinator = false;
    bool trailingSpace = false;  // the last byte written is the space of the run now going on
    size_t i = 0;
    for (; i < piece.size(); ++i) {
#if defined(__SSE2__)
        // Sixteen plain bytes at a time; `out` has room, since nothing grows in the copy.
        if (piece.size() - i >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece.data() + i));
            const __m128i control = _mm_or_si128(
                _mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F)), _mm_cmpeq_epi8(x, _mm_set1_epi8(0x7F)));
            const __m128i special = _mm_or_si128(
                _mm_or_si128(control, _mm_cmpeq_epi8(x, _mm_set1_epi8(','))),
                _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')),
                             _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('>')), _mm_cmpeq_epi8(x, _mm_set1_epi8('+')))));
            const int mask = _mm_movemask_epi8(special);
            const size_t plain = mask == 0 ? 16 : static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
            if (plain != 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at), x);
                at += plain;
                kept += plain;
                only = piece[i + plain - 1];
                previousWasSpace = false;
                afterCombinator = false;
                trailingSpace = false;
                i += plain - 1;
                continue;
            }
        }
#endif
        const char ch = piece[i];
        const uint8_t kind = kPieceBytes.kind[static_cast<unsigned char>(ch)];
        if (kind == kComma) break;
        switch (kind) {
            case kDropped:
                continue;
            case kSpace:
                only = ch;
                ++kept;
                if (at != begin && !previousWasSpace && !afterCombinator) {
                    *at++ = ch;
                    trailingSpace = true;
                }
                previousWasSpace = true;
                afterCombinator = false;
                continue;
            case kCombinator:
                if (previousWasSpace && trailingSpace) --at;
                *at++ = ch;
                afterCombinator = true;
                break;
            default: {
                // The run of plain bytes this one starts, in a loop that keeps no other state.
                const size_t start = i;
                do {
                    *at++ = piece[i++];
                } while (i < piece.size() && kPieceBytes.kind[static_cast<unsigned char>(piece[i])] == kPlain);
                kept += i - start;
                only = piece[--i];
                previousWasSpace = false;
                afterCombinator = false;
                trailingSpace = false;
                continue;
            }
        }
        only = ch;
        ++kept;
        previousWasSpace = false;
        trailingSpace = false;
    }
    length = i;
    if (kept == 0) return false;
    if (kept == 1) {
        // A single byte stays as it is, a space included.
        *begin = only;
        at = begin + 1;
    } else if (trailingSpace) {
        --at;
    }
    text = std::string_view(begin, static_cast<size_t>(at - begin));
    return true;
}

// The bytes of `text`, the selector text of `piece` (a part of `chunk`), where the chunk
// came from in the sheet's lasting text, when they are the same there; empty otherwise.
std::string_view lastingView(std::string_view chunk, std::string_view piece, std::string_view text,
                             const char* source) {
    if (source == nullptr || text.empty()) return {};
    // The text starts at the piece's first byte that is kept and no space.
    size_t lead = 0;
    while (lead < piece.size() && (kPieceBytes.kind[static_cast<unsigned char>(piece[lead])] == kDropped ||
                                   kPieceBytes.kind[static_cast<unsigned char>(piece[lead])] == kSpace)) {
        ++lead;
    }
    return lastingBytes(chunk, source, static_cast<size_t>(piece.data() - chunk.data()) + lead, text);
}

}  // namespace

std::optional<SelectorList> parseSelectorList(std::string_view chunk) {
    ReaderScratch scratch;
    return parseSelectorList(chunk, scratch);
}

std::optional<SelectorList> parseSelectorList(std::string_view chunk, ReaderScratch& scratch) {
    if (!readSelectorList(chunk, scratch)) return std::nullopt;
    SelectorList selectors;
    selectors.reserve(scratch.selectors.size());
    for (auto& selector : scratch.selectors) selectors.push_back(std::move(selector));
    scratch.selectors.clear();
    return selectors;
}

namespace {

// Calls `each` with every piece of the chunk that keeps a byte and the piece's selector text,
// a view of `buffer` until the next call; false for an empty chunk.
template <typename Each>
bool forEachSelectorPiece(std::string_view chunk, std::string& buffer, Each each) {
    if (chunk.empty()) return false;
    size_t start = 0;
    for (;;) {
        // Each piece is read up to the comma that ends it, which the reading finds.
        std::string_view text;
        size_t length = 0;
        const bool kept = selectorPiece(chunk.substr(start), buffer, text, length);
        if (length > 0 && kept) each(chunk.substr(start, length), text);
        if (start + length == chunk.size()) break;
        start += length + 1;
    }
    return true;
}

}  // namespace

bool readSelectorList(std::string_view chunk, ReaderScratch& scratch) {
    SelectorList& list = scratch.selectors;
    list.clear();
    return forEachSelectorPiece(chunk, scratch.selector, [&](std::string_view piece, std::string_view text) {
        const std::string_view lasting = lastingView(chunk, piece, text, scratch.chunkSource);
        list.push_back(lasting.empty() || scratch.arena == nullptr ? makeSelector(text, scratch.arena)
                                       : makeLastingSelector(ModelText::Lasting{lasting}, *scratch.arena));
    });
}

bool readSelectorTexts(std::string_view chunk, std::string& buffer, SelectorTexts& texts) {
    texts.clear();
    return forEachSelectorPiece(chunk, buffer, [&](std::string_view, std::string_view text) { texts.push_back(text); });
}

std::string normalizeSelectorText(std::string_view text) {
    std::string out;
    const std::string_view normal = normalizedView(text, out);
    return normal.data() == out.data() ? out : std::string(normal);
}

std::unique_ptr<Selector> makeSelector(std::string_view text) { return makeSelector(text, nullptr); }

std::unique_ptr<Selector> makeLastingSelector(ModelText::Lasting lasting, ModelArena& arena) {
    const StyleFactory& factory = styleFactory();
    const std::string_view text = lasting.text;
    if (text == "*") return factory.newWildcardSelector(arena);
    const size_t dot = findByte(text, 0, '.');
    if (dot != std::string_view::npos) return factory.newDotSelector(arena, lasting, dot);
    const size_t hash = findByte(text, 0, '#');
    if (hash != std::string_view::npos) return factory.newHashSelector(arena, lasting, hash);
    return factory.newSimpleSelector(arena, lasting);
}

std::unique_ptr<Selector> makeSelector(std::string_view text, ModelArena* arena) {
    const StyleFactory& factory = styleFactory();
    if (text == "*") return arena ? factory.newWildcardSelector(*arena) : factory.newWildcardSelector();
    const size_t dot = findByte(text, 0, '.');
    if (dot != std::string_view::npos) {
        return arena ? factory.newDotSelector(*arena, text.substr(0, dot), text.substr(dot + 1))
                     : factory.newDotSelector(text.substr(0, dot), text.substr(dot + 1));
    }
    const size_t hash = findByte(text, 0, '#');
    if (hash != std::string_view::npos) {
        return arena ? factory.newHashSelector(*arena, text.substr(0, hash), text.substr(hash + 1))
                     : factory.newHashSelector(text.substr(0, hash), text.substr(hash + 1));
    }
    return arena ? factory.newSimpleSelector(*arena, text) : factory.newSimpleSelector(text);
}

}  // namespace cssfilter::reader
