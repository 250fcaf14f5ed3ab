#pragma once
// What the import makes of a sheet, for tools that explain it: the reader's reports, then
// for every selector the record it became and the properties its attribute groups read.
// Only a tool passes one to importStyles; the filter's exports pass none.
#include <cstdint>

#include "css/model/keywords.h"
#include "css/model/stylesheet_model.h"
#include "css/reader/reader_observer.h"

namespace cssfilter::importing {

// Why a selector became no record.
enum class NoRecord : int {
    Duplicate,    // a record of the same name exists; this rule's declarations reached it through the merge
    NameTooLong,  // the host's 16-bit name size cannot hold the name
};

// What the open record holds once its attribute groups have run.
enum class RecordContent : int {
    Nothing,          // its name has no declaration that the reader kept
    ElementKindOnly,  // its display kind ends the record after the element-kind item
    Attributes,       // every attribute group ran
};

class ImportObserver : public ReaderObserver {
public:
    // A record was begun for `selector`; `position` counts records from 1.
    virtual void recordBegun(const Selector& selector, uint32_t position) = 0;
    virtual void recordRefused(const Selector& selector, NoRecord why) = 0;
    // `elementKind` is 0 when the record has no element-kind item.
    virtual void recordFilled(RecordContent content, uint32_t elementKind, uint16_t styleKind) = 0;
    // An attribute group of the open record read the value of `id` (it may still find no use for it).
    virtual void propertyRead(PropertyId id) = 0;
    // After recordFilled the import fills the record again without each declared property in
    // turn, between these two calls; what it reports in between is of those trial runs.
    virtual void trialRunsBegin() {}
    virtual void trialRunsEnd() {}
    // After the trial runs: the record's bytes would differ without the declared `id`.
    virtual void propertyChangesRecord(PropertyId id) { (void)id; }
};

}  // namespace cssfilter::importing
