#pragma once
// Custom properties (--name: value): the definitions of a sheet by the selector text of the
// rules that make them, gathered before the sheet is read so that a var() finds a
// definition that comes after it, and the root font size that rem lengths are taken of.
// The definitions of one block are held once, as a group, whatever the number of selectors
// in its list: a scope is the chain of the groups that name it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "platform/scratch_regions.h"

namespace cssfilter::reader {

// A declaration's text between semicolons defines a custom property: its name, trimmed,
// begins with "--".
// Asked of every declaration of a sheet that may use var(): inline.
inline bool definesCustomProperty(std::string_view declarationText) {
    const std::string_view text = trimLeading(declarationText);
    return text.size() >= 2 && text[0] == '-' && text[1] == '-';
}
// The name (trimmed) and the value as written: comments are gone already; white space at
// both ends and a trailing "!important" removed.
void cutCustomProperty(std::string_view declarationText, std::string_view& name, std::string_view& value);
// True when the text may use var() or rem: the reader then needs the sheet's definitions.
// Sixteen bytes at a time where SSE2 is there; the bytewise form gives the same answers.
bool needsSheetDefinitions(std::string_view text);
bool needsSheetDefinitionsBytewise(std::string_view text);

// Where the "}" of a rule's block lies when its text from `from` on holds neither a comment,
// a marker nor a control byte other than white space: a block the scanner would collect as
// written, which the first pass reads where it stands. npos for any other.
size_t plainBlockEnd(std::string_view input, size_t from);
size_t plainBlockEndBytewise(std::string_view input, size_t from);
// The same, and for a plain block whether its bytes hold white space other than a space:
// the bytes a definition read as written is copied for.
size_t plainBlockEnd(std::string_view input, size_t from, bool& holdsWhite);
size_t plainBlockEndBytewise(std::string_view input, size_t from, bool& holdsWhite);
// Where the "{" that ends a rule's selector text from `from` on lies when the text holds
// neither a comment, a marker, a ";" nor an "@", nor a control byte other than white space:
// a selector the scanner would collect as written. npos for any other (and for some that it
// would collect so too, those with "/", "<" or "--").
size_t plainSelectorEnd(std::string_view input, size_t from);
size_t plainSelectorEndBytewise(std::string_view input, size_t from);
// True when `text`, which lies in `within`, holds a byte below a space, or DEL. Sixteen bytes
// at a time, reading past the text's end within `within`; the bytewise form gives the same
// answers.
bool holdsControlByte(std::string_view within, std::string_view text);
bool holdsControlByteBytewise(std::string_view text);

// `text` into `out` with every white space byte made a space, as the scanner collects it.
// Sixteen bytes at a time where SSE2 is there; the bytewise form gives the same answers.
void assignSpaced(std::string& out, std::string_view text);
void assignSpacedBytewise(std::string& out, std::string_view text);

// The hash a definition's name is looked up by; a resolver takes it once per var().
size_t hashPropertyName(std::string_view name);

class CustomProperties {
public:
    static constexpr uint32_t kNoScope = UINT32_MAX;
    // A scope's groups: a chain of links from the last one back, or none.
    static constexpr uint32_t kNoLink = UINT32_MAX;

    // One is held for each name of each defining block: 32 bytes on a 64-bit system, the
    // value's size in 32 bits beside the hash instead of a view of its own.
    struct Definition {
        std::string_view name;
        const char* valueData;
        uint32_t valueSize;
        uint32_t nameHash;  // hashPropertyName folded to 32 bits

        std::string_view value() const { return std::string_view(valueData, valueSize); }
        void setValue(std::string_view text);
    };

    CustomProperties();
    ~CustomProperties();
    CustomProperties(const CustomProperties&) = delete;
    CustomProperties& operator=(const CustomProperties&) = delete;

    // Reads the definitions of every rule of `input` with the reader's own scanner, so that
    // at-rule blocks and comments are passed over as the reader passes over them. Names and
    // values are views of `input` where its bytes stand unchanged, so `input` must outlive
    // the definitions.
    void collect(std::string_view input);
    // The scope of a selector text, or kNoScope when no rule of that text defines anything.
    uint32_t scopeOf(std::string_view selector) const;
    std::string_view scopeText(uint32_t scope) const;
    // The merged definition of `name` (hashed by hashPropertyName) in a scope (the last one
    // wins), or null. `steps` grows by the groups looked into.
    const Definition* find(uint32_t scope, std::string_view name, size_t nameHash) const;
    // The same from a scope's last link: the groups from it back, `steps` grown by those
    // looked into.
    const Definition* findFrom(uint32_t link, std::string_view name, size_t nameHash, size_t& steps) const;
    // How many groups lie from a link back.
    uint32_t groupsFrom(uint32_t link) const { return link == kNoLink ? 0 : links_[link].depth; }
    // The last link of a scope's groups. Scopes whose groups are the same in the same order
    // share it (links are made once for each group and link before it), so two scopes with
    // the same link find the same definitions.
    uint32_t lastLinkOf(uint32_t scope) const { return scope == kNoScope ? kNoLink : scopeLinks_[scope]; }
    std::optional<std::string_view> find(std::string_view selector, std::string_view name) const;
    bool empty() const { return definitions_.size() == 0; }
    // Definitions held: one for each name of each block, however many selectors it has.
    size_t size() const { return definitions_.size(); }
    // Links from scopes to groups: at most one for each selector of a defining block.
    size_t links() const { return links_.size(); }
    // The font size of :root or html in points: 12 unless they declare an absolute length,
    // or a percentage or em of 12 pt.
    double rootFontPoints() const { return rootPoints_; }

