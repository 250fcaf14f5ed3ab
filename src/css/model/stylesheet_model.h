#pragma once
// The in-memory style sheet shared by both directions: rules of selectors and
// declarations, and the per-name merge the import relies on.
#include <array>
#include <cstdint>
#include <new>
#include <type_traits>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "css/model/keywords.h"
#include "platform/region_allocator.h"

namespace cssfilter {

// Memory for the model objects of one sheet, handed out in order and given back whole when
// the arena goes; an object made in it is destroyed like any other, only its bytes stay
// until then. Not shared: each sheet has its own.
class ModelArena {
public:
    ModelArena() = default;
    ~ModelArena();
    ModelArena(const ModelArena&) = delete;
    ModelArena& operator=(const ModelArena&) = delete;

    // `bytes` at an address aligned for any model object.
    void* allocate(size_t bytes) {
        const size_t rounded = (bytes + (kAlignment - 1)) & ~(kAlignment - 1);
        if (rounded < bytes || rounded > static_cast<size_t>(top_ - next_)) return allocateInNewBlock(bytes);
        void* at = next_;
        next_ += rounded;
        return at;
    }
    // `bytes` for text, at any address: texts fill a block from its end down, objects from
    // its start up, so no text is padded to the objects' alignment.
    char* allocateText(size_t bytes) {
        if (bytes > static_cast<size_t>(top_ - next_)) return allocateTextInNewBlock(bytes);
        top_ -= bytes;
        return top_;
    }
    // True when `p` points into memory the arena gave.
    bool holds(const void* p) const {
        // Most objects asked about are the newest block's.
        const auto at = reinterpret_cast<uintptr_t>(p);
        return (at >= newestStart_ && at - newestStart_ < newestSize_) || olderBlocksHold(at);
    }
    // Once a sheet is read: the pages of the newest block that nothing was given from go back
    // to the system, and whatever is asked for later comes from a new block.
    void releaseUnused();
    // A hint that about `bytes` will be asked for: the next block is made that large (up to
    // the largest block), so that a large sheet skips the small blocks on the heap and takes
    // its memory as one region, which the system may back with large pages.
    void expect(size_t bytes);

    // Every model object is aligned to this.
    static constexpr size_t kAlignment = 8;

private:
    struct Block;
    // A new block with room for `bytes` at least.
    void addBlock(size_t bytes);
    void* allocateInNewBlock(size_t bytes);
    char* allocateTextInNewBlock(size_t bytes);
    bool olderBlocksHold(uintptr_t at) const;

    Block* last_ = nullptr;
    uintptr_t newestStart_ = 0;  // last_'s address and size, for holds
    size_t newestSize_ = 0;
    char* next_ = nullptr;  // the objects' end
    char* top_ = nullptr;   // the texts' start
    size_t blockSize_ = 16 * 1024;
};

// The root of the model's classes. An object is made on the heap or in the arena of the sheet
// that will own it (see StyleFactory); deleting either destroys it, and only the heap's
// gives its bytes back, an arena's going with the arena. No word in front of each object
// tells which: the arena's are of classes of their own, or carry the mark in their fields.
class ModelObject {
protected:
    ModelObject() = default;
    ~ModelObject() = default;
};

// The text of a model object: a copy in the arena of the sheet that owns the object, or a
// copy of its own on the heap. The arena's copies spare a sheet a heap block per text.
class ModelText {
public:
    ModelText() = default;
    explicit ModelText(std::string_view text) { assign(nullptr, text); }
    ModelText(ModelArena* arena, std::initializer_list<std::string_view> pieces) { assign(arena, pieces); }
    ModelText(ModelArena* arena, std::string_view text) { assign(arena, text); }
    // A text that lasts as long as the sheet that owns the object (see Stylesheet::keepViewsOf).
    struct Lasting {
        std::string_view text;
    };
    // A view of the lasting text, nothing copied.
    explicit ModelText(Lasting lasting);
    ModelText(const ModelText&) = delete;
    ModelText& operator=(const ModelText&) = delete;
    ~ModelText() {
        if ((size_ & kOwned) != 0) delete[] data_;
    }

