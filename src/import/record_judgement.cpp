#include "import/record_judgement.h"

#include <cstring>
#include <vector>

#include "import/import_internal.h"
#include "import/import_observer.h"

namespace cssfilter::importing {
namespace {

// The open record once more from its start, with what the sheet shows of its name now.
void refill(ImportState& state) {
    state.channel.dropOpenRecord();
    beginRecord(state);
    fillRecord(state);
}

std::vector<uint8_t> openRecordBytes(const CssImporter& importer) {
    const ByteSpan record = importer.openRecord();
    return std::vector<uint8_t>(record.data(), record.data() + record.size());
}

bool sameBytes(const CssImporter& importer, const std::vector<uint8_t>& made) {
    const ByteSpan record = importer.openRecord();
    return record.size() == made.size() && std::memcmp(record.data(), made.data(), made.size()) == 0;
}

}  // namespace

void reportChangingProperties(ImportState& state) {
    CssImporter& importer = state.channel;
    ImportObserver* const observer = state.observer;
    if (observer == nullptr) return;
    const std::vector<uint8_t> made = openRecordBytes(importer);
    std::vector<PropertyId> declared;
    std::vector<const Declaration*> winners;
    for (PropertyId id = 0; id < kPropertyCount; ++id) {
        if (!state.merged.hasValue(id)) continue;
        declared.push_back(id);
        winners.push_back(state.merged.declarationOf(id));
    }

    observer->trialRunsBegin();
    std::vector<PropertyId> changing;
    std::vector<PropertyId> idle;
    // Without the declaration that wins, the one before it (if any) gives the value.
    for (size_t i = 0; i < declared.size(); ++i) {
        importer.stylesheet.showAllProperties();
        importer.stylesheet.hideDeclaration(winners[i]);
        refill(state);
        (sameBytes(importer, made) ? idle : changing).push_back(declared[i]);
    }
    // A property that another stands in for (widows for orphans, a border for the display
    // table-cell it implies) changes nothing by its absence; it still gives the record what
    // it gives alone: with only the display kept beside it, against the display alone (and
    // the display itself against no value at all).
    const auto onlyShown = [&](PropertyId first, PropertyId second) {
        importer.stylesheet.showAllProperties();
        for (const PropertyId other : declared)
            if (other != first && other != second) importer.stylesheet.hideProperty(other);
        refill(state);
        return openRecordBytes(importer);
    };
    if (!idle.empty()) {
        const std::vector<uint8_t> displayOnly = onlyShown(prop::kDisplay, prop::kDisplay);
        const std::vector<uint8_t> bare = onlyShown(kUnknownProperty, kUnknownProperty);
        for (const PropertyId id : idle) {
            const std::vector<uint8_t> alone = onlyShown(id, prop::kDisplay);
            if (alone != (id == prop::kDisplay ? bare : displayOnly)) changing.push_back(id);
        }
    }
    importer.stylesheet.showAllProperties();
    refill(state);
    observer->trialRunsEnd();
    for (const PropertyId id : changing) observer->propertyChangesRecord(id);
}

}  // namespace cssfilter::importing
