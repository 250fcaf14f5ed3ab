#include "export/export_driver.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/export_internal.h"
#include "channel/channels.h"
#include "channel/errors.h"
#include "hostformat/block_readers.h"

namespace cssfilter {

namespace exporting {

SectionRecords::SectionRecords(std::vector<ByteView> records)
    : records_(std::move(records)), copyOf_(records_.size(), kNotBase) {
    // The same test as the reduction's: a based-on number above 1 names the record before it.
    size_t bases = 0;
    for (const ByteView& record : records_) {
        if (record.size() < hostformat::rec::kFixedSize) continue;
        const int16_t basedOn = record.i16(hostformat::rec::kBasedOn);
        if (basedOn <= 1) continue;
        const size_t index = static_cast<size_t>(basedOn) - 1;
        if (index < copyOf_.size() && copyOf_[index] == kNotBase) {
            copyOf_[index] = kNotKept;
            ++bases;
        }
    }
    reduced_.reserve(bases);
}

ByteView SectionRecords::fixedPartOf(size_t index) const {
    const uint32_t copy = copyOf_[index];
    if (copy != kNotBase && copy != kNotKept) return ByteView(reduced_[copy].data(), reduced_[copy].size());
    return records_[index].sub(0, hostformat::rec::kFixedSize);
}

void SectionRecords::keepReduced(size_t index, const FixedPart& fixed) {
    uint32_t& copy = copyOf_[index];
    if (copy == kNotBase) return;
    if (copy == kNotKept) {
        copy = static_cast<uint32_t>(reduced_.size());
        reduced_.push_back(fixed);
    } else {
        reduced_[copy] = fixed;
    }
}

}  // namespace exporting

namespace {

namespace rec = hostformat::rec;
using exporting::FixedPart;
using exporting::ReducedRecord;
using exporting::SectionRecords;

// "[NORMAL]" in any letter case, read up to the name's NUL.
bool isNormalName(ByteView name) {
    static constexpr std::string_view kNormal = "[NORMAL]";
    if (exporting::nameUnitCount(name) != kNormal.size()) return false;
    for (size_t i = 0; i < kNormal.size(); ++i) {
        char16_t unit = exporting::nameUnit(name, i);
        if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - (u'a' - u'A'));
        if (unit != static_cast<char16_t>(kNormal[i])) return false;
    }
    return true;
}

hostformat::StyleSectionView readSection(const CssExporter& exporter) {
    try {
        return hostformat::readStyleBlock(ByteView(exporter.block(), exporter.blockBytes()));
    } catch (const hostformat::BlockFormatError&) {
        fail(kErrUnusableInput);
    } catch (const OutOfBlock&) {
        fail(kErrUnusableInput);
    }
}

// The records the walk takes up, in stored order: named paragraph and character styles,
// except the first one named "[NORMAL]", each with its selector text. Every name is turned
// into its selector text here, so that a refused name (11) stops the export before any
// text is written.
struct TakenRecords {
    std::vector<size_t> indices;
    std::string selectors;       // the selector texts one after the other
    std::vector<size_t> ends;    // where each one ends
};

void takeRecords(const SectionRecords& section, TakenRecords& taken) {
    taken.indices.reserve(section.count());
    std::basic_string<WCHAR> wide;
    bool normalSeen = false;
    for (size_t i = 0; i < section.count(); ++i) {
        const ByteView record = section.record(i);
        const uint16_t nameSize = record.u16(rec::kNameSize);
        const uint16_t kind = record.u16(rec::kStyleKind);
        if (nameSize <= 2) continue;
        if (kind != rec::kStyleParagraph && kind != rec::kStyleCharacter) continue;
        const ByteView name = record.sub(rec::kName, nameSize);
        if (exporting::nameUnitCount(name) == 0) continue;  // a NUL first: no name, and no selector to write
        if (!normalSeen && nameSize >= 9 && isNormalName(name)) {
            normalSeen = true;
            continue;
        }
        exporting::appendSelectorText(name, wide, taken.selectors);
        taken.ends.push_back(taken.selectors.size());
        taken.indices.push_back(i);
    }
}

// Each taken record is reduced against its based-on style, converted and written in turn;
// the rule's text waits in `rules` only until it is known to hold a declaration.
void convertSection(CssExporter& exporter, SectionRecords& section, const TakenRecords& taken) {
    exporting::RuleText rules;
    const std::string_view selectors = taken.selectors;
    size_t at = 0;
    for (size_t k = 0; k < taken.indices.size(); ++k) {
        const size_t i = taken.indices[k];
        const std::string_view selector = selectors.substr(at, taken.ends[k] - at);
        at = taken.ends[k];
        const ByteView record = section.record(i);
        const ByteView name = record.sub(rec::kName, record.u16(rec::kNameSize));
        FixedPart fixed;
        record.copyTo(0, fixed.data(), fixed.size());
        exporting::reduceByBasedOn(fixed, section);
        section.keepReduced(i, fixed);
        exporting::convertStyleRecord(exporter, ReducedRecord{ByteView(fixed.data(), fixed.size()), name}, selector,
                                      rules);
        exporting::writeStylesheet(exporter, rules);
        rules.clear();
    }
}

}  // namespace

void exportStyles(CssExporter& exporter) {
    hostformat::StyleSectionView view = readSection(exporter);
    if (view.holdsStyles) {
        SectionRecords section(std::move(view.records));
        try {
            // Only a name can refuse the export, and every name passes before the first rule
            // is made: from then on the text may go out as each rule is made.
            TakenRecords taken;
            takeRecords(section, taken);
            convertSection(exporter, section, taken);
        } catch (const OutOfBlock&) {
            fail(kErrUnusableInput);  // the reader bounds every record, so this is only a safety net
        }
    }
}

}  // namespace cssfilter
