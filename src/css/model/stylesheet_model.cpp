/*
 * Holds a style sheet in memory and answers which declarations apply to a selector text.
 * StyleFactory makes selectors, declarations and rules on the heap or in a ModelArena, and marks
 * in the objects tell their deletes which it was. Stylesheet::addRule takes each finished rule,
 * finds or makes the place of each selector text in a hash index and links the rule into that
 * name's chain. Lookups go from text to place to chain and walk the rules from the last back, so
 * the last declaration of a property wins. mergedStyle keeps its first answer for a name, so the
 * rules belong in the sheet before it is asked.
 */
#include "css/model/stylesheet_model.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "common/hash.h"
#include "common/text.h"

namespace cssfilter {

// Only the texts are compared, byte for byte; the class of the other selector plays no part.
bool SimpleSelector::matches(const Selector* other) const {
    return other != nullptr && other->text() == text();
}

// Gets room for `size` bytes and records it; the caller fills the bytes. The kOwned bit of size_
// marks bytes from the heap, so a length must stay below that bit. What data_ held before is not
// freed here, so the text must not own heap bytes yet.
char* ModelText::claim(ModelArena* arena, size_t size) {
    if (size >= kOwned) throw std::length_error("model text too long");
    char* data = arena != nullptr ? arena->allocateText(size) : new char[size];
    data_ = data;
    size_ = static_cast<uint32_t>(size) | (arena != nullptr ? 0 : kOwned);
    return data;
}

// Adds up the sizes first, so the joined text takes a single claim: "a", "." and "b" claim 3
// bytes. When all the pieces are empty nothing is claimed.
void ModelText::assign(ModelArena* arena, std::initializer_list<std::string_view> pieces) {
    size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    if (size == 0) return;
    char* at = claim(arena, size);
    for (const std::string_view piece : pieces) {
        // An empty view may have a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!piece.empty()) std::memcpy(at, piece.data(), piece.size());
        at += piece.size();
    }
}

void ModelText::assign(ModelArena* arena, std::string_view text) {
    if (!text.empty()) std::memcpy(claim(arena, text.size()), text.data(), text.size());
}

// Points at the caller's bytes without copying them, so they must outlive this object. The kOwned
// bit stays clear because these bytes are not its own. A length that was cut short by the cast is
// caught by the check in the body.
ModelText::ModelText(Lasting lasting) : data_(lasting.text.data()), size_(static_cast<uint32_t>(lasting.text.size())) {
    if (lasting.text.size() >= kOwned) throw std::length_error("model text too long");
}

// Case counts in the value here, unlike in valueEquals.
bool Declaration::equals(const Declaration& other) const {
    return id_ == other.id_ && value() == other.value();
}

bool Declaration::valueEquals(std::string_view text) const {
    return equalsIgnoreAsciiCase(value(), text);
}

// Both lists move into one heap block of their own. With no entries at all nothing is allocated.
Rule::Rule(SelectorList selectors, DeclarationList declarations) {
    const size_t bytes = entryBytes(selectors, declarations);
    if (bytes != 0) take(::operator new(bytes), selectors, declarations);
}

Rule::Rule(ModelArena& arena, SelectorList& selectors, DeclarationList& declarations) {
    const size_t bytes = entryBytes(selectors, declarations);
    if (bytes == 0) return;
    take(arena.allocate(bytes), selectors, declarations);
    // Set after take(), which writes the whole of declarationCount_ and would wipe the mark.
    declarationCount_ |= kEntriesInArena;
}

// Bytes for both lists laid end to end: two selectors and three declarations take 5 pointers, 40
// bytes where a pointer has 8. The counts must stay below the mark bit that shares their field.
size_t Rule::entryBytes(const SelectorList& selectors, const DeclarationList& declarations) {
    if (selectors.size() >= kEntriesInArena || declarations.size() >= kEntriesInArena) {
        throw std::length_error("too many entries in a rule");
    }
    return selectors.size() * sizeof(std::unique_ptr<Selector>) +
           declarations.size() * sizeof(std::unique_ptr<Declaration>);
}

// Moves the entries into `storage`, selectors first and declarations right behind them, and
// empties both lists. `storage` must have room for entryBytes() of the same lists. The order
// matters: declarationEntries() finds the declarations from the selector count alone.
void Rule::take(void* storage, SelectorList& selectors, DeclarationList& declarations) {
    // No padding is put between the last selector and the first declaration, so the declarations
    // may not need a stricter alignment.
    static_assert(alignof(std::unique_ptr<Declaration>) <= alignof(std::unique_ptr<Selector>));
    auto* at = static_cast<char*>(storage);
    for (auto& selector : selectors) {
        ::new (at) std::unique_ptr<Selector>(std::move(selector));
        at += sizeof(std::unique_ptr<Selector>);
    }
    for (auto& declaration : declarations) {
        ::new (at) std::unique_ptr<Declaration>(std::move(declaration));
        at += sizeof(std::unique_ptr<Declaration>);
    }
    entries_ = storage;
    // Both counts are written whole, without marks; callers add kEntriesInArena or kMadeInArena
    // afterwards.
    selectorCount_ = static_cast<uint32_t>(selectors.size());
    declarationCount_ = static_cast<uint32_t>(declarations.size());
    selectors.clear();
    declarations.clear();
}

// Skips the selectors to reach the declarations: with two selectors and 8-byte pointers they start
// 16 bytes in. The mark must be masked off first, or it would count as a huge number of selectors.
std::unique_ptr<Declaration>* Rule::declarationEntries() const {
    if (entries_ == nullptr) return nullptr;
    return std::launder(reinterpret_cast<std::unique_ptr<Declaration>*>(static_cast<char*>(entries_) +
                                                                         (selectorCount_ & ~kMadeInArena) * sizeof(std::unique_ptr<Selector>)));
}

// This form of delete runs before the destructor, so the mark can still be read. After ~Rule() the
// members are gone, hence the copy in inArena.
void Rule::operator delete(Rule* rule, std::destroying_delete_t) noexcept {
    const bool inArena = (rule->selectorCount_ & kMadeInArena) != 0;
    rule->~Rule();
    if (!inArena) ::operator delete(rule);
}

// Destroys the entries in the reverse of the order take() made them, with the marks masked off the
// counts. The entries were built by placement new, so their destructors have to be called by hand
// before the block is freed.
Rule::~Rule() {
    if (entries_ == nullptr) return;
    std::unique_ptr<Declaration>* declarations = declarationEntries();
    for (size_t i = declarationCount_ & ~kEntriesInArena; i-- > 0;) declarations[i].~unique_ptr();
    std::unique_ptr<Selector>* selectors = selectorEntries();
    for (size_t i = selectorCount_ & ~kMadeInArena; i-- > 0;) selectors[i].~unique_ptr();
    // An arena's bytes go back with the arena.
    if ((declarationCount_ & kEntriesInArena) == 0) ::operator delete(entries_);
}

// One matching selector is enough. Null entries are passed over, and a null argument matches
// nothing.
bool Rule::matches(const Selector* selector) const {
    if (selector == nullptr) return false;
    const SelectorEntries entries = selectors();
    return std::any_of(entries.begin(), entries.end(),
                       [selector](const std::unique_ptr<Selector>& own) { return own && own->matches(selector); });
}

namespace {

using ValueEntry = std::pair<PropertyId, std::string>;

// Must hold before an id indexes an array of kPropertyCount elements; kUnknownProperty, being -1,
// fails it.
bool isKnownProperty(PropertyId id) { return id >= 0 && id < kPropertyCount; }

// Binary search, which needs the values in ascending id order. It gives the first entry not below
// `id`, so the caller still has to compare the id.
auto findValue(const std::vector<ValueEntry>& values, PropertyId id) {
    return std::lower_bound(values.begin(), values.end(), id,
                            [](const ValueEntry& entry, PropertyId key) { return entry.first < key; });
}

// Every selector of the sheet is hashed: see hashBytes.
uint32_t hashName(std::string_view name) { return static_cast<uint32_t>(hashBytes(name)); }

}  // namespace

// The index holds places up to 255; a style with more values (only ids outside the
// vocabulary can make so many) is searched instead.
constexpr size_t kIndexedValues = 255;

// Each known property's slot holds its place in values_ plus one, and 0 means no value: the entry
// at place 2 is stored as 3. Above kIndexedValues the slots stay zero, because a place would no
// longer fit a byte, and the readers turn to the search.
void MergedStyle::reindex() {
    slotOf_.fill(0);
    if (values_.size() > kIndexedValues) return;
    for (size_t i = 0; i < values_.size(); ++i) {
        const PropertyId id = values_[i].first;
        if (isKnownProperty(id)) slotOf_[static_cast<size_t>(id)] = static_cast<uint8_t>(i + 1);
    }
}

// A missing property and an empty value both give an empty view; hasValue() tells them apart. The
// view points into the stored string, so it should not be kept across a setValue().
std::string_view MergedStyle::valueOf(PropertyId id) const {
    if (isKnownProperty(id) && values_.size() <= kIndexedValues) {
        const uint8_t slot = slotOf_[static_cast<size_t>(id)];
        return slot == 0 ? std::string_view() : std::string_view(values_[slot - 1u].second);
    }
    auto it = findValue(values_, id);
    if (it == values_.end() || it->first != id) return {};
    return it->second;
}

bool MergedStyle::hasValue(PropertyId id) const {
    if (isKnownProperty(id) && values_.size() <= kIndexedValues) return slotOf_[static_cast<size_t>(id)] != 0;
    auto it = findValue(values_, id);
    return it != values_.end() && it->first == id;
}

// Replaces the value or inserts it where the ascending id order wants it, the order findValue()
// depends on.
void MergedStyle::setValue(PropertyId id, std::string_view value) {
    auto it = std::lower_bound(values_.begin(), values_.end(), id,
                               [](const ValueEntry& entry, PropertyId key) { return entry.first < key; });
    if (it != values_.end() && it->first == id) {
        it->second.assign(value);
        return;
    }
    // Noted before the insertion, which invalidates `it`.
    const bool last = it == values_.end();
    values_.emplace(it, id, std::string(value));
    // An append moves no other entry, so one slot is enough. An insertion shifts the places behind
    // it: putting id 5 between 3 and 9 turns the slot of 9 from 2 into 3. The 256th value also
    // goes to reindex(), which empties the slots.
    if (last && isKnownProperty(id) && values_.size() <= kIndexedValues) {
        slotOf_[static_cast<size_t>(id)] = static_cast<uint8_t>(values_.size());
    } else {
        reindex();
    }
}

namespace {

// True when the rule, its entry block and each selector and declaration in it lie in this arena.
// One object from elsewhere makes it false, as that object's memory would not go back with the
// arena. ~Stylesheet skips the delete of rules that pass.
bool holdsOnlyArenaMemory(const Rule& rule, const ModelArena& arena) {
    if (!arena.holds(&rule) || !rule.entriesInArena()) return false;
    for (const auto& selector : rule.selectors())
        if (selector && !arena.holds(selector.get())) return false;
    for (const auto& declaration : rule.declarations())
        if (declaration && !arena.holds(declaration.get())) return false;
    return true;
}

}  // namespace

Stylesheet::~Stylesheet() {
    // Last rule first; one that holds only arena memory is left to the arena, which gives
    // its bytes back whole after this.
    for (size_t i = rules_.size(); i-- > 0;)
        if (!droppable_[i]) delete rules_[i];
    merged_.clear();
}

namespace {
// A table of this size or more is placed at a multiple of it inside a region that much larger:
// every one of its pages is written, and so aligned the system can give them as large pages,
// one fault each instead of one a small page. The region's bytes outside it are never touched.
constexpr size_t kLargePage = size_t{2} << 20;
}  // namespace

// Makes a table of `size` slots that all read 0, the mark of a free slot on which every probe
// ends.
Stylesheet::SlotTable::SlotTable(size_t size) : size_(size) {
    const size_t bytes = size * sizeof(IndexSlot);
    if (bytes >= kLargePage) {
        // The region is at least two large pages long here, so this check is what lets the branch
        // do without a memset.
        static_assert(kLargePage + kLargePage >= platform::kRegionBytes, "the region must come zeroed from the system");
        region_ = platform::allocateTable(bytes + kLargePage);
        const auto at = reinterpret_cast<uintptr_t>(region_);
        // Rounds up to the next multiple of kLargePage. The shift is less than one large page,
        // which the extra kLargePage in the region covers.
        slots_ = reinterpret_cast<IndexSlot*>((at + kLargePage - 1) / kLargePage * kLargePage);
        return;
    }
    slots_ = static_cast<IndexSlot*>(platform::allocateTable(bytes));
    // A region of its own comes from the system zeroed; the heap's memory does not.
    if (bytes < platform::kRegionBytes) std::memset(slots_, 0, bytes);
}

// An aligned table is released by the start and full size of its region, not by slots_, which may
// lie further in.
Stylesheet::SlotTable::~SlotTable() {
    if (region_ != nullptr) {
        platform::releaseTable(region_, size_ * sizeof(IndexSlot) + kLargePage);
    } else if (slots_ != nullptr) {
        platform::releaseTable(slots_, size_ * sizeof(IndexSlot));
    }
}

// Probes from the slot given by the hash's low bits up to a match or a free slot. A slot holds the
// place plus one in its low bits and the hash's remaining high bits as a tag, so names are
// compared only where the tags agree. With 64 slots, hash 0x1234 starts at slot 52 with tag
// 0x1200, and place 4 is stored as 0x1205. The loop ends because placeFor() keeps at least half of
// the slots free.
size_t Stylesheet::findPlace(std::string_view name, uint32_t hash) const {
    if (slots_.size() == 0) return kNoName;
    const size_t mask = slots_.size() - 1;
    const uint32_t places = static_cast<uint32_t>(mask);
    const uint32_t tag = hash & ~places;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const IndexSlot slot = slots_[i];
        if (slot == 0) return kNoName;
        if ((slot & ~places) == tag && nameAt((slot & places) - 1) == name) return (slot & places) - 1;
    }
}

