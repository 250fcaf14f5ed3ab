#include "css/model/keywords.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "common/chars.h"
#include "css/model/lowered_text.h"

namespace cssfilter {
namespace {

constexpr PropertyRow kPropertyRows[] = {
#define X(name, ident, initial, inherited) {name, prop::ident, initial, inherited},
#include "css/model/property_list.inc"
#undef X
};

constexpr ValueRow kValueRows[] = {
#define X(name, ident) {name, val::ident},
#include "css/model/value_list.inc"
#undef X
};

static_assert(std::size(kPropertyRows) == kPropertyCount);
static_assert(std::size(kValueRows) == kValueCount);

constexpr size_t kMinPropertyLength = 3;
constexpr size_t kMaxPropertyLength = 21;
constexpr size_t kMinValueLength = 3;
constexpr size_t kMaxValueLength = 20;

constexpr size_t textLength(const char* text) { return std::char_traits<char>::length(text); }

template <typename Row, size_t N>
constexpr bool lengthsWithin(const Row (&rows)[N], size_t low, size_t high) {
    for (const Row& row : rows) {
        const size_t n = textLength(row.name);
        if (n < low || n > high) return false;
    }
    return true;
}
static_assert(lengthsWithin(kPropertyRows, kMinPropertyLength, kMaxPropertyLength));
static_assert(lengthsWithin(kValueRows, kMinValueLength, kMaxValueLength));

// Rows stored in id order let the ids index the tables directly.
template <typename Row, size_t N>
constexpr bool idsInOrder(const Row (&rows)[N], int32_t first) {
    for (size_t i = 0; i < N; ++i) {
        if (rows[i].id != first + static_cast<int32_t>(i)) return false;
    }
    return true;
}
static_assert(idsInOrder(kPropertyRows, 0));
static_assert(idsInOrder(kValueRows, 1));

// A name of at most 24 bytes as three little-endian words, zero-padded: the lookups hash
// and compare words, not bytes, and load them without reading past the text.
constexpr size_t kNameBytes = 24;
static_assert(kMaxPropertyLength <= kNameBytes && kMaxValueLength <= kNameBytes);
static_assert(std::endian::native == std::endian::little, "the words are assembled little-endian");

struct NameWords {
    uint64_t w[3] = {};
    bool operator==(const NameWords&) const = default;
};

constexpr NameWords wordsOf(const char* text, size_t length) {
    NameWords words;
    for (size_t i = 0; i < length; ++i)
        words.w[i / 8] |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * (i % 8));
    return words;
}

uint64_t loadWord(const char* at) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}

uint32_t loadHalf(const char* at) {
    uint32_t half;
    std::memcpy(&half, at, 4);
    return half;
}

// The same words, read a few bytes at a time: the last load of a text overlaps the one
// before it and is shifted down, so no byte outside it is read. `length` is 3 to 24.
// Every declaration's name and many values are looked up: the loads, the lowering and the
// compare are forced inline, which the compiler does not do on its own here.
[[gnu::always_inline]] inline NameWords loadWords(const char* text, size_t length) {
    NameWords words;
    if (length >= 16) {
        words.w[0] = loadWord(text);
        words.w[1] = loadWord(text + 8);
        if (length > 16) words.w[2] = loadWord(text + length - 8) >> (8 * (24 - length));
    } else if (length >= 8) {
        words.w[0] = loadWord(text);
        if (length > 8) words.w[1] = loadWord(text + length - 8) >> (8 * (16 - length));
    } else if (length >= 4) {
        words.w[0] = loadHalf(text) | uint64_t{loadHalf(text + length - 4)} << (8 * (length - 4));
    } else {
        words.w[0] = static_cast<unsigned char>(text[0]) | static_cast<unsigned>(static_cast<unsigned char>(text[1])) << 8 |
                     static_cast<unsigned>(static_cast<unsigned char>(text[2])) << 16;
    }
    return words;
}

// The words of the text's lower-case form: lowering the loaded words lowers the same bytes as
// lowering the text first, and the zero padding stays zero, so the words past `length` are left.
[[gnu::always_inline]] inline NameWords loweredWords(const char* text, size_t length) {
    NameWords words = loadWords(text, length);
    words.w[0] = LoweredText::lowerEight(words.w[0]);
    if (length > 8) words.w[1] = LoweredText::lowerEight(words.w[1]);
    if (length > 16) words.w[2] = LoweredText::lowerEight(words.w[2]);
    return words;
}

// A multiplicative mix of the words with a seed; the seed is searched at compile time until
// every word of a list lands in a slot of its own.
constexpr uint32_t hashWords(const NameWords& words, uint64_t seed, unsigned slotBits) {
    uint64_t h = (words.w[0] ^ seed) * 0x9E3779B97F4A7C15ull;
    h ^= words.w[1] * 0xC2B2AE3D27D4EB4Full;
    h ^= words.w[2] * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    return static_cast<uint32_t>((h * 0xFF51AFD7ED558CCDull) >> (64 - slotBits));
}

template <size_t kSlots, size_t N>
struct PerfectHash {
    static_assert((kSlots & (kSlots - 1)) == 0, "slot count must be a power of two");
    static constexpr unsigned kSlotBits = std::countr_zero(kSlots);
    uint64_t seed = 0;
    std::array<int16_t, kSlots> slots{};  // row index, or -1 for no word
    std::array<NameWords, N> words{};     // each row's name
    std::array<uint8_t, N> lengths{};     // and its length, so that a lookup measures none of them