    std::string_view view() const { return std::string_view(data_, size_ & ~kOwned); }

private:
    static constexpr uint32_t kOwned = 0x80000000u;  // data_ is a heap copy of its own
    // The pieces joined, in the arena when one is given.
    void assign(ModelArena* arena, std::initializer_list<std::string_view> pieces);
    void assign(ModelArena* arena, std::string_view text);
    // Room for `size` bytes of text, which the text then holds.
    char* claim(ModelArena* arena, size_t size);

    // One of these is in every declaration and selector of a sheet: twelve bytes (on a
    // 64-bit system), the object's own small fields after them.
    const char* data_ = "";
    uint32_t size_ = 0;  // with kOwned
};

class Selector : public ModelObject {
public:
    virtual ~Selector() = default;
    // The comparable text of the selector.
    virtual std::string_view text() const = 0;
    // True when `other` is not null and its text equals this one's byte for byte.
    virtual bool matches(const Selector* other) const = 0;
    virtual int kind() const { return 0; }
};

class SimpleSelector : public Selector {
public:
    explicit SimpleSelector(std::string_view element, ModelArena* arena = nullptr)
        : text_(arena, element), elementSize_(static_cast<uint32_t>(text_.view().size())) {}
    std::string_view text() const override { return text_.view(); }
    bool matches(const Selector* other) const override;
    int kind() const override { return 1; }
    std::string_view element() const { return text().substr(0, elementSize_); }
    // The whole text held as a view; its element part is the first `elementSize` bytes.
    SimpleSelector(ModelText::Lasting text, size_t elementSize)
        : text_(text), elementSize_(static_cast<uint32_t>(elementSize)) {}

protected:
    // The text element + separator + part, held once; element() and part() are views of it.
    SimpleSelector(std::string_view element, char separator, std::string_view part, ModelArena* arena)
        : text_(arena, {element, std::string_view(&separator, 1), part}),
          elementSize_(static_cast<uint32_t>(element.size())) {}
    std::string_view part() const { return text().substr(elementSize_ + 1); }

private:
    [[no_unique_address]] ModelText text_;
    uint32_t elementSize_;
};

class WildcardSelector : public SimpleSelector {
public:
    explicit WildcardSelector(ModelArena* arena = nullptr) : SimpleSelector("*", arena) {}
    int kind() const override { return 2; }
};

// element part + "." + class part; the element part may be empty.
class DotSelector : public SimpleSelector {
public:
    DotSelector(std::string_view element, std::string_view className, ModelArena* arena = nullptr)
        : SimpleSelector(element, '.', className, arena) {}
    // `text` holds the "." at `dot`.
    DotSelector(ModelText::Lasting text, size_t dot) : SimpleSelector(text, dot) {}
    int kind() const override { return 3; }
    std::string_view className() const { return part(); }
};

// element part + "#" + id part; the element part may be empty.
class HashSelector : public SimpleSelector {
public:
    HashSelector(std::string_view element, std::string_view id, ModelArena* arena = nullptr)
        : SimpleSelector(element, '#', id, arena) {}
    // `text` holds the "#" at `hash`.
    HashSelector(ModelText::Lasting text, size_t hash) : SimpleSelector(text, hash) {}
    int kind() const override { return 4; }
    std::string_view id() const { return part(); }
};

class Declaration : public ModelObject {
public:
    Declaration(PropertyId id, std::string_view value, ModelArena* arena = nullptr)
        : value_(arena, value), id_(id) {}
    // The value held as a view.
    Declaration(PropertyId id, ModelText::Lasting value) : value_(value), id_(id) {}
    virtual ~Declaration() = default;
    // Same property and byte-identical value.
    virtual bool equals(const Declaration& other) const;
    // Value equal to `text`, ignoring the case of ASCII letters.
    virtual bool valueEquals(std::string_view text) const;
    PropertyId propertyId() const { return id_; }
    std::string_view value() const { return value_.view(); }

private:
    [[no_unique_address]] ModelText value_;
    PropertyId id_;
};

// Marks background-color and color; treated like any declaration.
class ColorDecl : public Declaration {
public:
    using Declaration::Declaration;
};

// Marks display; treated like any declaration.
class DisplayDecl : public Declaration {
public:
    using Declaration::Declaration;
};

// Lists of model objects keep their entries on the heap, or in the arena of the sheet that
// will own them, given when the list is made; a list moved keeps its memory's source.
template <typename T>
class ModelAllocator {
public:
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    ModelAllocator() noexcept = default;
    explicit ModelAllocator(ModelArena* arena) noexcept : arena_(arena) {}
    template <typename U>
    ModelAllocator(const ModelAllocator<U>& other) noexcept : arena_(other.arena()) {}

