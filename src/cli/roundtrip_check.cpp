/*
 * Finds the declarations whose effect is gone after a sheet's records are exported and imported
 * again. checkRoundtrip imports the exported CSS, pairs records by name and reduces each pair to
 * the fields and items that did not come back. A FootprintCache then imports single declarations
 * to learn what each one sets, and a carried declaration is lost when its footprint meets the
 * losses of its record. Field positions in the structures here are indexes into checkedFields(),
 * so they compare only with each other. renderRoundtripCheck turns the result into warning lines
 * and a count.
 */
#include "cli/roundtrip_check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "cli/css_terms.h"
#include "cli/encoding.h"
#include "cli/host_defaults.h"
#include "cli/host_memory.h"
#include "cli/style_wrap.h"
#include "hostformat/block_readers.h"
#include "hostformat/style_records.h"

namespace cssfilter::cli {

namespace {

namespace hf = cssfilter::hostformat;
namespace rec = cssfilter::hostformat::rec;

// As a mask, this has fieldValue compare the field's bytes as they stand; another mask makes it
// read a 16-bit word.
constexpr uint32_t kWhole = 0xFFFFFFFF;

// The fields compared: those the host has a value of its own for, the face name, and the two
// list parameters it has none for.
const std::vector<HostField>& checkedFields() {
    // Built once, on the first call. The order made here is the index that RecordFields, Footprint
    // and Losses share, so it must not change while the program runs.
    static const std::vector<HostField> fields = [] {
        std::vector<HostField> all(hostDefaultFields().begin(), hostDefaultFields().end());
        all.push_back({rec::kFontName, rec::kFontNameSize, PresenceWord::Character, rec::kCharFontName, 0, kWhole});
        all.push_back({rec::kListParam2, 1, PresenceWord::Paragraph, rec::kParaListParam2, 0, kWhole});
        all.push_back({rec::kListParam4, 2, PresenceWord::Paragraph, rec::kParaListParam4, 0, kWhole});
        return all;
    }();
    return fields;
}

// The structures below size their vectors with this, so it has to be defined ahead of any object
// of theirs.
const size_t kFieldCount = checkedFields().size();

// What a record sets: the fields whose presence bit is on, with their values, and its items.
struct RecordFields {
    uint16_t styleKind = 0;
    // An empty optional means the presence bit is off, which is different from a field that is set
    // to zero.
    std::vector<std::optional<std::vector<uint8_t>>> fields = std::vector<std::optional<std::vector<uint8_t>>>(kFieldCount);
    std::vector<std::vector<uint8_t>> items;  // whole, as stored
};

// A masked field shares its word with other bits, so only its own are kept and a change in its
// neighbours is no difference. With mask 0x00F0 a word of 0x1234 gives 0x0030, stored low byte
// first as 30 00. The result is then two bytes, whatever the field's width.
std::vector<uint8_t> fieldValue(ByteView fixed, const HostField& field) {
    std::vector<uint8_t> bytes(fixed.data() + field.offset, fixed.data() + field.offset + field.width);
    if (field.mask != kWhole) {
        const uint16_t masked = static_cast<uint16_t>(fixed.u16(field.offset) & field.mask);
        bytes = {static_cast<uint8_t>(masked & 0xFF), static_cast<uint8_t>(masked >> 8)};
    }
    return bytes;
}

// A record shorter than the fixed part gives empty content: style kind 0, no fields, no items.
RecordFields contentOf(ByteView record) {
    RecordFields content;
    if (record.size() < rec::kFixedSize) return content;
    // Both sides of a comparison pass through the same defaults, so they are compared in one form.
    // `fixed` only views these bytes; what goes into `content` is copied out of them.
    const std::vector<uint8_t> held = withHostDefaults(record);
    const ByteView fixed(held.data(), held.size());
    content.styleKind = fixed.u16(rec::kStyleKind);
    const uint32_t charFlags = fixed.u32(rec::kCharFlags);
    const uint32_t paraPresence = fixed.u32(rec::kParaPresence);
    for (size_t i = 0; i < kFieldCount; ++i) {
        const HostField& field = checkedFields()[i];
        const uint32_t word = field.word == PresenceWord::Character ? charFlags : paraPresence;
        if ((word & field.bit) != 0) content.fields[i] = fieldValue(fixed, field);
    }
    // Items follow the name directly, and an item's size counts its own head.
    size_t at = rec::kName + fixed.u16(rec::kNameSize);
    while (at + hf::item::kHeadSize <= fixed.size()) {
        const uint32_t size = fixed.u32(at + hf::item::kItemSize);
        // A size below the head could keep the walk in place for ever, and one past the end would
        // read outside the record. With 40 bytes left, a size of 48 ends the walk, and the items
        // found so far are kept.
        if (size < hf::item::kHeadSize || size > fixed.size() - at) break;
        content.items.emplace_back(fixed.data() + at, fixed.data() + at + size);
        at += size;
    }
    return content;
}

// The key is the name's raw bytes, so names match only when they are identical. A name size larger
// than the record is cut to the bytes that are there.
std::string nameKey(ByteView record) {
    const size_t size = std::min<size_t>(record.u16(rec::kNameSize), record.size() - rec::kName);
    return std::string(reinterpret_cast<const char*>(record.data() + rec::kName), size);
}

// The StyleList of `text` (as the host passes it), or nothing when the import fails.
std::optional<std::vector<uint8_t>> importList(const FilterEntryPoints& filter, const std::vector<uint8_t>& text) {
    GlobalBlock styles;
    if (filter.import(0, 0, reinterpret_cast<const char*>(text.data()), styles.receive(), 0, 0) != 0) return std::nullopt;
    const BlockLock lock(styles.get());
    if (!lock.data() || lock.size() < hf::list::kHeaderSize) return std::nullopt;
    // A memory block can be larger than the list inside it, so the header's size bounds the copy,
    // and the block's own size bounds the header. The copy lets the result outlive the lock and
    // the block.
    const size_t size = std::min<size_t>(lock.size(), ByteView(lock.data(), lock.size()).u32(hf::list::kBlockSize));
    return std::vector<uint8_t>(lock.data(), lock.data() + size);
}

// The records are views into `list`, which the caller must keep alive while using them. A list
// that cannot be read counts as one without records.
std::vector<ByteView> recordsOf(const std::vector<uint8_t>& list) {
    try {
        return hf::readStyleList(ByteView(list.data(), list.size())).records;
    } catch (...) {
        return {};
    }
}

// What a declaration sets when it stands alone: the fields and item types beyond what an
// element-kind-only rule sets.
struct Footprint {
    std::vector<bool> fields = std::vector<bool>(kFieldCount);
    // Types and not contents, because the same declaration can give an item with other bytes when
    // it stands beside others in a rule.
    std::set<uint32_t> itemTypes;
    bool styleKind = false;  // it makes a character style
};

// Results are kept under the text "property: value". prepare() fills the cache in bulk and of()
// imports what is still absent. The filter is held by reference and must outlive the cache.
class FootprintCache {
public:
    explicit FootprintCache(const FilterEntryPoints& filter) : filter_(filter) {
        // When this import fails the baseline stays empty, and whatever a lone declaration sets
        // then counts as its own.
        if (const auto base = importAlone("display: block")) baseline_ = *base;
    }

