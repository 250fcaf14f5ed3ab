/*
 * Runs one import with an observer attached and works out what became of each kept piece of the
 * sheet. While rules are read, Collector appends declarations and pieces to the current rule; when
 * records are made, it matches them by position to the selectors of the added rules. settleFates
 * then compares each piece with the winner for its style name and with what the record read and
 * was changed by. explainSheet runs these steps in that order, since the fates need the complete
 * set of rules and records.
 */
#include "cli/explain.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "common/text.h"
#include "channel/channels.h"
#include "channel/errors.h"
#include "hostformat/style_records.h"
#include "import/import_driver.h"

namespace cssfilter::cli {

namespace {

using importing::ImportObserver;
using importing::NoRecord;

// Gathers the reports of one import. The import walks the rules the sheet kept, and their
// selectors, in document order, so its reports are matched to them by position.
class Collector final : public ImportObserver {
public:
    explicit Collector(Explanation& explanation) : ex_(explanation) {}

    void skipped(ReaderSkip what, size_t offset, std::string_view text) override {
        SkipKind kind = SkipKind::StrayText;
        if (what == ReaderSkip::AtRule) kind = SkipKind::AtRule;
        if (what == ReaderSkip::HtmlCommentMarker) kind = SkipKind::HtmlCommentMarker;
        ex_.skips.push_back({kind, offset, std::string(text)});
    }

    void selectorsRead(const SelectorList* selectors, size_t offset) override {
        // The skipped block has no rule to hang on, so clearing `rule_` makes the reports about
        // its contents fall away until the next rule begins.
        if (selectors == nullptr) {
            ex_.skips.push_back({SkipKind::BlockWithoutSelector, offset, {}});
            rule_ = kNone;
            return;
        }
        ExplainRule rule;
        rule.offset = offset;
        for (const auto& selector : *selectors) {
            ExplainSelector shown;
            // A null entry still takes its place in the list, with empty text.
            if (selector) shown.text = selector->text();
            rule.selectors.push_back(std::move(shown));
        }
        // The size before the push is the index of the new rule.
        rule_ = ex_.rules.size();
        ex_.rules.push_back(std::move(rule));
    }

    // Opens the declaration that later reports of variables, kept pieces and drops attach to
    // through current(), so it must come before them.
    void declarationRead(std::string_view name, std::string_view value, size_t offset) override {
        if (rule_ == kNone) return;
        ExplainDeclaration declaration;
        declaration.offset = offset;
        declaration.name = name;
        declaration.value = trimTrailing(value);
        ex_.rules[rule_].declarations.push_back(std::move(declaration));
    }

    void customPropertyDefined(std::string_view name, std::string_view value, size_t offset) override {
        if (rule_ == kNone) return;
        ExplainDeclaration declaration;
        declaration.offset = offset;
        declaration.name = name;
        declaration.value = value;
        declaration.defined = true;
        ex_.rules[rule_].declarations.push_back(std::move(declaration));
    }

    void varResolved(std::string_view name, std::string_view result, std::string_view scope,
                     VarFailure failure) override {
        if (ExplainDeclaration* declaration = current())
            declaration->vars.push_back({std::string(name), std::string(result), std::string(scope), failure});
    }

    void declarationKept(PropertyId id, std::string_view value) override {
        if (ExplainDeclaration* declaration = current()) {
            ExplainPiece piece;
            piece.id = id;
            piece.value = value;
            // Numbered across the whole sheet, so the number both orders the pieces and identifies
            // one; settleFates compares it with the winner's.
            piece.sequence = sequence_++;
            declaration->pieces.push_back(std::move(piece));
        }
    }

    void declarationDropped(ReaderDrop reason, PropertyId id, std::string_view text) override {
        if (ExplainDeclaration* declaration = current()) declaration->drops.push_back({reason, id, std::string(text)});
    }

    void ruleRead(bool added) override {
        if (rule_ == kNone) return;
        // A rule whose end is never reported, as when the import fails inside it, keeps its
        // default here.
        ex_.rules[rule_].finished = true;
        ex_.rules[rule_].added = added;
        // Only rules listed here are walked by nextSelector, so the position matching passes over
        // the rules that were not added.
        if (added) addedRules_.push_back(rule_);
        rule_ = kNone;
    }