    T* allocate(size_t n) {
        if (arena_ == nullptr) return std::allocator<T>().allocate(n);
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(arena_->allocate(n * sizeof(T)));
    }
    // An arena's bytes go back with the arena.
    void deallocate(T* p, size_t n) noexcept {
        if (arena_ == nullptr) std::allocator<T>().deallocate(p, n);
    }
    ModelArena* arena() const { return arena_; }

    friend bool operator==(const ModelAllocator& a, const ModelAllocator& b) { return a.arena_ == b.arena_; }

private:
    ModelArena* arena_ = nullptr;
};

using SelectorList = std::vector<std::unique_ptr<Selector>, ModelAllocator<std::unique_ptr<Selector>>>;
using DeclarationList = std::vector<std::unique_ptr<Declaration>, ModelAllocator<std::unique_ptr<Declaration>>>;

// The selectors or the declarations of a rule in order, as a view of its entries; one made
// of a list shows the list's entries as they are.
template <typename T>
class ModelEntries {
public:
    using value_type = std::unique_ptr<T>;
    using const_iterator = const std::unique_ptr<T>*;
    using iterator = const_iterator;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    using reverse_iterator = const_reverse_iterator;

    ModelEntries() = default;
    ModelEntries(const std::unique_ptr<T>* entries, size_t size) : entries_(entries), size_(size) {}
    template <typename Allocator>
    ModelEntries(const std::vector<std::unique_ptr<T>, Allocator>& list) : entries_(list.data()), size_(list.size()) {}

    const_iterator begin() const { return entries_; }
    const_iterator end() const { return entries_ + size_; }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::unique_ptr<T>& operator[](size_t i) const { return entries_[i]; }
    const std::unique_ptr<T>& front() const { return entries_[0]; }
    const std::unique_ptr<T>& back() const { return entries_[size_ - 1]; }

private:
    const std::unique_ptr<T>* entries_ = nullptr;
    size_t size_ = 0;
};

using SelectorEntries = ModelEntries<Selector>;
using DeclarationEntries = ModelEntries<Declaration>;

class StyleFactory;

class Rule final : public ModelObject {
public:
    Rule() = default;
    // The lists' entries, moved into an array of the rule's own on the heap.
    Rule(SelectorList selectors, DeclarationList declarations);
    // The lists' entries moved into an array in `arena`; the lists are left empty, their
    // memory still theirs.
    Rule(ModelArena& arena, SelectorList& selectors, DeclarationList& declarations);
    ~Rule();
    Rule(const Rule&) = delete;
    Rule& operator=(const Rule&) = delete;

    // Destroys the rule; a rule made in an arena leaves its bytes there.
    static void operator delete(Rule* rule, std::destroying_delete_t) noexcept;

    SelectorEntries selectors() const { return {selectorEntries(), selectorCount_ & ~kMadeInArena}; }
    DeclarationEntries declarations() const { return {declarationEntries(), declarationCount_ & ~kEntriesInArena}; }
    // True when any selector of the rule matches `selector`; false for null.
    bool matches(const Selector* selector) const;
    // True when the array of entries lies in an arena (or there is none).
    bool entriesInArena() const { return entries_ == nullptr || (declarationCount_ & kEntriesInArena) != 0; }

private:
    friend class StyleFactory;
    static constexpr uint32_t kEntriesInArena = 0x80000000u;
    static constexpr uint32_t kMadeInArena = 0x80000000u;
    // Bytes for the entries of both lists.
    static size_t entryBytes(const SelectorList& selectors, const DeclarationList& declarations);
    // Moves the entries of both lists into `storage` (entryBytes of it) and empties the lists.
    void take(void* storage, SelectorList& selectors, DeclarationList& declarations);
    std::unique_ptr<Selector>* selectorEntries() const {
        return entries_ == nullptr ? nullptr : std::launder(static_cast<std::unique_ptr<Selector>*>(entries_));
    }
    std::unique_ptr<Declaration>* declarationEntries() const;