    // Imports the declarations many at a time, each in a rule of its own, since every call of
    // the filter has a cost of its own that thousands of small imports add up.
    void prepare(const std::vector<std::string>& declarations) {
        constexpr size_t kBatch = 4000;
        for (size_t start = 0; start < declarations.size(); start += kBatch) {
            const size_t end = std::min(declarations.size(), start + kBatch);
            std::string sheet;
            // The rule's name leads back to its declaration, as numbers restart in each batch:
            // declaration 4003 is "x3" of the second batch.
            for (size_t i = start; i < end; ++i) sheet += "x" + std::to_string(i - start) + " { " + declarations[i] + " }\n";
            const std::optional<std::vector<uint8_t>> list =
                importList(filter_, hostText(std::vector<uint8_t>(sheet.begin(), sheet.end())));
            std::map<std::string, RecordFields> byName;
            if (list) {
                for (const ByteView& record : recordsOf(*list)) {
                    byName.emplace(utf8FromUtf16(record, rec::kName, record.u16(rec::kNameSize)), contentOf(record));
                }
            }
            for (size_t i = start; i < end; ++i) {
                const auto found = byName.find("x" + std::to_string(i - start));
                // A declaration without a record gets an empty footprint, which touches no loss.
                // It is cached too, so of() does not import it again.
                cache_.emplace(declarations[i], footprintOf(found == byName.end() ? std::nullopt
                                                                                   : std::optional(found->second)));
            }
        }
    }