size_t Stylesheet::placeOf(std::string_view name) const { return findPlace(name, hashName(name)); }

// `size` must be a power of two, as size - 1 serves as the mask. The new table is filled on its
// own and swapped in at the end, so a failed allocation leaves the old index as it was.
void Stylesheet::resizeIndex(size_t size) {
    // A slot holds a place plus one below the mask: the places, at most half the slots, fit.
    if (size > (size_t{1} << 31)) throw std::length_error("too many selector texts");
    SlotTable table(size);
    const size_t mask = size - 1;
    const uint32_t places = static_cast<uint32_t>(mask);
    // The slots keep only part of each hash: the names are hashed again.
    for (size_t place = 0; place < names_.size(); ++place) {
        const uint32_t hash = hashName(nameAt(place));
        size_t i = hash & mask;
        while (table[i] != 0) i = (i + 1) & mask;
        // The split between place and tag moves with the table size, so old slots cannot be copied
        // over as they are.
        table[i] = (hash & ~places) | static_cast<uint32_t>(place + 1);
    }
    table.swap(slots_);
}

// Keeps the name in longNames_ and puts its index there into the record. kLongName in the upper 16
// bits of the second field marks such a record. The chain starts as kNoEntry, by which addRule()
// knows a name without rules.
Stylesheet::NameRecord Stylesheet::longRecordOf(std::string_view name) {
    longNames_.push_back(name);
    return {static_cast<uint32_t>(longNames_.size() - 1), kLongName << 16, kNoEntry};
}