    constexpr size_t slotOf(const NameWords& name) const { return hashWords(name, seed, kSlotBits); }
};

template <size_t kSlots, typename Row, size_t N>
constexpr PerfectHash<kSlots, N> buildPerfectHash(const Row (&rows)[N]) {
    PerfectHash<kSlots, N> table;
    for (size_t i = 0; i < N; ++i) {
        table.lengths[i] = static_cast<uint8_t>(textLength(rows[i].name));
        table.words[i] = wordsOf(rows[i].name, table.lengths[i]);
    }
    for (uint64_t seed = 1; seed < 100000; ++seed) {
        table.seed = seed;
        for (int16_t& slot : table.slots) slot = -1;
        bool distinct = true;
        for (size_t i = 0; i < N && distinct; ++i) {
            int16_t& slot = table.slots[table.slotOf(table.words[i])];
            if (slot >= 0) {
                distinct = false;
            } else {
                slot = static_cast<int16_t>(i);
            }
        }
        if (distinct) return table;
    }
    table.seed = 0;
    return table;
}

constexpr auto kPropertyHash = buildPerfectHash<1024>(kPropertyRows);
constexpr auto kValueHash = buildPerfectHash<4096>(kValueRows);
static_assert(kPropertyHash.seed != 0, "no collision-free seed for the property names");
static_assert(kValueHash.seed != 0, "no collision-free seed for the value keywords");

// The row whose name has these words and this length (a NUL inside a text pads like the end).
template <typename Row, size_t N, size_t kSlots>
[[gnu::always_inline]] inline const Row* find(const Row (&rows)[N], const PerfectHash<kSlots, N>& hash,
                                              const NameWords& name, size_t length) {
    const int16_t index = hash.slots[hash.slotOf(name)];
    if (index < 0) return nullptr;
    const auto row = static_cast<size_t>(index);
    if (hash.lengths[row] != length || !(hash.words[row] == name)) return nullptr;
    return &rows[row];
}

// Length of a NUL-terminated text, or limit + 1 when it is longer than limit.
size_t boundedLength(const char* text, size_t limit) {
    size_t n = 0;
    while (n <= limit && text[n] != '\0') ++n;
    return n;
}

}  // namespace

const PropertyRow* lookupProperty(const char* text, size_t length) {
    if (text == nullptr || length < kMinPropertyLength || length > kMaxPropertyLength) return nullptr;
    return find(kPropertyRows, kPropertyHash, loadWords(text, length), length);
}

const ValueRow* lookupValueKeyword(const char* text, size_t length) {
    if (text == nullptr || length < kMinValueLength || length > kMaxValueLength) return nullptr;
    return find(kValueRows, kValueHash, loadWords(text, length), length);
}

// Every property name begins with a letter; custom properties and vendor prefixes, which
// begin with "-", are told apart without a lookup.
constexpr bool allNamesBeginWithALetter() {
    for (const PropertyRow& row : kPropertyRows)
        if (!isLetterByte(static_cast<unsigned char>(row.name[0]))) return false;
    return true;
}
static_assert(allNamesBeginWithALetter());

PropertyId propertyIdOf(std::string_view name) {
    if (name.size() < kMinPropertyLength || name.size() > kMaxPropertyLength) return kUnknownProperty;
    if (!isLetterByte(static_cast<unsigned char>(name[0]))) return kUnknownProperty;
    // Every declaration's name comes here: it is lowered a word at a time.
    const NameWords words = loweredWords(name.data(), name.size());
    const PropertyRow* row = find(kPropertyRows, kPropertyHash, words, name.size());
    return row != nullptr ? static_cast<PropertyId>(row->id) : kUnknownProperty;
}

PropertyId propertyIdOf(const char* name) {
    if (name == nullptr) return kUnknownProperty;
    return propertyIdOf(std::string_view(name, boundedLength(name, kMaxPropertyLength)));
}

ValueId valueIdOf(std::string_view keyword) {
    const ValueRow* row = lookupValueKeyword(keyword.data(), keyword.size());
    return row != nullptr ? row->id : val::kNoKeyword;
}

ValueId valueIdOfAnyCase(std::string_view text) {
    if (text.size() < kMinValueLength || text.size() > kMaxValueLength) return val::kNoKeyword;
    const NameWords words = loweredWords(text.data(), text.size());
    const ValueRow* row = find(kValueRows, kValueHash, words, text.size());
    return row != nullptr ? row->id : val::kNoKeyword;
}

ValueId valueIdOf(const char* keyword) {
    if (keyword == nullptr) return val::kNoKeyword;
    return valueIdOf(std::string_view(keyword, boundedLength(keyword, kMaxValueLength)));
}

const char* propertyNameOf(PropertyId id) {
    if (id < 0 || id >= kPropertyCount) return nullptr;
    return kPropertyRows[id].name;
}

const char* valueNameOf(ValueId id) {
    if (id < 1 || id > kValueCount) return nullptr;
    return kValueRows[id - 1].name;
}

}  // namespace cssfilter