    // The key must be spelled as checkRoundtrip spells it for prepare(), or each lookup costs an
    // import of its own. The reference stays valid when more entries are added, as std::map does
    // not move its elements.
    const Footprint& of(const std::string& property, const std::string& value) {
        const std::string declaration = property + ": " + value;
        auto found = cache_.find(declaration);
        if (found != cache_.end()) return found->second;
        return cache_.emplace(declaration, footprintOf(importAlone(declaration))).first->second;
    }

private:
    Footprint footprintOf(const std::optional<RecordFields>& alone) const {
        Footprint footprint;
        if (!alone) return footprint;
        for (size_t i = 0; i < kFieldCount; ++i) {
            // A field that has the baseline's value is left out, since the declaration cannot be
            // told apart from the bare rule there.
            footprint.fields[i] = alone->fields[i].has_value() && alone->fields[i] != baseline_.fields[i];
        }
        for (const std::vector<uint8_t>& item : alone->items) {
            if (std::find(baseline_.items.begin(), baseline_.items.end(), item) != baseline_.items.end()) continue;
            footprint.itemTypes.insert(ByteView(item.data(), item.size()).u32(hf::item::kItemType));
        }
        footprint.styleKind = alone->styleKind != baseline_.styleKind;
        return footprint;
    }

    // Gives the first record of a one-rule sheet, or nothing when the import fails or the list has
    // no records.
    std::optional<RecordFields> importAlone(const std::string& declaration) {
        const std::string sheet = "x { " + declaration + " }";
        const std::optional<std::vector<uint8_t>> list =
            importList(filter_, hostText(std::vector<uint8_t>(sheet.begin(), sheet.end())));
        if (!list) return std::nullopt;
        const std::vector<ByteView> records = recordsOf(*list);
        if (records.empty()) return std::nullopt;
        return contentOf(records.front());
    }