// The place of the name, which is added when it is new. The room check comes before the search, so
// the table can grow for a known name too: with 32 names in 64 slots, 2 * 33 exceeds 64 and the
// size becomes 128.
size_t Stylesheet::placeFor(std::string_view name, uint32_t hash) {
    // At most half full, so a probe always ends at a free slot.
    if (2 * (names_.size() + 1) > slots_.size()) resizeIndex(slots_.size() == 0 ? 64 : slots_.size() * 2);
    // Taken after the possible resize, which changes the mask and with it the tag and the starting
    // slot.
    const size_t mask = slots_.size() - 1;
    const uint32_t places = static_cast<uint32_t>(mask);
    const uint32_t tag = hash & ~places;
    size_t i = hash & mask;
    for (; slots_[i] != 0; i = (i + 1) & mask) {
        const IndexSlot slot = slots_[i];
        if ((slot & ~places) == tag && nameAt((slot & places) - 1) == name) return (slot & places) - 1;
    }
    if (names_.size() >= kNoEntry - 1 || name.size() > UINT32_MAX) throw std::length_error("too many selector texts");
    names_.push_back(arena_, recordOf(name));
    // After the push the number of names is the new place plus one, just what a slot stores.
    // Pushing first also means that a failed push leaves no slot pointing at a missing name.
    slots_[i] = tag | static_cast<uint32_t>(names_.size());
    return names_.size() - 1;
}

