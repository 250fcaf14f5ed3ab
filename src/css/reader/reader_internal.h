#pragma once
// The reader's inner operations, shared by its source files and its tests.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_search.h"
#include "css/model/keywords.h"
#include "css/model/stylesheet_model.h"
#include "css/reader/reader_observer.h"

namespace cssfilter::reader {

// What the scanner last collected, or what it looks for next.
enum class ScanState : int32_t {
    SeekSelector = 1,
    SelectorChunk = 2,
    BlockChunk = 4,
    AtRuleBlock = 6,
};

struct SheetDefinitions;

// Buffers the reader writes a filtered or normalised text into when it cannot use a view of
// its chunk; reused from chunk to chunk, so they only grow.
struct ReaderScratch {
    std::string selector;
    std::string name;
    std::string value;
    // The lists are collected here; a rule takes their entries, the lists keep their memory.
    SelectorList selectors;
    DeclarationList declarations;
    // The arena of the sheet the objects are made for; none outside parseStylesheet.
    ModelArena* arena = nullptr;
    // Where the chunk's bytes would lie in the sheet's lasting text, were none dropped or
    // changed (see Stylesheet::keepViewsOf); null when there is none. A text found there
    // byte for byte is kept as a view of it.
    const char* chunkSource = nullptr;
    // The same for the block chunk being read.
    const char* blockSource = nullptr;
    // The sheet's custom properties and root font size, when it may use var() or rem, and
    // the style whose definitions a var() sees.
    SheetDefinitions* definitions = nullptr;
    std::string_view scope;
    std::string substituted;
    std::string remValue;
    // For a block read once per run of selectors (addRulePerSelector): the keys of the runs,
    // and the run whose rule is made next, kept from block to block.
    std::vector<uint32_t> runKey;
    std::vector<uint32_t> key;
    SelectorList run;
};

// The text of the chunk being collected; reused from step to step, so it grows only. The
// scanner writes into it in place, a run at a time.
class ChunkBuffer {
public:
    const char* data() const { return data_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    char operator[](size_t i) const { return data_[i]; }
    std::string_view view() const { return std::string_view(data_.get(), size_); }
    operator std::string_view() const { return view(); }

    void clear() { size_ = 0; }
    void push_back(char c) {
        if (size_ == capacity_) reserveMore(1);
        data_[size_++] = c;
    }
    // Room for at least `n` more bytes; the caller writes there and then counts them with grow.
    char* room(size_t n) {
        if (capacity_ - size_ < n) reserveMore(n);
        return data_.get() + size_;
    }
    size_t spare() const { return capacity_ - size_; }
    void grow(size_t n) { size_ += n; }
    void reserveMore(size_t n);

private:
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Where the bytes of a text lie in the lasting text it was converted from (see
// Stylesheet::keepViewsOf). A conversion changes only bytes from 0x80 up, into bytes of any
// value but a line break, so line k of the one is line k of the other, and the two agree on
// a line before the first byte from 0x80 up of the lasting text (the text has none before
// it); nothing is found from there to the line's end. The walk goes from one such byte to
// the next, not line by line.
class LastingPlaces {
public:
    LastingPlaces() = default;
    LastingPlaces(std::string_view text, std::string_view lasting);
    // The place in the lasting text of the byte at `at` in the text, npos for none; `at`
    // never goes back from one call to the next. Inline: most places lie on the lines
    // already found, before their first byte from 0x80 up.
    size_t placeOf(size_t at) {
        if (!lost_ && at >= textLine_ && at - textLine_ < lastingHigh_ - lastingLine_) return lastingLine_ + (at - textLine_);
        return placeFurtherOn(at);
    }

private:
    // placeOf for a place the lines found so far do not reach.
    size_t placeFurtherOn(size_t at);

    std::string_view text_;
    std::string_view lasting_;
    // The starts of lines that are the same line in both, and the lasting text's first byte
    // from 0x80 up at or after its line's start (its size for none).
    size_t textLine_ = 0;
    size_t lastingLine_ = 0;
    size_t lastingHigh_ = 0;
    bool lost_ = false;  // the lasting text has fewer lines
};

// How many bytes the scanner's copy looks at in one step: one, sixteen (SSE2) or thirty-two
// (AVX2, on x86-64 processors that have it). Each gives the same chunks; a state starts at
// the widest this machine runs, and tests set narrower ones to compare them.
enum class ScanWidth : uint8_t { Bytes, Sixteen, ThirtyTwo };
ScanWidth widestScanWidth();

// The working state of one parseStylesheet call; never shared between calls.
struct ReaderState {
    std::string_view input;  // the text up to its first NUL byte
    size_t position = 0;
    ChunkBuffer chunk;
    size_t chunkStart = 0;  // where the collection of the chunk began
    ScanState scanState = ScanState::SeekSelector;
    ScanWidth scanWidth = widestScanWidth();
    ReaderObserver* observer = nullptr;
    // The sheet's lasting text, when it keeps one, and where the chunks lie in it.
    std::string_view lasting;
    LastingPlaces lastingPlaces;
    ReaderScratch scratch;

    bool atEnd() const { return position >= input.size(); }
    size_t remaining() const { return atEnd() ? 0 : input.size() - position; }
};

// Scanner.
bool isHtmlDocument(const ReaderState& state);
// The "{" of the text, comments and strings too: an estimate of its rules, read up front.
size_t countOpenBraces(std::string_view input);
void skipComments(ReaderState& state);
void nextChunk(ReaderState& state);
// The input offset of every byte of the chunk, found again by walking from chunkStart;
// only observers pay for it.
std::vector<size_t> chunkOffsets(const ReaderState& state);

// The first pass. Where the "}" of a rule's block lies when its text from `from` on holds
// neither a comment, a marker nor a control byte nor a declaration that may define a custom
// property or a font size: a block the pass may step over unread. npos for any other.
// Sixteen bytes at a time where SSE2 is there; the bytewise form gives the same answers.
size_t inertBlockEnd(std::string_view input, size_t from);
size_t inertBlockEndBytewise(std::string_view input, size_t from);

// Where the chunk just collected would lie in the sheet's lasting text (see
// ReaderScratch::chunkSource); null when the sheet keeps none or it cannot be told.
// Inline: it runs for every chunk of a rule.
inline const char* chunkSourceOf(ReaderState& state) {
    if (state.lasting.empty()) return nullptr;
    const size_t at = state.lasting.data() == state.input.data() ? state.chunkStart
                                                                   : state.lastingPlaces.placeOf(state.chunkStart);
    if (at == std::string_view::npos || at > state.lasting.size() || state.chunk.size() > state.lasting.size() - at) {
        return nullptr;
    }
    return state.lasting.data() + at;
}

// A block that uses var() under several selectors, read once for each of them into a rule
// of its own, in the selectors' order.
void addRulePerSelector(ReaderState& state, Stylesheet& stylesheet, SelectorList& selectors);

// Selectors. parseSelectorList gives nothing for an empty chunk.
std::optional<SelectorList> parseSelectorList(std::string_view chunk);
std::optional<SelectorList> parseSelectorList(std::string_view chunk, ReaderScratch& scratch);
// The same into scratch.selectors, which it clears first, for a caller that moves the entries
// on; false for an empty chunk.
bool readSelectorList(std::string_view chunk, ReaderScratch& scratch);
// The texts of the selectors readSelectorList would make, without the selectors: for a
// caller that only reads them. `buffer` is a scratch for each text as it is made.
class SelectorTexts {
public:
    size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::string_view operator[](size_t i) const {
        const size_t start = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(bytes_).substr(start, ends_[i] - start);
    }
    void clear() {
        bytes_.clear();
        ends_.clear();
    }
    void push_back(std::string_view text) {
        bytes_.append(text);
        ends_.push_back(bytes_.size());
    }

private:
    std::string bytes_;
    std::vector<size_t> ends_;
};
bool readSelectorTexts(std::string_view chunk, std::string& buffer, SelectorTexts& texts);
std::string normalizeSelectorText(std::string_view text);
std::unique_ptr<Selector> makeSelector(std::string_view text);
std::unique_ptr<Selector> makeSelector(std::string_view text, ModelArena* arena);
// The same for a text that lasts as long as the sheet whose arena is given, kept as a view.
std::unique_ptr<Selector> makeLastingSelector(ModelText::Lasting text, ModelArena& arena);

// `text` as it stands in the sheet's lasting text, when the chunk it was read from at offset
// `at` lies at `source` there and holds text's bytes at that offset; empty otherwise.
inline std::string_view lastingBytes(std::string_view chunk, const char* source, size_t at, std::string_view text) {
    if (source == nullptr || text.empty()) return {};
    if (at > chunk.size() || chunk.size() - at < text.size()) return {};
    if (!sameBytes(source + at, text.data(), text.size())) return {};
    return std::string_view(source + at, text.size());
}

// Where the handlers put the declarations they keep: a list, and the arena of the sheet they
// are made for (none outside parseStylesheet). A list alone will do.
// A value that lies in `chunk` is kept as a view of the sheet's lasting text when `source`,
// where the chunk would lie in it, holds the same bytes there.
struct DeclarationTarget {
    DeclarationTarget(DeclarationList& declarations, ModelArena* sheetArena = nullptr, std::string_view block = {},
                      const char* blockSource = nullptr)
        : list(declarations), arena(sheetArena), chunk(block), source(blockSource) {}
    DeclarationList& list;
    ModelArena* arena;
    std::string_view chunk;
    const char* source;
};

// Declarations. parseDeclarationBlock gives nothing for an empty chunk.
// With an observer, `offsets` gives the input offset of each byte of the chunk.
std::optional<DeclarationList> parseDeclarationBlock(std::string_view chunk, ReaderObserver* observer = nullptr,
                                                     const std::vector<size_t>* offsets = nullptr);
std::optional<DeclarationList> parseDeclarationBlock(std::string_view chunk, ReaderScratch& scratch,
                                                     ReaderObserver* observer = nullptr,
                                                     const std::vector<size_t>* offsets = nullptr);
// The same into scratch.declarations, which it clears first; false for an empty chunk.
bool readDeclarationBlock(std::string_view chunk, ReaderScratch& scratch, ReaderObserver* observer = nullptr,
                          const std::vector<size_t>* offsets = nullptr);
// One declaration's text (between semicolons) into its filtered name and value; views of
// the text or of the scratch's buffers.
void cutDeclaration(std::string_view text, ReaderScratch& scratch, std::string_view& name, std::string_view& value);
// The declaration of the chunk from `start` when it is written plainly (spaces, name bytes, a
// colon, spaces, then value bytes and spaces up to the ";" or the chunk's end), cut in one
// walk: the name and value cutDeclaration gives, and where the declaration ends. False for
// any other text, a custom property's definition among them.
// The value's bytes are all seen, so it tells too whether a "(" or an "m" is among them.
struct PlainDeclaration {
    std::string_view name;
    std::string_view value;
    size_t end = 0;
    bool mayHoldVar = false;  // a "(" is in the value
    bool mayHoldRem = false;  // an "m" or "M" is in the value
};
bool cutPlainDeclaration(std::string_view chunk, size_t start, PlainDeclaration& cut);
void dispatchDeclaration(DeclarationTarget list, std::string_view name, std::string_view value,
                         ReaderObserver* observer = nullptr);
// The same for a name whose property id is known already.
void dispatchDeclaration(DeclarationTarget list, PropertyId id, std::string_view name, std::string_view value,
                         ReaderObserver* observer = nullptr);
// The raw value without a trailing "!important" (any case, blanks around the "!").
std::string_view stripImportant(std::string_view rawValue);

// The four side properties of a box shorthand, in top, right, bottom, left order.
struct BoxSides {
    PropertyId top;
    PropertyId right;
    PropertyId bottom;
    PropertyId left;
};
inline constexpr BoxSides kMarginSides{prop::kMarginTop, prop::kMarginRight, prop::kMarginBottom, prop::kMarginLeft};
inline constexpr BoxSides kPaddingSides{prop::kPaddingTop, prop::kPaddingRight, prop::kPaddingBottom,
                                        prop::kPaddingLeft};
inline constexpr BoxSides kBorderWidthSides{prop::kBorderTopWidth, prop::kBorderRightWidth,
                                            prop::kBorderBottomWidth, prop::kBorderLeftWidth};
inline constexpr BoxSides kBorderStyleSides{prop::kBorderTopStyle, prop::kBorderRightStyle,
                                            prop::kBorderBottomStyle, prop::kBorderLeftStyle};
inline constexpr BoxSides kBorderColorSides{prop::kBorderTopColor, prop::kBorderRightColor,
                                            prop::kBorderBottomColor, prop::kBorderLeftColor};

// Box shorthands.
void expandBoxShorthand(DeclarationTarget list, std::string_view value, const BoxSides& sides,
                        ReaderObserver* observer = nullptr);
void expandBorder(DeclarationTarget list, std::string_view value, ReaderObserver* observer = nullptr);
// `side` is "top", "right", "bottom" or "left"; any other word adds nothing.
void expandBorderSide(DeclarationTarget list, std::string_view value, std::string_view side,
                      ReaderObserver* observer = nullptr);
// "2px", "4px" or "6px" for thin, medium, thick (any case); empty for any other word.
std::string_view borderWidthPixelText(std::string_view word);

// Font, text, list and background shorthands.
void expandFont(DeclarationTarget list, std::string_view value, ReaderObserver* observer = nullptr);
void expandFontFamily(DeclarationTarget list, std::string_view value, ReaderObserver* observer = nullptr);
// A family that names no installed face: system-ui, -apple-system and their kind, or a function.
bool isFacelessFamily(std::string_view family);
bool leadsWithFacelessFamily(std::string_view value);
void expandTextDecoration(DeclarationTarget list, std::string_view value, ReaderObserver* observer = nullptr);
void expandListStyle(DeclarationTarget list, std::string_view value, ReaderObserver* observer = nullptr);
void expandBackground(DeclarationTarget list, std::string_view value, ReaderObserver* observer = nullptr);

// Validation: the one gate every declaration passes.
void addDeclaration(DeclarationTarget list, std::string_view name, std::string_view value,
                    ReaderObserver* observer = nullptr);
void addDeclaration(DeclarationTarget list, PropertyId id, std::string_view value, ReaderObserver* observer = nullptr);
bool isValidValue(PropertyId id, std::string_view value);
bool isLength(std::string_view text);
bool isColor(std::string_view text);
bool isBorderStyle(std::string_view text);
bool isInteger(std::string_view text);
bool isNumber(std::string_view text);
// The words of a value in order: the few of a shorthand are kept in place, so that splitting
// one takes nothing from the heap; more go there.
class WordList {
public:
    static constexpr size_t kInline = 8;
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::string_view* begin() const { return size_ <= kInline ? inline_ : more_.data(); }
    const std::string_view* end() const { return begin() + size_; }
    std::string_view operator[](size_t i) const { return begin()[i]; }
    void push_back(std::string_view word) {
        if (size_ < kInline) {
            inline_[size_++] = word;
            return;
        }
        if (size_ == kInline) more_.assign(inline_, inline_ + kInline);
        more_.push_back(word);
        ++size_;
    }

private:
    std::string_view inline_[kInline];
    std::vector<std::string_view> more_;  // all the words, once there are more than kInline
    size_t size_ = 0;
};

// The space-separated words of a value without its enclosing quotes; the views point into
// `value`.
WordList splitValue(std::string_view value);
// The same words, quotes kept: a space ends a word, white space after it is passed over,
// and the last word needs no space after it. Only the first word can be empty.
WordList splitWords(std::string_view text);
// The same, but a parenthesised group is one word, spaces and all: "rgb(0, 0, 0)".
WordList splitWordsKeepingGroups(std::string_view text);
WordList splitValueKeepingGroups(std::string_view value);

}  // namespace cssfilter::reader
