#include "css/model/keywords.h"

#include <array>
#include <cstring>
#include <string>

#include "common/byte_search.h"
#include "common/chars.h"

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

// FNV-1a with a seed and a final mix; the seed is searched at compile time until every
// word of a list lands in a slot of its own. In steps, so that a caller may hash bytes as
// it makes them.
constexpr uint32_t hashStart(uint32_t seed) { return 2166136261u ^ (seed * 0x9E3779B9u); }
constexpr uint32_t hashStep(uint32_t h, unsigned char c) { return (h ^ c) * 16777619u; }
constexpr uint32_t hashFinish(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return h;
}

constexpr uint32_t hashText(const char* text, size_t length, uint32_t seed) {
    uint32_t h = hashStart(seed);
    for (size_t i = 0; i < length; ++i) h = hashStep(h, static_cast<unsigned char>(text[i]));
    return hashFinish(h);
}

template <size_t kSlots>
struct PerfectHash {
    static_assert((kSlots & (kSlots - 1)) == 0, "slot count must be a power of two");
    uint32_t seed = 0;
    std::array<int16_t, kSlots> slots{};  // row index, or -1 for no word

    constexpr size_t slotOf(const char* text, size_t length) const {
        return hashText(text, length, seed) & (kSlots - 1);
    }
};

template <size_t kSlots, typename Row, size_t N>
constexpr PerfectHash<kSlots> buildPerfectHash(const Row (&rows)[N]) {
    PerfectHash<kSlots> table;
    for (uint32_t seed = 1; seed < 100000; ++seed) {
        table.seed = seed;
        for (int16_t& slot : table.slots) slot = -1;
        bool distinct = true;
        for (size_t i = 0; i < N && distinct; ++i) {
            int16_t& slot = table.slots[table.slotOf(rows[i].name, textLength(rows[i].name))];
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

// The length of each row's name, so that a lookup measures none of them.
template <typename Row, size_t N>
constexpr std::array<uint8_t, N> nameLengths(const Row (&rows)[N]) {
    std::array<uint8_t, N> lengths{};
    for (size_t i = 0; i < N; ++i) lengths[i] = static_cast<uint8_t>(textLength(rows[i].name));
    return lengths;
}

constexpr auto kPropertyLengths = nameLengths(kPropertyRows);
constexpr auto kValueLengths = nameLengths(kValueRows);

// The row in `slot` when its name is `text`, compared by words (the Win32 runtime's memcmp
// goes byte by byte).
template <typename Row, size_t N, size_t kSlots>
const Row* rowInSlot(const Row (&rows)[N], const std::array<uint8_t, N>& lengths, const PerfectHash<kSlots>& hash,
                     size_t slot, const char* text, size_t length) {
    const int16_t index = hash.slots[slot];
    if (index < 0) return nullptr;
    const Row& row = rows[index];
    if (lengths[static_cast<size_t>(index)] != length) return nullptr;
    return sameBytes(row.name, text, length) ? &row : nullptr;
}

template <typename Row, size_t N, size_t kSlots>
const Row* find(const Row (&rows)[N], const std::array<uint8_t, N>& lengths, const PerfectHash<kSlots>& hash,
                const char* text, size_t length) {
    return rowInSlot(rows, lengths, hash, hash.slotOf(text, length), text, length);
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
    return find(kPropertyRows, kPropertyLengths, kPropertyHash, text, length);
}

const ValueRow* lookupValueKeyword(const char* text, size_t length) {
    if (text == nullptr || length < kMinValueLength || length > kMaxValueLength) return nullptr;
    return find(kValueRows, kValueLengths, kValueHash, text, length);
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
    // Every declaration's name comes here: it is lowered and hashed in one pass.
    char lowered[kMaxPropertyLength];
    uint32_t h = hashStart(kPropertyHash.seed);
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = lowerAscii(static_cast<unsigned char>(name[i]));
        lowered[i] = static_cast<char>(c);
        h = hashStep(h, c);
    }
    const size_t slot = hashFinish(h) & (kPropertyHash.slots.size() - 1);
    const PropertyRow* row = rowInSlot(kPropertyRows, kPropertyLengths, kPropertyHash, slot, lowered, name.size());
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