// Prepares the index and the arena for a known number of rules, to spare repeated rehashing and
// small blocks. For 1000 rules the loop stops at 2048 slots, as half of 1024 is too few. The index
// is only ever enlarged here, never shrunk.
void Stylesheet::expectRules(size_t rules) {
    // A rule names one style or more: room for one name a rule, at most half full.
    size_t size = 64;
    while (size / 2 < rules && size < (size_t{1} << 30)) size *= 2;
    if (size > slots_.size()) resizeIndex(size);
    // A rule takes its object, a selector, a declaration or two, their entries, its place
    // among the rules, the record of its name, a link and some text.
    constexpr size_t kRuleBytes = sizeof(Rule) + sizeof(DotSelector) + 2 * sizeof(Declaration) +
                                  4 * sizeof(std::unique_ptr<Declaration>) + sizeof(Rule*) +
                                  sizeof(NameRecord) + sizeof(NameEntry) + 8;
    // When the product would overflow, SIZE_MAX is passed instead, which expect() cuts to its
    // largest block.
    arena_.expect(rules < SIZE_MAX / kRuleBytes ? rules * kRuleBytes : SIZE_MAX);
    droppable_.reserve(droppable_.size() + rules);
}

// Hashes the selector texts before addRule() needs them and asks the processor to fetch the slot
// where each probe will start. The selectors keep their addresses when the list is moved into a
// rule, so addRule() can recognise them. This is a head start only; addRule() works without it.
void Stylesheet::expectNames(const SelectorList& selectors) {
    expected_.clear();
    const size_t mask = slots_.size() == 0 ? 0 : slots_.size() - 1;
    for (const auto& selector : selectors) {
        if (!selector) continue;
        const std::string_view text = selector->text();
        const uint32_t hash = hashName(text);
        expected_.push_back({selector.get(), text.data(), text.size(), hash});
#if defined(__GNUC__)
        if (slots_.size() != 0) __builtin_prefetch(&slots_[hash & mask]);
#endif
    }
}