    const FilterEntryPoints& filter_;
    RecordFields baseline_;
    std::map<std::string, Footprint> cache_;
};

// What of `before` is not in `after`.
struct Losses {
    std::vector<bool> fields = std::vector<bool>(kFieldCount);
    std::set<uint32_t> itemTypes;
    bool styleKind = false;
    bool any() const {
        return styleKind || !itemTypes.empty() || std::find(fields.begin(), fields.end(), true) != fields.end();
    }
};

// The comparison goes one way: a field set before and now different or unset is lost, while a
// field that only `after` sets is not. Without an `after` everything that was set is lost, and the
// style kind as well.
Losses lossesBetween(const RecordFields& before, const std::optional<RecordFields>& after) {
    Losses losses;
    for (size_t i = 0; i < kFieldCount; ++i) {
        losses.fields[i] = before.fields[i].has_value() && (!after || after->fields[i] != before.fields[i]);
    }
    for (const std::vector<uint8_t>& item : before.items) {
        // Items match only as whole byte strings, in any position, so an item with one changed
        // byte loses its type.
        if (after && std::find(after->items.begin(), after->items.end(), item) != after->items.end()) continue;
        losses.itemTypes.insert(ByteView(item.data(), item.size()).u32(hf::item::kItemType));
    }
    losses.styleKind = !after || after->styleKind != before.styleKind;
    return losses;
}

// One shared field, item type or style kind is enough. Two declarations that set the same lost
// field are therefore both reported.
bool touches(const Footprint& footprint, const Losses& losses) {
    if (footprint.styleKind && losses.styleKind) return true;
    for (size_t i = 0; i < kFieldCount; ++i) {
        if (footprint.fields[i] && losses.fields[i]) return true;
    }
    return std::any_of(footprint.itemTypes.begin(), footprint.itemTypes.end(),
                       [&](uint32_t type) { return losses.itemTypes.count(type) != 0; });
}

}  // namespace

RoundtripCheck checkRoundtrip(const FilterEntryPoints& filter, const Explanation& explanation,
                              const std::vector<ByteView>& records, const std::vector<uint8_t>& exported) {
    std::map<std::string, RecordFields> back;
    const std::optional<std::vector<uint8_t>> again = importList(filter, hostText(exported));
    if (again) {
        // contentOf copies what it needs, so `back` does not depend on the list's bytes. When a
        // name occurs twice, emplace keeps the first record.
        for (const ByteView& record : recordsOf(*again)) back.emplace(nameKey(record), contentOf(record));
    }
    // Runs parallel to `records`. Selectors count records from 1, with 0 for none, hence the `- 1`
    // at each lookup.
    std::vector<Losses> losses;
    losses.reserve(records.size());
    for (const ByteView& record : records) {
        const auto found = back.find(nameKey(record));
        losses.push_back(lossesBetween(contentOf(record),
                                       found == back.end() ? std::nullopt : std::optional<RecordFields>(found->second)));
    }

    FootprintCache footprints(filter);
    // Pass over the sheet twice with the same walk: first to learn which declarations need a
    // footprint, then to judge them.
    std::vector<std::string> needed;
    std::set<std::string> seen;
    for (const ExplainRule& rule : explanation.rules) {
        for (const ExplainSelector& selector : rule.selectors) {
            // A record that lost nothing needs no footprints, which saves their imports.
            if (selector.record == 0 || selector.record > records.size() || !losses[selector.record - 1].any()) continue;
            for (const ExplainDeclaration& declaration : rule.declarations) {
                for (const ExplainPiece& piece : declaration.pieces) {
                    if (piece.fate != PieceFate::Carried) continue;
                    std::string key = propertyName(piece.id, declaration.name) + ": " + piece.value;
                    // Each text is imported once, however many rules repeat it.
                    if (seen.insert(key).second) needed.push_back(std::move(key));
                }
            }
        }
    }
    footprints.prepare(needed);

    RoundtripCheck check;
    for (const ExplainRule& rule : explanation.rules) {
        for (const ExplainSelector& selector : rule.selectors) {
            // A selector that repeats an earlier style still points to a record, so its
            // declarations are judged against that record too.
            const bool hasRecord =
                selector.outcome == SelectorOutcome::Record || selector.outcome == SelectorOutcome::Duplicate;
            if (!hasRecord || selector.record == 0 || selector.record > records.size()) continue;
            const Losses& lost = losses[selector.record - 1];
            const ByteView record = records[selector.record - 1];
            for (const ExplainDeclaration& declaration : rule.declarations) {
                // A shorthand is one declaration: lost when any single property it became is.
                bool carried = false;
                bool survived = true;
                for (const ExplainPiece& piece : declaration.pieces) {
                    if (piece.fate != PieceFate::Carried) continue;
                    carried = true;
                    // The order of the tests saves work: after one lost piece the rest are not
                    // looked up, and a record without losses never reaches of(), for which nothing
                    // was prepared.
                    if (survived && lost.any() &&
                        touches(footprints.of(propertyName(piece.id, declaration.name), piece.value), lost)) {
                        survived = false;
                    }
                }
                // A declaration with no carried piece had nothing to lose and is not counted.
                if (!carried) continue;
                // Counts once for each selector: a rule for two styles with three carried
                // declarations adds 6.
                ++check.checked;
                if (survived) continue;
                check.lost.push_back({utf8FromUtf16(record, rec::kName, record.u16(rec::kNameSize)),
                                      declaration.offset, declaration.name, declaration.value});
            }
        }
    }
    return check;
}

std::string renderRoundtripCheck(const RoundtripCheck& check, const Explanation& explanation, const std::string& file) {
    // Offsets in the check refer to this text, so `check` must come from the same explanation.
    const LineIndex lines(explanation.text);
    std::string text;
    for (const LostDeclaration& lost : check.lost) {
        const TextPosition at = lines.at(lost.offset);
        text += file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
                ": warning: did not survive the round trip: style \"" + lost.style + "\": " + lost.property + ": " +
                lost.value + "\n";
    }
    // The difference cannot wrap, as each lost declaration was counted in `checked` first: 12
    // checked and 2 lost give "10 of 12".
    text += std::to_string(check.checked - check.lost.size()) + " of " + std::to_string(check.checked) +
            " declarations carried into a record survived the round trip\n";
    return text;
}

}  // namespace cssfilter::cli
