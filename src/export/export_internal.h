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
#include "platform/platform.h"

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
    std::array<char, kCapacity> data_;  // only the first size_ bytes are ever read
    size_t size_ = 0;
};

// The records of the style section, each bounded by its recordSize, and the reduced copies
// of the fixed parts of those the walk has taken up so far; only a style some record is
// based on is ever compared against, so only such a style's copy is kept. Local to one
// export call.
class SectionRecords {
public:
    explicit SectionRecords(std::vector<ByteView> records);

    size_t count() const { return records_.size(); }
    const ByteView& record(size_t index) const { return records_[index]; }
    // The fixed part to compare against: the reduced copy when there is one, else the stored one.
    ByteView fixedPartOf(size_t index) const;
    void keepReduced(size_t index, const FixedPart& fixed);

private:
    static constexpr uint32_t kNotBase = 0xFFFFFFFFu;  // no record is based on it
    static constexpr uint32_t kNotKept = 0xFFFFFFFEu;  // a base whose copy is not kept yet

    std::vector<ByteView> records_;
    std::vector<uint32_t> copyOf_;  // per record: kNotBase, kNotKept or the index in reduced_
    std::vector<FixedPart> reduced_;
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

// Where the attribute groups put the declarations they make, in order.
class DeclarationSink {
public:
    virtual void add(PropertyId id, std::string_view value) = 0;

protected:
    ~DeclarationSink() = default;
};

// The CSS text of converted rules exactly as the writer prints it: one text, and the length
// of each piece the writer passes on whole (a rule's head, each declaration, its end), so
// no declaration needs a string of its own.
class RuleText final : public DeclarationSink {
public:
    // Opens a rule: the selector text of the style name and " {"; raises 11 for a refused name.
    void beginRule(ByteView name);
    // The same with the selector text already made (selectorTextOf).
    void beginRule(std::string_view selectorText);
    // A declaration line, its value unquoted as a Declaration would hold it and a face
    // name quoted again as the writer quotes it.
    void add(PropertyId id, std::string_view value) override;
    // Closes the rule; a rule that received no declaration is taken back whole.
    void endRule();
    void clear();

    // Piece lengths; kRuleEnd marks the last piece of a rule.
    static constexpr uint32_t kRuleEnd = 0x80000000u;
    std::string_view text() const { return text_; }
    const std::vector<uint32_t>& pieces() const { return pieces_; }

private:
    void endPiece(size_t start, uint32_t flags = 0);

    std::string text_;
    std::vector<uint32_t> pieces_;
    std::basic_string<WCHAR> wide_;  // the name conversion's buffer
    size_t ruleText_ = 0;
    size_t rulePieces_ = 0;
    size_t declarations_ = 0;
};

// Appends at most one rule to the exporter's Stylesheet; raises 11 for a refused name.
void convertStyleRecord(CssExporter& exporter, const ReducedRecord& record);
// The same rule as text, for the writer to print; raises 11 before it writes anything.
void convertStyleRecord(CssExporter& exporter, const ReducedRecord& record, RuleText& rules);
// The same with the selector text already made from the record's name.
void convertStyleRecord(CssExporter& exporter, const ReducedRecord& record, std::string_view selectorText,
                        RuleText& rules);
void appendDeclaration(DeclarationList& list, PropertyId id, std::string_view value);
void appendDeclaration(DeclarationSink& sink, PropertyId id, std::string_view value);
// Prints the converted rules through the exporter's text buffer, as writeStylesheet prints
// the Stylesheet's.
void writeRules(CssExporter& exporter, const RuleText& rules);

// The selector text of a style name: 8-bit, spaces turned to underscores; raises 11.
std::string selectorTextOf(ByteView name);
// The same appended to `out`; `wide` is the conversion's buffer, reused from name to name.
void appendSelectorText(ByteView name, std::basic_string<WCHAR>& wide, std::string& out);
// True for the name "body" in any case with nameSize exactly 10.
bool isBodyStyle(ByteView fixed, ByteView name);

ValueText formatNumber(double value);
ValueText formatPoints(int32_t twips);
ValueText formatInteger(long value);
long twipsToPixels(int32_t twips, int dotsPerInch);
ValueText formatColor(uint32_t color);

void appendParagraphAttributes(const ReducedRecord& record, DeclarationSink& list);
void appendBorder(const ReducedRecord& record, int dotsPerInch, DeclarationSink& list);
void appendListStyle(const ReducedRecord& record, DeclarationSink& list);
void appendCharacterAttributes(const ReducedRecord& record, DeclarationSink& list);
void appendParagraphAttributes(const ReducedRecord& record, DeclarationList& list);
void appendBorder(const ReducedRecord& record, int dotsPerInch, DeclarationList& list);
void appendListStyle(const ReducedRecord& record, DeclarationList& list);
void appendCharacterAttributes(const ReducedRecord& record, DeclarationList& list);

}  // namespace exporting
}  // namespace cssfilter