// Takes the rule over and enters it under each of its selector texts. A name's chain has three
// forms: kNoEntry for no rule, kOneRule with the rule's index for one, and otherwise the index of
// its newest entry, which links back to older ones. If rules 3, 7 and 9 share a name and entries_
// starts empty, the chain goes from kOneRule | 3 to entry 1, with entry 0 made for rule 3, and
// then to entry 2. The limits are checked before anything is changed.
void Stylesheet::addRule(std::unique_ptr<Rule> rule) {
    if (!rule) return;
    // Rules and entries are counted below kOneRule; a rule makes at most two entries a selector.
    if (rules_.size() >= kOneRule - 1 || entries_.size() + 2 * rule->selectors().size() >= kOneRule) {
        throw std::length_error("too many rules");
    }
    const auto index = static_cast<uint32_t>(rules_.size());
    const auto firstEntry = static_cast<uint32_t>(entries_.size());
    size_t expected = 0;
    for (const auto& selector : rule->selectors()) {
        if (!selector) continue;
        const std::string_view text = selector->text();
        uint32_t hash = 0;
        // The prepared hashes are used in their order, and only while selector, address and length
        // agree; otherwise the text is hashed here.
        if (expected < expected_.size() && expected_[expected].selector == selector.get() &&
            expected_[expected].text == text.data() && expected_[expected].size == text.size()) {
            hash = expected_[expected++].hash;
        } else {
            hash = hashName(text);
        }
        // A reference into names_, written through below. It stays valid because only entries_
        // grows until the next selector.
        uint32_t& last = names_[placeFor(text, hash)].chain;
        if (last == kNoEntry) {
            last = kOneRule | index;
            continue;
        }
        if ((last & kOneRule) != 0) {
            // A name the rule gives twice stays one rule's.
            if ((last & ~kOneRule) == index) continue;
            // A second rule: the first one's entry is made now.
            entries_.push_back(arena_, {last & ~kOneRule, kNoEntry});
            last = static_cast<uint32_t>(entries_.size() - 1);
        } else if (last >= firstEntry) {
            // A name the rule gives twice has one entry: the entries after firstEntry are made by this rule.
            continue;
        }
        const auto entry = static_cast<uint32_t>(entries_.size());
        entries_.push_back(arena_, {index, last});
        last = entry;
    }
    expected_.clear();
    droppable_.push_back(holdsOnlyArenaMemory(*rule, arena_));
    // The pointer is stored before the unique_ptr lets go, so the rule still has an owner if the
    // push throws.
    rules_.push_back(arena_, rule.get());
    (void)rule.release();
}

// Builds the style on the first request for a name and returns the kept one afterwards. A name
// without rules gets an empty style, kept in the same way.
const MergedStyle& Stylesheet::mergedStyle(std::string_view name) {
    auto [found, made] = merged_.try_emplace(std::string(name), std::string(name));
    MergedStyle& merged = found->second;
    if (!made) return merged;
    const size_t place = placeOf(name);
    if (place == kNoName) return merged;

    // The last declaration of each property wins: walking the rules and their declarations
    // from the end, the first one met is kept. Values are taken in ascending PropertyId at
    // the end, so each is copied once.
    std::array<const Declaration*, kPropertyCount> last{};
    size_t count = 0;
    bool unknownIds = false;
    for (uint32_t e = names_[place].chain; e != kNoEntry && !unknownIds; e = previousOf(e)) {
        const DeclarationEntries declarations = rules_[ruleOf(e)]->declarations();
        for (auto it = declarations.rbegin(); it != declarations.rend(); ++it) {
            if (!*it) continue;
            const PropertyId id = (*it)->propertyId();
            if (!isKnownProperty(id)) {
                unknownIds = true;
                break;
            }
            const Declaration*& kept = last[static_cast<size_t>(id)];
            if (kept == nullptr) {
                kept = it->get();
                ++count;
            }
        }
    }
    // An id outside the vocabulary has no element in `last`. The declarations are then replayed
    // from first to last through setValue(), where a later value replaces an earlier one.
    if (unknownIds) {
        std::vector<const Declaration*> all;
        declarationsFor(name, all);
        for (const Declaration* declaration : all) merged.setValue(declaration->propertyId(), declaration->value());
        return merged;
    }
    merged.values_.reserve(count);
    // Going up through the ids leaves values_ sorted as the searches need it, without a setValue()
    // for each. At most kPropertyCount values, 103, are added, so the place plus one fits a byte.
    for (size_t id = 0; id < last.size(); ++id) {
        if (last[id] == nullptr) continue;
        merged.values_.emplace_back(static_cast<PropertyId>(id), last[id]->value());
        merged.slotOf_[id] = static_cast<uint8_t>(merged.values_.size());
    }
    return merged;
}


// Resets only the elements listed in set_, not the whole array, so whatever fills an element of
// known_ must list its id there.
void MergedView::clear() {
    for (const PropertyId id : set_) known_[static_cast<size_t>(id)] = nullptr;
    set_.clear();
    others_.clear();
}

