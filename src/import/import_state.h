#pragma once
// The import's working state for one call, beside the channel its records go through.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "channel/channels.h"
#include "css/model/stylesheet_model.h"
#include "hostformat/style_records.h"
#include "import/parsed_values.h"

namespace cssfilter::importing {

class ImportObserver;  // optional reporting for tools; the exports never set one

// A set of the known properties, a bit each.
class PropertySet {
public:
    constexpr PropertySet() = default;
    constexpr PropertySet(std::initializer_list<PropertyId> ids) {
        for (const PropertyId id : ids) add(id);
    }
    constexpr void add(PropertyId id) {
        if (id >= 0 && id < kPropertyCount) words_[word(id)] |= bit(id);
    }
    constexpr bool has(PropertyId id) const { return id >= 0 && id < kPropertyCount && (words_[word(id)] & bit(id)) != 0; }
    constexpr bool meets(const PropertySet& other) const {
        uint64_t common = 0;
        for (size_t i = 0; i < words_.size(); ++i) common |= words_[i] & other.words_[i];
        return common != 0;
    }
    void clear() { words_.fill(0); }
    void addAll() { words_.fill(~uint64_t{0}); }

private:
    static constexpr size_t word(PropertyId id) { return static_cast<size_t>(id) / 64; }
    static constexpr uint64_t bit(PropertyId id) { return uint64_t{1} << (static_cast<size_t>(id) % 64); }
    std::array<uint64_t, (kPropertyCount + 63) / 64> words_{};
};

struct ImportState {
    ImportState(CssImporter& importer, ImportObserver* reporter) : channel(importer), observer(reporter) {}

    CssImporter& channel;
    ImportObserver* observer;

    // Current selector text (a view of the sheet's own), its UTF-16 form with the NUL, and
    // that form's size in bytes. The form of an ASCII name is made only when asked for
    // (nameUnits): nameInUnits tells whether selectorTextW holds the current name.
    std::string_view selectorText;
    std::u16string selectorTextW;
    bool nameInUnits = false;
    uint16_t nameSize = 0;
    bool nameWidened = false;  // every unit of the name is its byte's value
    std::string nameBytes;  // the text NUL-terminated for the system's conversion
    WideString wideName;  // the conversion's buffer, reused from name to name
    // Where the current text is among the sheet's names, when the caller knows it; kNoName
    // has mapStyle look it up.
    size_t namePlace = Stylesheet::kNoName;

    // The merged values of the open record's name, and every declaration of the rules
    // naming it, in document order: fetched by recordDeclarations on the first need, as
    // most records never walk them.
    MergedView merged;
    mutable std::vector<const Declaration*> declarations;
    mutable bool declarationsFetched = false;
    // The known properties those declarations name: one outside it has no merged value, so
    // its lookup and a group that reads none inside it are skipped. Every property with an
    // observer, which hears of each lookup, or when skipUndeclared is off (to compare the two).
    PropertySet declared;
    bool skipUndeclared = true;
    // Whether the records are written straight into an output block allocated at the planned
    // size, rather than through the record buffer (off only to compare the two).
    bool recordsIntoBlock = true;
    // The colours and lengths parsed so far; the plain lookups (skipUndeclared off) parse
    // each text anew.
    mutable ParsedValues parsed;
    bool tablePart = false;
    // The open record's character flags and paragraph presence bits, gathered while mapStyle
    // fills it and written into its fixed part once, at its end.
    uint32_t charFlags = 0;
    uint32_t paraPresence = 0;
};

}  // namespace cssfilter::importing
