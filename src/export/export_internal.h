#pragma once
// The pieces of the export between the walk and the CSS text: reduction of a record against
// the style it is based on, its conversion into a rule, and the formatting all groups share.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "css/model/stylesheet_model.h"
#include "hostformat/style_records.h"

namespace cssfilter {

class CssExporter;

namespace exporting {

using FixedPart = std::array<uint8_t, hostformat::rec::kFixedSize>;

// A small text built on the stack, so that a value needs no heap string of its own
// before its Declaration is made. Holds every value the export formats.
class ValueText {
public:
    static constexpr size_t kCapacity = 128;

    ValueText() = default;
    ValueText(std::string_view text) { append(text); }

    ValueText& append(std::string_view text);
    ValueText& append(const ValueText& text) { return append(text.view()); }
    std::string_view view() const { return std::string_view(data_.data(), size_); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    std::array<char, kCapacity> data_{};
    size_t size_ = 0;
};

// The records of the style section, each bounded by its recordSize, and the reduced copies
// of the fixed parts of those the walk has taken up so far. Local to one export call.
class SectionRecords {
public:
    explicit SectionRecords(std::vector<ByteView> records);

    size_t count() const { return records_.size(); }
    const ByteView& record(size_t index) const { return records_[index]; }
    // The fixed part to compare against: the reduced copy when there is one, else the stored one.
    ByteView fixedPartOf(size_t index) const;
    void keepReduced(size_t index, const FixedPart& fixed);

private:
    std::vector<ByteView> records_;
    std::vector<FixedPart> reduced_;
    std::vector<bool> hasReduced_;
};

// A record as the conversion sees it: the reduced fixed part and the stored name.
struct ReducedRecord {
    ByteView fixed;  // 274 bytes
    ByteView name;   // nameSize bytes of UTF-16, the NUL included when the host wrote one
};

// The name's UTF-16 units up to its terminating NUL, never beyond its nameSize bytes.
size_t nameUnitCount(ByteView name);
char16_t nameUnit(ByteView name, size_t index);

// Removes from `fixed` every attribute equal to that of the style it is directly based on.
void reduceByBasedOn(FixedPart& fixed, const SectionRecords& section);

// Appends at most one rule to the exporter's Stylesheet; raises 11 for a refused name.
void convertStyleRecord(CssExporter& exporter, const ReducedRecord& record);
void appendDeclaration(DeclarationList& list, PropertyId id, std::string_view value);

// The selector text of a style name: 8-bit, spaces turned to underscores; raises 11.
std::string selectorTextOf(ByteView name);
// True for the name "body" in any case with nameSize exactly 10.
bool isBodyStyle(ByteView fixed, ByteView name);

ValueText formatNumber(double value);
ValueText formatPoints(int32_t twips);
ValueText formatInteger(long value);
long twipsToPixels(int32_t twips, int dotsPerInch);
ValueText formatColor(uint32_t color);

void appendParagraphAttributes(const ReducedRecord& record, DeclarationList& list);
void appendBorder(const ReducedRecord& record, int dotsPerInch, DeclarationList& list);
void appendListStyle(const ReducedRecord& record, DeclarationList& list);
void appendCharacterAttributes(const ReducedRecord& record, DeclarationList& list);

}  // namespace exporting
}  // namespace cssfilter