// The value goes, the count stays: the style still declares something.
void MergedView::drop(PropertyId id) {
    if (isKnownProperty(id)) known_[static_cast<size_t>(id)] = nullptr;
}

// Known ids are read directly, others are searched for one by one. Null also stands for a property
// whose value was dropped.
const Declaration* MergedView::find(PropertyId id) const {
    if (isKnownProperty(id)) return known_[static_cast<size_t>(id)];
    for (const Declaration* declaration : others_)
        if (declaration->propertyId() == id) return declaration;
    return nullptr;
}

std::string_view MergedView::valueOf(PropertyId id) const {
    const Declaration* declaration = find(id);
    return declaration == nullptr ? std::string_view() : std::string_view(declaration->value());
}

bool MergedView::hasValue(PropertyId id) const { return find(id) != nullptr; }

void Stylesheet::mergedView(std::string_view name, MergedView& view) const { mergedViewAt(placeOf(name), view); }

// Fills the view with the last visible declaration of each property. A place out of range leaves
// it empty, since the clearing comes first.
void Stylesheet::mergedViewAt(size_t place, MergedView& view) const {
    view.clear();
    if (place >= names_.size()) return;
    // With nothing hidden, the version without the per-declaration test is used.
    if (!anyHidden_) {
        mergeInto<false>(place, view, nullptr);
        return;
    }
    std::vector<PropertyId> hiddenSeen;
    // A hidden declaration is skipped during the merge, so an earlier one of the same property can
    // take its place: of "red" and then a hidden "blue", "red" is kept. Hidden properties lose
    // their value only afterwards, and their ids stay in set_.
    mergeInto<true>(place, view, &hiddenSeen);
    for (const PropertyId id : view.set_)
        if (hidden_[static_cast<size_t>(id)]) view.drop(id);
    // A hidden declaration with none before it leaves its property counted, without a value.
    for (const PropertyId id : hiddenSeen) {
        // hiddenSeen can name a property several times; the search in set_ keeps it from being
        // counted twice.
        if (view.known_[static_cast<size_t>(id)] == nullptr &&
            std::find(view.set_.begin(), view.set_.end(), id) == view.set_.end()) {
            view.set_.push_back(id);
        }
    }
}

// Expects a cleared view. `hiddenSeen` is used only when kHiding is true and must not be null
// then.
template <bool kHiding>
void Stylesheet::mergeInto(size_t place, MergedView& view, std::vector<PropertyId>* hiddenSeen) const {
    // From the end back, the first declaration met of a property is its last one.
    for (uint32_t e = names_[place].chain; e != kNoEntry; e = previousOf(e)) {
        const DeclarationEntries declarations = rules_[ruleOf(e)]->declarations();
        for (auto it = declarations.rbegin(); it != declarations.rend(); ++it) {
            const Declaration* declaration = it->get();
            if (declaration == nullptr) continue;
            const PropertyId id = declaration->propertyId();
            if constexpr (kHiding) {
                if (isHidden(declaration)) {
                    if (isKnownProperty(id)) hiddenSeen->push_back(id);
                    continue;
                }
            }
            if (isKnownProperty(id)) {
                const Declaration*& kept = view.known_[static_cast<size_t>(id)];
                if (kept == nullptr) {
                    kept = declaration;
                    view.set_.push_back(id);
                }
            } else if (view.find(id) == nullptr) {
                // find() searches others_ for such an id, so others_ too gets just the last
                // declaration of each.
                view.others_.push_back(declaration);
            }
        }
    }
}

// An id outside the vocabulary is ignored, as hidden_ has no element for it.
void Stylesheet::hideProperty(PropertyId id) {
    if (!isKnownProperty(id)) return;
    hidden_[static_cast<size_t>(id)] = true;
    anyHidden_ = true;
}

// Hides this one object: isHidden() compares addresses, so an equal declaration elsewhere stays
// visible.
void Stylesheet::hideDeclaration(const Declaration* declaration) {
    hiddenDeclarations_.push_back(declaration);
    anyHidden_ = true;
}

bool Stylesheet::isHidden(const Declaration* declaration) const {
    return std::find(hiddenDeclarations_.begin(), hiddenDeclarations_.end(), declaration) != hiddenDeclarations_.end();
}

// Undoes both kinds of hiding; with anyHidden_ false the lookups take their shorter paths again.
void Stylesheet::showAllProperties() {
    hidden_.fill(false);
    hiddenDeclarations_.clear();
    anyHidden_ = false;
}

void Stylesheet::declarationsFor(std::string_view name, std::vector<const Declaration*>& found) const {
    declarationsAt(placeOf(name), found);
}