    // One array: the selectors' entries, then the declarations'. A rule takes 16 bytes (on a
    // 64-bit system) and its entries 8 each, where a pair of lists would take 64.
    void* entries_ = nullptr;
    uint32_t selectorCount_ = 0;     // with kMadeInArena
    uint32_t declarationCount_ = 0;  // with kEntriesInArena
};

// A table of plain records that grows a chunk at a time in an arena: nothing is copied as it
// grows, and its pages are the arena's, taken in order with the model's objects.
template <typename T>
class ArenaTable {
public:
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(alignof(T) <= ModelArena::kAlignment);
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](size_t i) { return chunks_[i >> kChunkShift][i & (kChunk - 1)]; }
    const T& operator[](size_t i) const { return chunks_[i >> kChunkShift][i & (kChunk - 1)]; }
    void push_back(ModelArena& arena, const T& value) {
        if ((size_ >> kChunkShift) == chunks_.size()) chunks_.push_back(static_cast<T*>(arena.allocate(kChunk * sizeof(T))));
        ::new (&chunks_[size_ >> kChunkShift][size_ & (kChunk - 1)]) T(value);
        ++size_;
    }

private:
    static constexpr size_t kChunkShift = 10;
    static constexpr size_t kChunk = size_t{1} << kChunkShift;
    std::vector<T*> chunks_;
    size_t size_ = 0;
};

class Stylesheet;

// The merged values of one style name, one per property, in ascending PropertyId.
class MergedStyle {
public:
    explicit MergedStyle(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    // The stored value, or the empty text when the property has none.
    std::string_view valueOf(PropertyId id) const;
    bool hasValue(PropertyId id) const;
    void setValue(PropertyId id, std::string_view value);
    size_t valueCount() const { return values_.size(); }
    // (PropertyId, value) in ascending PropertyId.
    const std::vector<std::pair<PropertyId, std::string>>& values() const { return values_; }

private:
    friend class Stylesheet;
    // Where each known property's value sits in values_, plus one; 0 for none.
    void reindex();

    std::string name_;
    std::vector<std::pair<PropertyId, std::string>> values_;
    std::array<uint8_t, kPropertyCount> slotOf_{};
};

// The merged values of one style name as views of the declarations that give them: what
// mergedStyle gives, made afresh on each request into a view the caller reuses, with
// nothing copied or cached. Valid while the sheet's rules are.
class MergedView {
public:
    // The value, or the empty text when the property has none.
    std::string_view valueOf(PropertyId id) const;
    bool hasValue(PropertyId id) const;
    size_t valueCount() const { return set_.size() + others_.size(); }
    // The declaration whose value it gives, or null.
    const Declaration* declarationOf(PropertyId id) const { return find(id); }
    // The known properties counted in valueCount, in no set order.
    const std::vector<PropertyId>& knownProperties() const { return set_; }

private:
    friend class Stylesheet;
    void clear();
    const Declaration* find(PropertyId id) const;
    void drop(PropertyId id);

    std::array<const Declaration*, kPropertyCount> known_{};
    std::vector<PropertyId> set_;  // the known properties that have a value, to clear them
    std::vector<const Declaration*> others_;  // properties outside the vocabulary
};

class Stylesheet {
public:
    Stylesheet() = default;
    virtual ~Stylesheet();
    Stylesheet(const Stylesheet&) = delete;
    Stylesheet& operator=(const Stylesheet&) = delete;

    // Appends in document order; a null rule is ignored.
    void addRule(std::unique_ptr<Rule> rule);
    // A hint that a rule naming these selectors may follow: the index fetches their places
    // into the cache meanwhile, so that addRule finds them there, and keeps their hashes for
    // the next addRule. Changes nothing else.
    void expectNames(const SelectorList& selectors);
    // A hint that about `rules` rules will follow (an estimate: more or fewer still work):
    // the name index and the lists are made that large now, so they are not grown and copied
    // as they fill. Changes nothing else.
    void expectRules(size_t rules);
    bool isEmpty() const { return rules_.empty(); }


