#pragma once
// The pieces of the export between the walk and the CSS text: reduction of a record against
// the style it is based on, its conversion into rule text, the formatting all groups share
// and the writer that prints the rules.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "css/model/keywords.h"
#include "hostformat/style_records.h"
#include "platform/platform.h"

namespace cssfilter {

class CssExporter;

namespace exporting {

using FixedPart = std::array<uint8_t, hostformat::rec::kFixedSize>;

// A small text built on the stack, so that a value needs no heap string of its own
// before it goes into the rule text. Holds every value the export formats.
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

// The CSS text of converted rules exactly as the writer prints it: one text, and the length
// of each piece the writer passes on whole (a rule's head, each declaration, its end), so
// no declaration needs a string of its own. The attribute groups add their declarations
// to it in order.
class RuleText {
public:
    // Opens a rule: the selector text (appendSelectorText) and " {".
    void beginRule(std::string_view selectorText);
    // Closes the rule; a rule that received no declaration is taken back whole.
    void endRule();
    void clear();

    // Piece lengths; kRuleEnd marks the last piece of a rule.
    static constexpr uint32_t kRuleEnd = 0x80000000u;
    std::string_view text() const { return text_; }
    const std::vector<uint32_t>& pieces() const { return pieces_; }

private:
    friend void appendDeclaration(RuleText& rules, PropertyId id, std::string_view value);
    void endPiece(size_t start, uint32_t flags = 0);

    std::string text_;
    std::vector<uint32_t> pieces_;
    size_t ruleText_ = 0;
    size_t rulePieces_ = 0;
    size_t declarations_ = 0;
};

// The one formatting of a declaration: "\r\n\t" name ": " value ";", the value unquoted and a
// face name quoted again, in double quotes when it holds a single one. A property without a
// name still counts as a declaration of the rule but prints nothing.
void appendDeclaration(RuleText& rules, PropertyId id, std::string_view value);
// Appends at most one rule, the record's declarations under `selectorText`, made from the
// record's name beforehand.
void convertStyleRecord(CssExporter& exporter, const ReducedRecord& record, std::string_view selectorText,
                        RuleText& rules);
// Prints the converted rules through the exporter's text buffer, each piece whole, flushing
// after a rule that leaves more than kFlushThreshold bytes in it.
void writeStylesheet(CssExporter& exporter, const RuleText& rules);

// Appends the selector text of a style name to `out`: 8-bit, spaces turned to underscores;
// raises 11. `wide` is the conversion's buffer, reused from name to name.
void appendSelectorText(ByteView name, std::basic_string<WCHAR>& wide, std::string& out);
// True for the name "body" in any case with nameSize exactly 10.
bool isBodyStyle(ByteView fixed, ByteView name);

ValueText formatNumber(double value);
ValueText formatPoints(int32_t twips);
ValueText formatInteger(long value);
long twipsToPixels(int32_t twips, int dotsPerInch);
ValueText formatColor(uint32_t color);

void appendParagraphAttributes(const ReducedRecord& record, RuleText& rules);
void appendBorder(const ReducedRecord& record, int dotsPerInch, RuleText& rules);
void appendListStyle(const ReducedRecord& record, RuleText& rules);
void appendCharacterAttributes(const ReducedRecord& record, RuleText& rules);

}  // namespace exporting
}  // namespace cssfilter