// Gives the declarations in sheet order, first rule first, and keeps repeated properties, which
// mergedViewAt() reduces to one. Earlier content of `found` is always discarded.
void Stylesheet::declarationsAt(size_t place, std::vector<const Declaration*>& found) const {
    found.clear();
    if (place >= names_.size()) return;
    const uint32_t chain = names_[place].chain;
    if ((chain & kOneRule) != 0) {
        // Most names have one rule, whose declarations are taken as they stand.
        for (const auto& declaration : rules_[chain & ~kOneRule]->declarations())
            if (declaration) found.push_back(declaration.get());
        if (anyHidden_) dropHidden(found);
        return;
    }
    // The chain runs from the last rule back: count first, then fill from the end.
    size_t total = 0;
    for (uint32_t e = names_[place].chain; e != kNoEntry; e = previousOf(e)) {
        for (const auto& declaration : rules_[ruleOf(e)]->declarations())
            if (declaration) ++total;
    }
    found.resize(total);
    // Filling downwards turns the backward chain into sheet order. With two declarations in the
    // first rule and three in the last, total is 5: the last rule fills places 4 to 2 and the
    // first one 1 and 0.
    size_t at = total;
    for (uint32_t e = names_[place].chain; e != kNoEntry; e = previousOf(e)) {
        const DeclarationEntries declarations = rules_[ruleOf(e)]->declarations();
        for (auto it = declarations.rbegin(); it != declarations.rend(); ++it)
            if (*it) found[--at] = it->get();
    }
    if (anyHidden_) dropHidden(found);
}

// Removes declarations hidden by address or by property and keeps the others in order. The id is
// checked before it indexes hidden_, so an id outside the vocabulary can be hidden by address
// only.
void Stylesheet::dropHidden(std::vector<const Declaration*>& found) const {
    found.erase(std::remove_if(found.begin(), found.end(),
                               [&](const Declaration* d) {
                                   return isHidden(d) || (isKnownProperty(d->propertyId()) &&
                                                          hidden_[static_cast<size_t>(d->propertyId())]);
                               }),
                found.end());
}

std::vector<const Declaration*> Stylesheet::declarationsFor(std::string_view name) const {
    std::vector<const Declaration*> found;
    declarationsFor(name, found);
    return found;
}

// A null text is treated as an empty one.
std::unique_ptr<Selector> StyleFactory::newSimpleSelector(const char* text) const {
    return newSimpleSelector(text != nullptr ? std::string_view(text) : std::string_view());
}

std::unique_ptr<Selector> StyleFactory::newSimpleSelector(std::string_view text) const {
    return std::make_unique<SimpleSelector>(text);
}

std::unique_ptr<Selector> StyleFactory::newWildcardSelector() const {
    return std::make_unique<WildcardSelector>();
}

std::unique_ptr<Selector> StyleFactory::newDotSelector(std::string_view element, std::string_view className) const {
    return std::make_unique<DotSelector>(element, className);
}

std::unique_ptr<Selector> StyleFactory::newHashSelector(std::string_view element, std::string_view id) const {
    return std::make_unique<HashSelector>(element, id);
}

// If either list is null the rule is empty and the other list is left as it was.
std::unique_ptr<Rule> StyleFactory::newRule(SelectorList* selectors, DeclarationList* declarations) const {
    if (selectors == nullptr || declarations == nullptr) return std::make_unique<Rule>();
    auto rule = std::make_unique<Rule>(std::move(*selectors), std::move(*declarations));
    // A moved-from list has no promised content, so both are emptied explicitly for the caller to
    // reuse.
    selectors->clear();
    declarations->clear();
    return rule;
}

// A null value gives no declaration at all, while an empty text gives one with an empty value.
std::unique_ptr<Declaration> StyleFactory::newDeclaration(PropertyId id, const char* value) const {
    if (value == nullptr) return nullptr;
    return newDeclaration(id, std::string_view(value));
}

// The property decides the class: the two colour properties and display have their own, and any
// other id, known or not, gets the plain one. The two arena forms below repeat this choice and
// have to be kept in step with it.
std::unique_ptr<Declaration> StyleFactory::newDeclaration(PropertyId id, std::string_view value) const {
    const std::string_view text = unquote(value);
    switch (id) {
        case prop::kBackgroundColor:
        case prop::kColor:
            return std::make_unique<ColorDecl>(id, text);
        case prop::kDisplay:
            return std::make_unique<DisplayDecl>(id, text);
        default:
            return std::make_unique<Declaration>(id, text);
    }
}

namespace {

// An object of the model made in an arena: deleting it destroys it and leaves its bytes to
// the arena. Its class is this one, so a delete through any of its bases finds that out.
template <typename T>
class InArena final : public T {
public:
    using T::T;
    static void operator delete(void*) noexcept {}
};

// An object built in the arena; should its constructor throw, its bytes stay with the arena.
template <typename T, typename... Args>
T* makeIn(ModelArena& arena, Args&&... args) {
    return ::new (arena.allocate(sizeof(InArena<T>))) InArena<T>(std::forward<Args>(args)...);
}

}  // namespace