    // Memory for the objects of the rules this sheet will own (the reader makes them there).
    ModelArena& arena() { return arena_; }
    // The caller keeps the NUL-terminated `cssText` unchanged for as long as the sheet is
    // read (an importer that owns both): reading it, the reader may keep texts of the rules
    // as views of it instead of copies. Null, as at first, for none.
    void keepViewsOf(const char* cssText) {
        lastingText_ = cssText;
        convertedFrom_ = {};
        converted_ = false;
    }
    // The same when the text the reader is given at `cssText` is a converted copy, not kept,
    // of `lastingText`, which the caller keeps unchanged instead: the copy agrees with it byte
    // for byte except where either holds bytes from 0x80 up, and the reader may keep views of
    // the lasting text where its bytes are the copy's.
    void keepViewsOf(const char* cssText, std::string_view lastingText) {
        lastingText_ = cssText;
        convertedFrom_ = lastingText;
        converted_ = true;
    }
    // Whether the text starting at `cssText` is that lasting text, or its converted copy.
    bool keepsViewsOf(const char* cssText) const { return lastingText_ != nullptr && lastingText_ == cssText; }
    // The text that views of `cssText` may be kept of: the text itself, the text it was
    // converted from, or an empty view for none.
    std::string_view lastingTextOf(std::string_view cssText) const {
        if (!keepsViewsOf(cssText.data())) return {};
        return converted_ ? convertedFrom_ : cssText;
    }

    // The merge of every rule whose selector text equals `name` (last one wins), made on
    // the first request and cached: rules added later do not change it.
    const MergedStyle& mergedStyle(std::string_view name);
    // The same merge into `view`, uncached: each request walks the name's rules again.
    void mergedView(std::string_view name, MergedView& view) const;
    // Every declaration of every matching rule, in document order, duplicates kept.
    // The pointers borrow from the rules.
    std::vector<const Declaration*> declarationsFor(std::string_view name) const;
    // The same into `found`, which is cleared first, so a caller can reuse its buffer.
    void declarationsFor(std::string_view name, std::vector<const Declaration*>& found) const;
private:
    // A name of the index: its text, and the last link of the chain of the rules that name it,
    // in 12 bytes. The text's address takes 48 bits (all a process's own addresses need) and
    // its size the 16 above them; a text that does not fit so is kept in longNames_, which
    // `low` then indexes.
    struct NameRecord {
        uint32_t low;   // the address's bits 0-31
        uint32_t high;  // its bits 32-47, then the size, or kLongName
        uint32_t chain;
    };
    static constexpr uint32_t kLongName = 0xFFFFu;
    std::string_view nameAt(size_t place) const {
        const NameRecord& record = names_[place];
        const uint32_t size = record.high >> 16;
        if (size == kLongName) return longNames_[record.low];
        const uint64_t address = (uint64_t{record.high & 0xFFFFu} << 32) | record.low;
        return std::string_view(reinterpret_cast<const char*>(static_cast<uintptr_t>(address)), size);
    }
    // The record of a new name, its chain empty.
    NameRecord recordOf(std::string_view name) {
        const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(name.data()));
        if (name.size() < kLongName && (address >> 48) == 0) {
            return {static_cast<uint32_t>(address),
                    static_cast<uint32_t>(address >> 32) | static_cast<uint32_t>(name.size() << 16), kNoEntry};
        }
        return longRecordOf(name);
    }
    NameRecord longRecordOf(std::string_view name);

public:
    // One of the sheet's lists, as a view: the entry at each place is what Access::at gives.
    template <typename Value, typename Access>
    class SheetList {
    public:
        class const_iterator {
        public:
            using iterator_category = std::input_iterator_tag;
            using value_type = Value;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = Value;
            const_iterator(const Stylesheet* sheet, size_t place) : sheet_(sheet), place_(place) {}
            Value operator*() const { return Access::at(*sheet_, place_); }
            const_iterator& operator++() {
                ++place_;
                return *this;
            }
            const_iterator operator++(int) { return const_iterator(sheet_, place_++); }
            friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.place_ == b.place_; }

        private:
            const Stylesheet* sheet_;
            size_t place_;
        };
        using iterator = const_iterator;

        explicit SheetList(const Stylesheet& sheet) : sheet_(&sheet) {}
        size_t size() const { return Access::size(*sheet_); }
        bool empty() const { return size() == 0; }
        Value operator[](size_t i) const { return Access::at(*sheet_, i); }
        const_iterator begin() const { return const_iterator(sheet_, 0); }
        const_iterator end() const { return const_iterator(sheet_, size()); }

    private:
        const Stylesheet* sheet_;
    };