    void recordBegun(const Selector& selector, uint32_t position) override {
        // Forgets the previous record first, so that later change reports cannot land on it, even
        // when no selector matches.
        filled_ = nullptr;
        open_ = nextSelector(selector);
        if (open_ == nullptr) return;
        open_->outcome = SelectorOutcome::Record;
        open_->record = position;
        // Follows the position of the latest matched record.
        ex_.recordCount = position;
    }

    void recordRefused(const Selector& selector, NoRecord why) override {
        open_ = nullptr;
        // A refused selector uses up its place too; otherwise the next record would be matched to
        // this one.
        if (ExplainSelector* shown = nextSelector(selector)) {
            shown->outcome = why == NoRecord::Duplicate ? SelectorOutcome::Duplicate : SelectorOutcome::NameTooLong;
        }
    }

    // Between these two calls recordFilled and propertyRead do nothing, so a trial fill neither
    // replaces the real record's content nor adds to its reads. Change reports are still taken,
    // for the record in `filled_`.
    void trialRunsBegin() override { trial_ = true; }
    void trialRunsEnd() override { trial_ = false; }

    void recordFilled(RecordContent content, uint32_t elementKind, uint16_t styleKind) override {
        if (trial_ || open_ == nullptr) return;
        open_->content = content;
        open_->elementKind = elementKind;
        open_->styleKind = styleKind;
        // Hands the record from the reading phase to the comparing phase: from here on reads no
        // longer count, and change reports go to it.
        filled_ = open_;
        open_ = nullptr;
    }

    void propertyChangesRecord(PropertyId id) override {
        if (filled_ != nullptr) filled_->changes.insert(id);
    }

    void propertyRead(PropertyId id) override {
        if (!trial_ && open_ != nullptr) open_->read.insert(id);
    }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // The declaration last opened in the current rule, or null outside a rule or before its first
    // declaration; callers drop their report on null.
    ExplainDeclaration* current() {
        if (rule_ == kNone || ex_.rules[rule_].declarations.empty()) return nullptr;
        return &ex_.rules[rule_].declarations.back();
    }

    // The selector the import takes up next; its text must be the one reported.
    ExplainSelector* nextSelector(const Selector& selector) {
        // With added rules "a, b" and "c", three calls give a, b and c; the third finds the first
        // rule used up and moves on. Rules without selectors are passed over the same way.
        while (addedIndex_ < addedRules_.size()) {
            ExplainRule& rule = ex_.rules[addedRules_[addedIndex_]];
            if (selectorIndex_ < rule.selectors.size()) {
                ExplainSelector& shown = rule.selectors[selectorIndex_++];
                // The place is used up even when the texts differ, so one mismatch loses one
                // report and does not shift the matching by itself.
                return shown.text == selector.text() ? &shown : nullptr;
            }
            ++addedIndex_;
            selectorIndex_ = 0;
        }
        return nullptr;
    }

