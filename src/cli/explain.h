#pragma once
// cssfilter explain: what the import makes of every part of a sheet, gathered through the
// reader's and the import's observer, and shown as lines for people or as JSON.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "css/model/keywords.h"
#include "import/import_observer.h"

namespace cssfilter::cli {

using importing::RecordContent;

// What became of one single property that the reader kept.
enum class PieceFate {
    Carried,     // it changes the bytes of its style's record
    Overridden,  // a later declaration of the same property for the same style wins
    NotCarried,  // the record is the same without it: no group reads it, or none has a field for the value
    NoRecord,    // none of the rule's selectors has a record
};

struct ExplainPiece {
    PropertyId id = kUnknownProperty;
    std::string value;
    size_t sequence = 0;  // document order of every kept piece of the sheet
    PieceFate fate = PieceFate::NoRecord;
    std::string reason;  // for NotCarried and Overridden
    const char* reasonKind = "";  // for NotCarried: the loss kind of `reason` ("not-carried", "no-calc", ...)
};

struct ExplainDrop {
    ReaderDrop reason = ReaderDrop::UnknownProperty;
    PropertyId id = kUnknownProperty;
    std::string text;
};

// One var() of a declaration's value and what it became.
struct ExplainVar {
    std::string name;    // empty when the value's var() could not even be cut out
    std::string result;  // the text it gave
    std::string scope;   // the selector text whose definition gave it; empty for its fallback
    VarFailure failure = VarFailure::None;
};

struct ExplainDeclaration {
    size_t offset = 0;
    std::string name;   // as the reader cut it
    std::string value;  // likewise
    bool defined = false;  // a custom property's definition: no declaration of the sheet
    std::vector<ExplainPiece> pieces;
    std::vector<ExplainDrop> drops;
    std::vector<ExplainVar> vars;
};

// A set of the known properties, sixteen bytes where a std::set would take a node for each.
class PropertySet {
public:
    void insert(PropertyId id) {
        if (id >= 0 && id < kPropertyCount) bits_.set(static_cast<size_t>(id));
    }
    size_t count(PropertyId id) const { return id >= 0 && id < kPropertyCount && bits_.test(static_cast<size_t>(id)); }

private:
    std::bitset<kPropertyCount> bits_;
};

enum class SelectorOutcome {
    Unvisited,    // the import never reached it (the rule made none, or the import stopped)
    Record,       // it began a record
    Duplicate,    // an earlier selector of the same name has the record
    NameTooLong,  // the host cannot hold the name
};

struct ExplainSelector {
    std::string text;
    SelectorOutcome outcome = SelectorOutcome::Unvisited;
    uint32_t record = 0;  // the record it began, or for a duplicate the one it merges into
    RecordContent content = RecordContent::Nothing;
    uint32_t elementKind = 0;
    uint16_t styleKind = 0;
    PropertySet read;  // of its own record
    PropertySet changes;  // the properties without which its record's bytes would differ
};

struct ExplainRule {
    size_t offset = 0;
    bool finished = false;  // the block after the selectors was read
    bool added = false;     // the block made a rule of the sheet
    std::vector<ExplainSelector> selectors;
    std::vector<ExplainDeclaration> declarations;
};

enum class SkipKind { AtRule, HtmlCommentMarker, StrayText, BlockWithoutSelector };

struct ExplainSkip {
    SkipKind kind = SkipKind::StrayText;
    size_t offset = 0;
    std::string text;
};

struct Explanation {
    std::string text;  // the 8-bit text the reader read; offsets count its bytes
    uint16_t result = 0;  // of the import: 0, or the code the host would get
    uint32_t recordCount = 0;
    std::vector<ExplainRule> rules;
    std::vector<ExplainSkip> skips;
};

// A line and a column, both from 1; a column counts bytes of the reader's text, which are
// characters for every encoding the import takes.
struct TextPosition {
    size_t line = 1;
    size_t column = 1;
};

// Line ends are LF, CR LF and a lone CR.
class LineIndex {
public:
    explicit LineIndex(const std::string& text);
    TextPosition at(size_t offset) const;

private:
    std::vector<size_t> lineStarts_;
};

// Imports `hostText` (the bytes as the host passes them) in this process with an observer
// and works out what became of each declaration.
Explanation explainSheet(const std::vector<uint8_t>& hostText);

// Lines "FILE:LINE:COL: what: ..." in document order; with `droppedOnly`, only the
// "dropped:" lines, which name what the host will not get and why.
std::string renderExplainText(const Explanation& explanation, const std::string& file, bool droppedOnly);

// The same lines handed to `sink` as they are made, in pieces of whole lines of about
// kTextPieceSize bytes, so a large sheet's lines need not be held at once.
using TextSink = std::function<void(std::string_view)>;
constexpr size_t kTextPieceSize = size_t{64} << 10;
void renderExplainText(const Explanation& explanation, const std::string& file, bool droppedOnly,
                       const TextSink& sink);
std::string renderExplainJson(const Explanation& explanation, const std::string& file);

// One "dropped:" line of the explanation: where, what kind of loss (a word such as
// "unknown-property" or "not-carried") and the message after "dropped: ", 8-bit.
struct ExplainLoss {
    size_t offset = 0;
    std::string kind;
    std::string message;
};

// The reason of a loss (the text in its last parentheses) as a summary counts it: a var()'s
// failure by its kind, without the name of the var(); any other reason as it stands.
std::string reasonKind(std::string_view reason);

// The losses in document order, the same as the "dropped:" lines.
std::vector<ExplainLoss> explanationLosses(const Explanation& explanation);

}  // namespace cssfilter::cli