private:
    struct NameAccess {
        static std::string_view at(const Stylesheet& sheet, size_t place) { return sheet.nameAt(place); }
        static size_t size(const Stylesheet& sheet) { return sheet.names_.size(); }
    };
    struct RuleAccess {
        static const Rule* at(const Stylesheet& sheet, size_t place) { return sheet.rules_[place]; }
        static size_t size(const Stylesheet& sheet) { return sheet.rules_.size(); }
    };

public:
    // The texts of the names in order, as views.
    using NameList = SheetList<std::string_view, NameAccess>;
    // The rules in document order, as a view; the sheet owns them.
    using RuleList = SheetList<const Rule*, RuleAccess>;
    RuleList rules() const { return RuleList(*this); }
    // Each selector text of the rules once, in the order the rules first name it (document
    // order, then selector order within a rule). The views live as long as the sheet.
    NameList namesInOrder() const { return NameList(*this); }

    static constexpr size_t kNoName = SIZE_MAX;
    // Where `name` is in namesInOrder, or kNoName when no rule names it.
    size_t placeOf(std::string_view name) const;
    // mergedView and declarationsFor of the name at `place` in namesInOrder (kNoName gives
    // nothing), for a caller that walks the names and need not look each up again.
    void mergedViewAt(size_t place, MergedView& view) const;
    void declarationsAt(size_t place, std::vector<const Declaration*>& found) const;
    // For tools that ask what properties give a record: mergedView gives no value for a
    // hidden known property (while still counting it in valueCount) and declarationsFor
    // leaves it out, until all are shown again. Nothing is hidden at first.
    void hideProperty(PropertyId id);
    // The same for one declaration: the merges take the one before it, as if it were not written.
    void hideDeclaration(const Declaration* declaration);
    void showAllProperties();

private:
    static constexpr uint32_t kNoEntry = 0xFFFFFFFFu;
    // One rule naming a style; the entries of one name are chained from the last one back,
    // so adding one never touches an older entry. A name of one rule has no entry: its chain
    // holds the rule's index with kOneRule, and the entry is made when a second rule names it.
    struct NameEntry {
        uint32_t rule;
        uint32_t previous;
    };
    static constexpr uint32_t kOneRule = 0x80000000u;
    // A link of a chain (kNoEntry ends it): the rule it stands for, and the link before it.
    uint32_t ruleOf(uint32_t link) const { return (link & kOneRule) != 0 ? link & ~kOneRule : entries_[link].rule; }
    uint32_t previousOf(uint32_t link) const { return (link & kOneRule) != 0 ? kNoEntry : entries_[link].previous; }
    // A slot of the open-addressed name index: zero when free (so the fresh pages of a large
    // index need no writing); else, in the bits the index's mask covers, the name's place in
    // names_ plus one, and above them the bits of its hash the mask leaves out, which
    // tell most other names apart without reading their texts.
    using IndexSlot = uint32_t;
    // The index's slots, a power of two of them, zero when made.
    class SlotTable {
    public:
        SlotTable() = default;
        explicit SlotTable(size_t size);
        ~SlotTable();
        SlotTable(const SlotTable&) = delete;
        SlotTable& operator=(const SlotTable&) = delete;
        void swap(SlotTable& other) noexcept {
            std::swap(slots_, other.slots_);
            std::swap(size_, other.size_);
            std::swap(region_, other.region_);
        }
        size_t size() const { return size_; }
        IndexSlot& operator[](size_t i) { return slots_[i]; }
        const IndexSlot& operator[](size_t i) const { return slots_[i]; }

    private:
        IndexSlot* slots_ = nullptr;
        size_t size_ = 0;
        void* region_ = nullptr;  // what was allocated, when the slots lie inside it aligned
    };

    size_t findPlace(std::string_view name, uint32_t hash) const;
    // Leaves out of `found` the declarations hidden and those of hidden properties.
    void dropHidden(std::vector<const Declaration*>& found) const;
    // The merge of the name's declarations into `view`; with kHiding, the hidden declarations
    // are left out and the known properties of those met go to `hiddenSeen`.
    template <bool kHiding>
    void mergeInto(size_t place, MergedView& view, std::vector<PropertyId>* hiddenSeen) const;
    // The place of `name`, which becomes the last of names_ when it is new; the
    // text must live as long as the sheet (a selector's of its rules does).
    size_t placeFor(std::string_view name, uint32_t hash);
    // `size` slots (a power of two that holds every name at most half full), the names rehashed.
    void resizeIndex(size_t size);

    ModelArena arena_;  // first, so that it outlives the rules made in it
    const char* lastingText_ = nullptr;
    std::string_view convertedFrom_;
    bool converted_ = false;
    // The rules the sheet owns, by their index, which the names' chains hold.
    ArenaTable<Rule*> rules_;
    // Selector text -> its place among the names, where the rules naming it are found, so
    // a name's rules are found without walking the whole sheet and nothing is allocated
    // per name. The keys are the texts of the selectors that first name them.
    SlotTable slots_;
    ArenaTable<NameRecord> names_;
    std::vector<std::string_view> longNames_;
    ArenaTable<NameEntry> entries_;
    // The hashes expectNames made, with what they were made of.
    struct ExpectedName {
        const Selector* selector;
        const char* text;
        size_t size;
        uint32_t hash;
    };
    std::vector<ExpectedName> expected_;
    // For each rule, whether it and everything it holds were made in an arena, so that its
    // destruction would only give back memory the arena gives back anyway.
    std::vector<bool> droppable_;
    // The merges mergedStyle made, by name; a map's entries stay where they are.
    std::unordered_map<std::string, MergedStyle> merged_;
    bool isHidden(const Declaration* declaration) const;
    std::array<bool, kPropertyCount> hidden_{};
    std::vector<const Declaration*> hiddenDeclarations_;
    bool anyHidden_ = false;
};