    Explanation& ex_;
    // An index, not a pointer, because adding rules can move the vector's elements.
    size_t rule_ = kNone;
    size_t sequence_ = 0;
    std::vector<size_t> addedRules_;
    size_t addedIndex_ = 0;
    size_t selectorIndex_ = 0;
    // Points into the selectors held by `ex_.rules`, so no rule may be added while it is in use.
    ExplainSelector* open_ = nullptr;
    ExplainSelector* filled_ = nullptr;  // the record last filled, until the next begins
    bool trial_ = false;
};

// Where a piece of a style stands against the other pieces of the same property.
struct Winner {
    size_t sequence = 0;
    size_t offset = 0;
    std::string value;
};

using WinnerMap = std::map<std::pair<std::string, PropertyId>, Winner>;

// The last kept piece of every property for every style name: the merge's choice.
WinnerMap winnersOf(const Explanation& ex) {
    // Plain assignment lets the later piece replace the earlier, which works because the loops
    // visit pieces in sheet order. For "h1 {color: red}" then "h1 {color: blue}", the entry for h1
    // and color ends as blue. A rule with two selectors enters each piece under both names.
    WinnerMap winners;
    for (const ExplainRule& rule : ex.rules) {
        if (!rule.added) continue;
        for (const ExplainDeclaration& declaration : rule.declarations) {
            for (const ExplainPiece& piece : declaration.pieces) {
                for (const ExplainSelector& selector : rule.selectors)
                    winners[{selector.text, piece.id}] = {piece.sequence, declaration.offset, piece.value};
            }
        }
    }
    return winners;
}

bool readOnlyByTableParts(PropertyId id) {
    return id == prop::kPaddingTop || id == prop::kPaddingRight || id == prop::kPaddingBottom ||
           id == prop::kPaddingLeft || id == prop::kVerticalAlign;
}

// Why a piece did not reach its record, and the kind of loss that is.
struct NotCarriedReason {
    // `kind` is a short tag for the loss and `text` its wording; an empty `text` means no reason
    // was found yet.
    const char* kind = "";
    std::string text;
};

// For a property the record never read. The kind-only case comes first, as it accounts for any
// property, and it quotes the display that won for the style name, which may stand in another rule
// than the piece.
NotCarriedReason notCarriedReason(const ExplainSelector& record, PropertyId id, const WinnerMap& winners) {
    const std::string name = propertyNameOf(id) != nullptr ? propertyNameOf(id) : "it";
    if (record.content == RecordContent::ElementKindOnly) {
        auto display = winners.find({record.text, prop::kDisplay});
        const std::string kind = display != winners.end() ? "display: " + display->second.value : "its display";
        return {"element-kind-only", kind + " carries no attributes"};
    }
    const bool tablePart = hostformat::isTablePart(record.elementKind);
    if (readOnlyByTableParts(id) && !tablePart) return {"table-parts-only", "only table parts carry " + name};
    if (id == prop::kTextIndent && tablePart) return {"table-part-indent", "a table part carries no " + name};
    return {"not-carried", "the host cannot carry " + name};
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool isMarginOrIndent(PropertyId id) {
    return id == prop::kMarginTop || id == prop::kMarginRight || id == prop::kMarginBottom || id == prop::kMarginLeft ||
           id == prop::kTextIndent;
}

bool isBorderStyle(PropertyId id) {
    return id == prop::kBorderTopStyle || id == prop::kBorderRightStyle || id == prop::kBorderBottomStyle ||
           id == prop::kBorderLeftStyle;
}

// A property its record reads that leaves the record's bytes as they would be without it:
// what the host lacks for the value.
NotCarriedReason noFieldReason(PropertyId id, const std::string& rawValue) {
    // The first match names the reason, so the order matters: specific causes come first and the
    // last line catches the rest. "text-indent: 5%" gets past the early tests and ends as
    // "percentage indents give no field". Lower-casing the value first lets "LARGER" match too.
    const std::string name = propertyNameOf(id) != nullptr ? propertyNameOf(id) : "it";
    const std::string value = toLowerAscii(rawValue);
    if (value.find("calc(") != std::string::npos) return {"no-calc", "the host has no calc()"};
    if (id == prop::kFontStyle && value == "oblique") return {"no-oblique", "the host has no oblique"};
    if (id == prop::kFontSize && (value == "smaller" || value == "larger"))
        return {"no-relative-size", "the host has no " + value + " size"};
    if (id == prop::kVerticalAlign) return {"no-vertical-align", "the host has no vertical-align: " + value};
    // Solid, double and none are not blamed on the line style and fall through to the later
    // reasons.
    if (isBorderStyle(id) && value != "solid" && value != "double" && value != "none")
        return {"no-border-line", "the host has no " + value + " border line"};
    const bool relative = endsWith(value, "em") || endsWith(value, "%") || endsWith(value, "ex");
    const bool padding = id == prop::kPaddingTop || id == prop::kPaddingRight || id == prop::kPaddingBottom ||
                         id == prop::kPaddingLeft;
    if ((isMarginOrIndent(id) || padding) && relative) {
        const std::string unit = endsWith(value, "%") ? "percentage" : endsWith(value, "ex") ? "ex" : "em";
        return {"relative-length",
                unit + (id == prop::kTextIndent ? " indents" : padding ? " paddings" : " margins") + " give no field"};
    }
    if (value == "auto") return {"auto-unchanged", "auto gives the record what it has without it"};
    if (id == prop::kBackgroundColor && value == "transparent")
        return {"transparent-background", "transparent is no background, as without it"};
    return {"unchanged", "the record is the same without it"};
}

void settleFates(Explanation& ex) {
    std::map<std::string, const ExplainSelector*> records;
    for (const ExplainRule& rule : ex.rules) {
        for (const ExplainSelector& selector : rule.selectors)
            if (selector.outcome == SelectorOutcome::Record) records.emplace(selector.text, &selector);
    }
    for (ExplainRule& rule : ex.rules) {
        for (ExplainSelector& selector : rule.selectors) {
            if (selector.outcome != SelectorOutcome::Duplicate) continue;
            auto found = records.find(selector.text);
            // A repeated selector points to the record its first occurrence made, so a second "h1"
            // shows the same record number as the first.
            if (found != records.end()) selector.record = found->second->record;
        }
    }

    const WinnerMap winners = winnersOf(ex);
    const LineIndex lines(ex.text);
    for (ExplainRule& rule : ex.rules) {
        for (ExplainDeclaration& declaration : rule.declarations) {
            for (ExplainPiece& piece : declaration.pieces) {
                bool carried = false;
                NotCarriedReason notCarried;
                std::string overridden;
                for (const ExplainSelector& selector : rule.selectors) {
                    auto record = records.find(selector.text);
                    if (!rule.added || record == records.end()) continue;
                    // at() finds its key: the rule is added, so winnersOf entered this very piece
                    // under this selector.
                    const Winner& winner = winners.at({selector.text, piece.id});
                    if (winner.sequence != piece.sequence) {
                        // Only the first selector that loses is named; the piece may still win for
                        // another one. In "h1, p {color: red}" followed by "p {color: blue}", red
                        // loses for p but can be carried by h1.
                        if (overridden.empty()) {
                            const TextPosition at = lines.at(winner.offset);
                            overridden = "the declaration at line " + std::to_string(at.line) + ", column " +
                                         std::to_string(at.column) + " wins for " + selector.text;
                        }
                        continue;
                    }
                    // Alone, a property the record never reads can change it (a colour once the
                    // display that stops the record is gone): that counts for nothing.
                    if (record->second->changes.count(piece.id) != 0 && record->second->read.count(piece.id) != 0) {
                        carried = true;
                    } else if (notCarried.text.empty()) {
                        // A property that was read but changed nothing is explained by its value;
                        // one that was never read, by the kind of record.
                        notCarried = record->second->read.count(piece.id) != 0
                                         ? noFieldReason(piece.id, piece.value)
                                         : notCarriedReason(*record->second, piece.id, winners);
                    }
                }
                // One selector that carries the piece is enough. Failing that, a win that left no
                // trace outranks being overridden, and NoRecord remains when no selector of the
                // rule gave either answer.
                if (carried) {
                    piece.fate = PieceFate::Carried;
                } else if (!notCarried.text.empty()) {
                    piece.fate = PieceFate::NotCarried;
                    piece.reason = notCarried.text;
                    piece.reasonKind = notCarried.kind;
                } else if (!overridden.empty()) {
                    piece.fate = PieceFate::Overridden;
                    piece.reason = overridden;
                } else {
                    piece.fate = PieceFate::NoRecord;
                }
            }
        }
    }
}

}  // namespace

// Notes where each line starts. LF, CRLF and a lone CR each end one line: "a\r\nb\rc" gives starts
// 0, 3 and 5, the CR of the pair being left to its LF.
LineIndex::LineIndex(const std::string& text) {
    lineStarts_.push_back(0);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            lineStarts_.push_back(i + 1);
    }
}

TextPosition LineIndex::at(size_t offset) const {
    const auto next = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    const size_t line = static_cast<size_t>(next - lineStarts_.begin());
    return {line, offset - lineStarts_[line - 1] + 1};
}

Explanation explainSheet(const std::vector<uint8_t>& hostText) {
    Explanation ex;
    Collector collector(ex);
    HGLOBAL styles = nullptr;
    {
        // Only a pointer is passed, without a length, so the bytes must mark their own end.
        CssImporter importer(0, 0, reinterpret_cast<const char*>(hostText.data()), &styles, 0, 0);
        try {
            importing::importStyles(importer, &collector);
        } catch (const FilterError& error) {
            // A filter error becomes the result code, and what was gathered up to then is kept.
            ex.result = error.code;
        }
        // Copied while the importer still exists, because the explanation outlives it and
        // LineIndex needs the text that the offsets refer to.
        if (importer.text() != nullptr) ex.text = importer.text();
    }
    // Only the reports are wanted here, so the block the import handed over is freed at once.
    if (styles != nullptr) GlobalFree(styles);
    // Runs after a failed import too; pieces whose records were never made then come out as
    // NoRecord.
    settleFates(ex);
    return ex;
}

}  // namespace cssfilter::cli