    // Copies all three texts.
    void define(std::string_view selector, std::string_view name, std::string_view value);

private:
    class TextPool;
    template <typename T>
    using Table = platform::ScratchVector<T>;
    // Blocks of definitions that never move, so that growing copies nothing.
    class DefinitionStore {
    public:
        explicit DefinitionStore(platform::ScratchRegions& regions) : blocks_(regions), regions_(&regions) {}
        ~DefinitionStore();
        DefinitionStore(const DefinitionStore&) = delete;
        DefinitionStore& operator=(const DefinitionStore&) = delete;
        size_t size() const { return size_; }
        Definition& operator[](size_t i) { return blocks_[i / kBlock][i % kBlock]; }
        const Definition& operator[](size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
        void push_back(const Definition& definition);

    private:
        static constexpr size_t kBlock = 4096;
        Table<Definition*> blocks_;
        platform::ScratchRegions* regions_;
        size_t size_ = 0;
    };
    // The definitions of one block, or of the blocks of one selector. A small group whose
    // definitions lie together is searched in place; any other has an index of its own.
    struct Group {
        uint32_t owner;  // the one scope, or kNoScope when shared
        uint32_t first;  // its first definition
        uint32_t count;
        uint32_t index;  // its index in groupIndexes_, or kNoIndex
    };
    static constexpr uint32_t kNoIndex = UINT32_MAX;
    static constexpr uint32_t kNoEntry = UINT32_MAX;
    static constexpr uint32_t kSmallGroup = 8;
    static constexpr uint32_t kFewLinks = 8;
    struct Link {
        uint32_t group;
        uint32_t previous;
        uint32_t depth;  // groups from this link back
    };
    // Takes the texts as they are: the caller keeps them alive.
    void defineViews(uint32_t group, std::string_view name, std::string_view value);
    // The place of the group's definition of the name in definitions_, or kNoEntry.
    uint32_t entryInGroup(uint32_t group, std::string_view name, uint32_t nameHash) const;
    uint32_t addScope(std::string_view selector);
    // Puts a group after the scope's others.
    void addGroupTo(uint32_t scope, uint32_t group);
    // The group that a rule of this one selector adds to: the scope's last one while no
    // other scope shares it, so that a selector defined in many rules of its own is one
    // group, else a new one.
    uint32_t ownGroupOf(uint32_t scope);
    uint32_t newGroup(uint32_t owner);
    // Gives a group an index of its own, its definitions in it.
    void indexGroup(Group& group);
    void growGroupIndex(Table<uint32_t>& index);
    // A new definition at the end of the table: its entry.
    uint32_t appendDefinition(std::string_view name, std::string_view value, uint32_t nameHash);
    // Counts `entry` in its indexed group and puts it in the index, at `freeSlot` when that
    // is free still (npos: found here).
    void indexEntry(Group& into, uint32_t nameHash, uint32_t entry, size_t freeSlot);

    // Every table below, and the copied texts, are made in these regions, which go back whole
    // with the definitions: first, so that they outlive the tables.
    platform::ScratchRegions scratch_;
    // Open addressing, linear probing: each slot holds an index + 1 into its array, 0 when free.
    DefinitionStore definitions_{scratch_};
    Table<Group> groups_{scratch_};
    Table<Table<uint32_t>> groupIndexes_{scratch_};  // by name
    Table<std::string_view> scopes_{scratch_};
    Table<size_t> scopeHashes_{scratch_};
    Table<uint32_t> scopeIndex_{scratch_};
    Table<uint32_t> scopeLinks_{scratch_};  // each scope's last link
    Table<Link> links_{scratch_};
    // The links of the newest group, by previous link, once it has more than a few.
    uint32_t linkedGroup_ = kNoLink;
    uint32_t groupLinksFrom_ = 0;
    Table<uint32_t> groupLinkIndex_{scratch_};
    std::unique_ptr<TextPool> pool_;
    double rootPoints_ = 12.0;
};

class VarResolver;

// What the reader knows of a sheet before it reads its declarations.
struct SheetDefinitions {
    explicit SheetDefinitions(std::string_view input);
    ~SheetDefinitions();
    // The resolver of one style, kept while the declarations of that style follow each other.
    VarResolver& resolverFor(std::string_view selector);

    CustomProperties properties;
    // The bytes the whole sheet may spend on substitution: in proportion to its size, so
    // that a sheet made to expand exponentially is read in time proportional to its size.
    size_t budget;

private:
    std::string resolverScope_;
    std::unique_ptr<VarResolver> resolver_;
};

}  // namespace cssfilter::reader