// The arena serves twice: the object is built in it, and its address goes on to the constructor.
std::unique_ptr<Selector> StyleFactory::newSimpleSelector(ModelArena& arena, std::string_view text) const {
    return std::unique_ptr<Selector>(makeIn<SimpleSelector>(arena, text, &arena));
}

std::unique_ptr<Selector> StyleFactory::newWildcardSelector(ModelArena& arena) const {
    return std::unique_ptr<Selector>(makeIn<WildcardSelector>(arena, &arena));
}

std::unique_ptr<Selector> StyleFactory::newDotSelector(ModelArena& arena, std::string_view element,
                                                       std::string_view className) const {
    return std::unique_ptr<Selector>(makeIn<DotSelector>(arena, element, className, &arena));
}

std::unique_ptr<Selector> StyleFactory::newHashSelector(ModelArena& arena, std::string_view element,
                                                        std::string_view id) const {
    return std::unique_ptr<Selector>(makeIn<HashSelector>(arena, element, id, &arena));
}

// No arena is passed for the text, because a Lasting text is pointed at and not copied; its bytes
// must outlive the selector. The full length goes where the two forms below pass `dot` or `hash`.
std::unique_ptr<Selector> StyleFactory::newSimpleSelector(ModelArena& arena, ModelText::Lasting text) const {
    return std::unique_ptr<Selector>(makeIn<SimpleSelector>(arena, text, text.text.size()));
}

std::unique_ptr<Selector> StyleFactory::newDotSelector(ModelArena& arena, ModelText::Lasting text, size_t dot) const {
    return std::unique_ptr<Selector>(makeIn<DotSelector>(arena, text, dot));
}

std::unique_ptr<Selector> StyleFactory::newHashSelector(ModelArena& arena, ModelText::Lasting text, size_t hash) const {
    return std::unique_ptr<Selector>(makeIn<HashSelector>(arena, text, hash));
}

std::unique_ptr<Rule> StyleFactory::newRule(ModelArena& arena, SelectorList* selectors,
                                            DeclarationList* declarations) const {
    // A rule has no virtual destructor: the mark in it tells its delete where it was made.
    // Its entries follow it in the same piece of the arena.
    static_assert(sizeof(Rule) % alignof(std::unique_ptr<Selector>) == 0);
    // With either list null nothing is taken from the other, and the piece holds the rule alone.
    const bool taking = selectors != nullptr && declarations != nullptr;
    const size_t entryBytes = taking ? Rule::entryBytes(*selectors, *declarations) : 0;
    void* memory = arena.allocate(sizeof(Rule) + entryBytes);
    Rule* rule = ::new (memory) Rule();
    if (entryBytes != 0) {
        // The entries start right behind the rule object, which the assertion on its size keeps
        // aligned for them.
        rule->take(static_cast<char*>(memory) + sizeof(Rule), *selectors, *declarations);
        // The marks come after take(), which overwrites both counts.
        rule->declarationCount_ |= Rule::kEntriesInArena;
    }
    // Separate from kEntriesInArena, because a rule built by the constructor that takes an arena
    // can itself be on the heap with its entries in the arena. This mark makes operator delete
    // leave the rule's bytes alone.
    rule->selectorCount_ |= Rule::kMadeInArena;
    return std::unique_ptr<Rule>(rule);
}

std::unique_ptr<Declaration> StyleFactory::newDeclaration(ModelArena& arena, PropertyId id, std::string_view value) const {
    const std::string_view text = unquote(value);
    switch (id) {
        case prop::kBackgroundColor:
        case prop::kColor:
            return std::unique_ptr<Declaration>(makeIn<ColorDecl>(arena, id, text, &arena));
        case prop::kDisplay:
            return std::unique_ptr<Declaration>(makeIn<DisplayDecl>(arena, id, text, &arena));
        default:
            return std::unique_ptr<Declaration>(makeIn<Declaration>(arena, id, text, &arena));
    }
}

// Like the form above, but the value is pointed at and not copied, so the caller's bytes must
// outlive the declaration.
std::unique_ptr<Declaration> StyleFactory::newDeclaration(ModelArena& arena, PropertyId id,
                                                         ModelText::Lasting value) const {
    const ModelText::Lasting text{unquote(value.text)};
    switch (id) {
        case prop::kBackgroundColor:
        case prop::kColor:
            return std::unique_ptr<Declaration>(makeIn<ColorDecl>(arena, id, text));
        case prop::kDisplay:
            return std::unique_ptr<Declaration>(makeIn<DisplayDecl>(arena, id, text));
        default:
            return std::unique_ptr<Declaration>(makeIn<Declaration>(arena, id, text));
    }
}


}  // namespace cssfilter