// Creates the model objects; holds no state.
class StyleFactory {
public:
    SelectorList newSelectorList() const { return {}; }
    std::unique_ptr<Selector> newSimpleSelector(const char* text) const;
    std::unique_ptr<Selector> newSimpleSelector(std::string_view text) const;
    std::unique_ptr<Selector> newWildcardSelector() const;
    std::unique_ptr<Selector> newDotSelector(std::string_view element, std::string_view className) const;
    std::unique_ptr<Selector> newHashSelector(std::string_view element, std::string_view id) const;
    // Takes over the entries of both lists when both are given (leaving them empty);
    // otherwise an empty rule, and the caller keeps what it passed.
    std::unique_ptr<Rule> newRule(SelectorList* selectors, DeclarationList* declarations) const;
    // Unquotes the value; ColorDecl for 2 and 32, DisplayDecl for 38. Null text gives none.
    std::unique_ptr<Declaration> newDeclaration(PropertyId id, const char* value) const;
    std::unique_ptr<Declaration> newDeclaration(PropertyId id, std::string_view value) const;

    // The same objects made in a sheet's arena, for the rules that sheet will own.
    std::unique_ptr<Selector> newSimpleSelector(ModelArena& arena, std::string_view text) const;
    std::unique_ptr<Selector> newWildcardSelector(ModelArena& arena) const;
    std::unique_ptr<Selector> newDotSelector(ModelArena& arena, std::string_view element,
                                             std::string_view className) const;
    std::unique_ptr<Selector> newHashSelector(ModelArena& arena, std::string_view element, std::string_view id) const;
    std::unique_ptr<Rule> newRule(ModelArena& arena, SelectorList* selectors, DeclarationList* declarations) const;
    std::unique_ptr<Declaration> newDeclaration(ModelArena& arena, PropertyId id, std::string_view value) const;
    // The same with a text that lasts as long as the sheet (see Stylesheet::keepViewsOf),
    // held as a view; `dot` and `hash` are where the "." or "#" is in it.
    std::unique_ptr<Selector> newSimpleSelector(ModelArena& arena, ModelText::Lasting text) const;
    std::unique_ptr<Selector> newDotSelector(ModelArena& arena, ModelText::Lasting text, size_t dot) const;
    std::unique_ptr<Selector> newHashSelector(ModelArena& arena, ModelText::Lasting text, size_t hash) const;
    // Unquotes the value as the others do; what is left is held as a view.
    std::unique_ptr<Declaration> newDeclaration(ModelArena& arena, PropertyId id, ModelText::Lasting value) const;
};

// The factory holds no state: one for all, made before anything runs.
inline constexpr StyleFactory kStyleFactory{};
inline const StyleFactory& styleFactory() { return kStyleFactory; }

}  // namespace cssfilter
