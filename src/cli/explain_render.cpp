// The lines and the JSON document of cssfilter explain. Texts of the sheet are 8-bit text in
// the system code page; they leave as UTF-8.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <string>
#include <string_view>
#include <vector>

#include "cli/css_terms.h"
#include "cli/encoding.h"
#include "cli/explain.h"
#include "cli/json_writer.h"
#include "channel/errors.h"
#include "hostformat/record_fields.h"
#include "hostformat/style_records.h"

namespace cssfilter::cli {

namespace {

// Counted in bytes of the 8-bit text, before the conversion to UTF-8. A text of 60 bytes stays
// whole; one of 61 is shown as its first 60 and "...", 63 in all.
constexpr size_t kShownTextLimit = 60;

// A long skipped text is shown by its start.
std::string shortened(std::string_view text) {
    if (text.size() <= kShownTextLimit) return std::string(text);
    return std::string(text.substr(0, kShownTextLimit)) + "...";
}

// What was lost and why: "margin-top: auto" and "margin-top takes a length".
struct Loss {
    std::string subject;
    std::string reason;
    // The opening "dropped: " is more than wording: addLine recognises a loss by it, and the JSON
    // and the list of losses cut off exactly that many characters.
    std::string line() const { return "dropped: " + subject + " (" + reason + ")"; }
};

// Chosen by the shorthand as a whole, since a word that fits none of its longhands cannot be
// blamed on one of them. Shorthands without a case of their own get the general sentence.
std::string unplacedReason(PropertyId shorthand) {
    switch (shorthand) {
        case prop::kBorder:
        case prop::kBorderTop:
        case prop::kBorderRight:
        case prop::kBorderBottom:
        case prop::kBorderLeft: return "not a width, a border style or a colour";
        case prop::kBackground: return "the host takes only a colour from background";
        case prop::kListStyle: return "not a list-style position or type";
        case prop::kTextDecoration: return "the host carries only underline, line-through and none";
        default: return "it fits none of the properties it sets";
    }
}

// For border, `topSide` tells which of its three groups overflowed: the top style, the top colour,
// or else the widths. For another property the name as written is enough, as in "margin takes one
// to four values".
std::string tooManyWordsReason(const ExplainDeclaration& declaration, PropertyId topSide) {
    if (propertyIdOf(declaration.name) == prop::kBorder) {
        if (topSide == prop::kBorderTopStyle) return "border takes at most four styles";
        if (topSide == prop::kBorderTopColor) return "border takes at most four colours";
        return "border takes at most four widths";
    }
    return declaration.name + " takes one to four values";
}

std::string varText(const ExplainVar& var) { return "var(" + var.name + ")"; }

// The endings of the texts that name their var() are matched again by kVarReasonKinds, so a change
// of wording here needs the same change there. The texts for TooLarge and TooDeep name no var()
// and are counted as they stand.
std::string varFailureText(const ExplainVar& var) {
    switch (var.failure) {
        case VarFailure::None: return varText(var) + " gives no value";
        case VarFailure::Undefined: return varText(var) + " is undefined and has no fallback";
        case VarFailure::Cycle: return varText(var) + " refers to itself through a cycle of custom properties";
        case VarFailure::TooLarge: return "the substituted value would be larger than 64 KiB";
        case VarFailure::TooDeep: return "var() nested more than 32 deep";
        // An empty name means that the var() could not be cut out of the value, so there is
        // nothing to quote and the text describes the damage instead.
        case VarFailure::Malformed: return var.name.empty() ? "a var() without its closing parenthesis or its --name" : varText(var) + " is malformed";
        case VarFailure::FallbackFailed: return "neither " + varText(var) + " nor its fallback gives a value";
    }
    return varText(var) + " gives no value";
}

// The tail of each var() reason that names its var(), and the kind it is counted as.
struct VarReasonKind {
    // Compared with the end of a reason, so it starts with the space that follows the closing
    // parenthesis or the name. No tail is the end of another, so the order of the table does not
    // matter.
    std::string_view tail;
    std::string_view kind;
};
constexpr VarReasonKind kVarReasonKinds[] = {
    {" is undefined and has no fallback", "a var() with no definition and no fallback"},
    {" nor its fallback gives a value", "a var() whose fallback gives no value either"},
    {" refers to itself through a cycle of custom properties", "a var() in a cycle of custom properties"},
    {" is malformed", "a malformed var()"},
    {" gives no value", "a var() that gives no value"},
};

// Why a declaration whose var() failed is lost: the first var() that gave nothing.
std::string unresolvedReason(const ExplainDeclaration& declaration) {
    for (const ExplainVar& var : declaration.vars)
        if (var.failure != VarFailure::None || var.result.empty()) return varFailureText(var);
    // Reached when the declaration has no recorded var(), or when each of them succeeded with a
    // text that is not empty.
    return "its var() give no value";
}

// The kind of loss of a declaration whose var() failed, by the first var() that gave nothing.
const char* unresolvedKind(const ExplainDeclaration& declaration) {
    for (const ExplainVar& var : declaration.vars) {
        // The same test as in unresolvedReason, so the kind and the message of a loss come from
        // the same var().
        if (var.failure == VarFailure::None && !var.result.empty()) continue;
        switch (var.failure) {
            case VarFailure::Undefined: return "var-undefined";
            case VarFailure::Cycle: return "var-cycle";
            case VarFailure::TooLarge: return "var-too-large";
            case VarFailure::TooDeep: return "var-too-deep";
            case VarFailure::Malformed: return "var-malformed";
            case VarFailure::FallbackFailed: return "var-fallback-failed";
            // The var() resolved without a failure but to an empty text, so there is no more exact
            // kind to give.
            case VarFailure::None: return "unresolved-var";
        }
    }
    return "unresolved-var";
}

// Why a var() took its fallback.
std::string fallbackReason(const ExplainVar& var) {
    // Undefined and Cycle need words of their own here: varFailureText would say "has no fallback"
    // for an undefined var(), which is wrong beside the fallback that was just shown.
    switch (var.failure) {
        case VarFailure::Undefined: return var.name + " is undefined";
        case VarFailure::Cycle: return var.name + " is in a cycle of custom properties";
        default: return varFailureText(var);
    }
}

// "var(--bs-body-color) -> #212529 from :root", "var(--gap) -> 4px, its fallback (--gap is undefined)".
std::string varLine(const ExplainVar& var) {
    // A failure together with a result means that the fallback stepped in, and the line says why.
    // Without a failure, an empty scope also marks a fallback, but then there is no reason to add.
    // Callers leave out a var() that failed and gave nothing.
    if (var.failure != VarFailure::None && !var.result.empty())
        return "var: " + varText(var) + " -> " + shortened(var.result) + ", its fallback (" + fallbackReason(var) + ")";
    if (var.scope.empty()) return "var: " + varText(var) + " -> " + shortened(var.result) + ", its fallback";
    return "var: " + varText(var) + " -> " + shortened(var.result) + " from " + var.scope;
}

// The subject shows as much as the reason is about: the whole value for an unknown property, too
// many words or a failed var(), but only the drop's own text for a rejected value or an unplaced
// word.
Loss lossOf(const ExplainDeclaration& declaration, const ExplainDrop& drop) {
    const std::string& name = declaration.name;
    switch (drop.reason) {
        case ReaderDrop::UnknownProperty: return {name + ": " + declaration.value, "unknown property"};
        case ReaderDrop::RejectedValue: {
            // Named by the property that refused the value, which for a shorthand may differ from
            // the name written: "margin-top: auto" can come out of a margin declaration.
            const std::string property = propertyName(drop.id, name);
            const std::string accepted = describeAccepted(acceptedValues(drop.id));
            // With no accepted values to describe, "takes" would be followed by nothing, so the
            // reason becomes that the host cannot carry the property at all.
            if (accepted.empty()) return {property + ": " + drop.text, "the host cannot carry " + property};
            return {property + ": " + drop.text, property + " takes " + accepted};
        }
        case ReaderDrop::UnplacedWord: return {name + ": " + drop.text, unplacedReason(drop.id)};
        case ReaderDrop::TooManyWords:
            // For this reason `drop.id` serves as the top side property that tells border's
            // widths, styles and colours apart.
            return {name + ": " + declaration.value, tooManyWordsReason(declaration, drop.id)};
        case ReaderDrop::NoValue: return {name, "no value"};
        case ReaderDrop::UnresolvedVar: return {name + ": " + declaration.value, unresolvedReason(declaration)};
    }
    return {name, "dropped"};
}

// An unplaced word with no text would give a line that names nothing. Lines and JSON both ask
// here, so they leave out the same drops.
bool shownDrop(const ExplainDrop& drop) { return drop.reason != ReaderDrop::UnplacedWord || !drop.text.empty(); }

std::string pieceText(const ExplainPiece& piece) { return propertyName(piece.id) + ": " + piece.value; }

// Kept or spread only when a piece changes its record (or no record was there to judge by).
bool reachesRecord(const ExplainDeclaration& declaration) {
    for (const ExplainPiece& piece : declaration.pieces)
        if (piece.fate == PieceFate::Carried || piece.fate == PieceFate::NoRecord) return true;
    return false;
}

// The order of the tests matters. A definition comes first, as it has no pieces to judge by. If no
// piece reaches a record, one overridden piece is enough for "overridden"; otherwise, and also
// with no pieces at all, it is "dropped".
const char* resultOf(const ExplainDeclaration& declaration) {
    if (declaration.defined) return "defined";
    if (!reachesRecord(declaration)) {
        for (const ExplainPiece& piece : declaration.pieces)
            if (piece.fate == PieceFate::Overridden) return "overridden";
        return "dropped";
    }
    const PropertyId declared = propertyIdOf(declaration.name);
    // One piece with another id than the declared one makes it "spread", whatever that piece's own
    // fate: a margin that became margin-top and its sisters is spread, color that stayed color is
    // kept.
    for (const ExplainPiece& piece : declaration.pieces)
        if (piece.id != declared) return "spread";
    return "kept";
}

// "border-{top,bottom}-width" for names that differ in one word; empty when they do not.
std::string commonForm(const std::vector<std::string>& names) {
    // A single name has nothing to differ from; without this its prefix and suffix would both
    // cover the whole name. The caller then shows the name as it is.
    if (names.size() < 2) return {};
    const std::string& first = names.front();
    size_t prefix = first.size();
    size_t suffix = first.size();
    for (const std::string& name : names) {
        size_t p = 0;
        while (p < prefix && p < name.size() && name[p] == first[p]) ++p;
        // The prefix can only shrink from name to name, so at the end it is common to all of them.
        // For border-top-width and border-bottom-width it ends as "border-", 7 characters, and the
        // suffix as "-width", 6, which leaves "top" and "bottom" as the middles.
        prefix = p;
        size_t q = 0;
        while (q < suffix && q < name.size() && name[name.size() - 1 - q] == first[first.size() - 1 - q]) ++q;
        // margin-right and margin-left share a final "t". The trimming to a hyphen below takes
        // this suffix from 1 back to 0; otherwise the form would read "margin-{righ,lef}t".
        suffix = q;
    }
    // Both ends must stop at a hyphen, so whole words differ.
    while (prefix > 0 && first[prefix - 1] != '-') --prefix;
    while (suffix > 0 && first[first.size() - suffix] != '-') --suffix;
    // No common first word, so braces would not make the names shorter to read.
    if (prefix == 0) return {};
    std::string middles;
    for (const std::string& name : names) {
        // Prefix and suffix may overlap in a short name: "a-b" and "a-b-b" share "a-" and "-b", 4
        // characters against the 3 of "a-b". The unsigned subtraction below would then wrap
        // around.
        if (name.size() < prefix + suffix) return {};
        const std::string middle = name.substr(prefix, name.size() - prefix - suffix);
        // An empty middle means a name lacks the differing word, and a hyphen in it means that
        // more than one word differs. Neither can be shown as a list of alternatives.
        if (middle.empty() || middle.find('-') != std::string::npos) return {};
        middles += (middles.empty() ? "" : ",") + middle;
    }
    return first.substr(0, prefix) + "{" + middles + "}" + first.substr(first.size() - suffix);
}

// Pieces with one value in a row share it: "margin-{top,bottom}: 12pt; margin-{right,left}: 0".
std::string groupedPieces(const std::vector<ExplainPiece>& pieces) {
    // Only neighbours are joined, so the order of the pieces is kept and equal values that stand
    // apart stay apart. With the values 12pt, 12pt, 0, 0 the first pass takes pieces 0 and 1, the
    // second 2 and 3, and the two groups are parted by "; ".
    std::string out;
    for (size_t i = 0; i < pieces.size();) {
        size_t end = i + 1;
        while (end < pieces.size() && pieces[end].value == pieces[i].value) ++end;
        std::vector<std::string> names;
        for (size_t k = i; k < end; ++k) names.push_back(propertyName(pieces[k].id));
        std::string shown = commonForm(names);
        // Also the way for a group of one piece, whose name then stands alone; names without a
        // common form are listed with commas.
        if (shown.empty()) {
            for (const std::string& name : names) shown += (shown.empty() ? "" : ", ") + name;
        }
        out += (out.empty() ? "" : "; ") + shown + ": " + pieces[i].value;
        i = end;
    }
    return out;
}

// "kept: color: red", "kept: font-family: Arial, serif -> font-family: Arial", "spread: ...".
std::string resultLine(const ExplainDeclaration& declaration) {
    // Called only for declarations that reach a record and are no definitions, so the result is
    // "kept" or "spread" here.
    const std::string written = declaration.name + ": " + declaration.value;
    const std::string result = resultOf(declaration);
    // The arrow is left out when it would repeat the left side. The texts are compared byte for
    // byte, so any difference between the value written and the value kept brings the arrow back.
    if (result == "kept" && declaration.pieces.size() == 1 && pieceText(declaration.pieces[0]) == written) {
        return "kept: " + written;
    }
    return result + ": " + written + " -> " + groupedPieces(declaration.pieces);
}

std::string styleKindText(uint16_t styleKind) {
    switch (styleKind) {
        case hostformat::rec::kStyleParagraph: return "a paragraph style";
        case hostformat::rec::kStyleCharacter: return "a character style";
        default: return "no style kind";
    }
}

std::string elementKindText(uint32_t kind) {
    const char* name = hostformat::elementKindName(kind);
    // A kind without a name is shown by its number.
    return name != nullptr ? name : std::to_string(kind);
}

std::string recordText(const ExplainSelector& selector) {
    const std::string record = "record " + std::to_string(selector.record);
    switch (selector.content) {
        case RecordContent::Nothing: return record + ", empty: no declaration for " + selector.text + " was kept";
        case RecordContent::ElementKindOnly:
            return record + ", only its element kind " + elementKindText(selector.elementKind);
        // Leaves the switch for the text below, which is the only one to mention the style kind;
        // the other two contents have returned by now.
        case RecordContent::Attributes: break;
    }
    std::string text = record + ", " + styleKindText(selector.styleKind);
    if (selector.elementKind != 0) text += ", element kind " + elementKindText(selector.elementKind);
    return text;
}

// A name that would not read back from a line is quoted.
std::string shownName(const std::string& name) {
    // Names are listed with ", " between them, so a comma or a quote inside a name, or a space at
    // either end, would blur where it stops. An empty name would not be seen at all and is quoted
    // too.
    const bool plain = !name.empty() && name.front() != ' ' && name.back() != ' ' &&
                       name.find_first_of(",\"") == std::string::npos;
    return plain ? name : JsonWriter::quoted(name);
}

std::string selectorList(const ExplainRule& rule) {
    std::string list;
    // Shortened first and quoted afterwards, so that a long name keeps its closing quote.
    for (const ExplainSelector& selector : rule.selectors)
        list += (list.empty() ? "" : ", ") + shownName(shortened(selector.text));
    return list;
}

// `lost` is set to whether the text counts as a loss, and must agree with the text's opening:
// whoever finds it true later cuts off "dropped: ". Only the HTML comment marker sets it to false.
std::string skipLine(const ExplainSkip& skip, bool& lost) {
    lost = true;
    switch (skip.kind) {
        case SkipKind::AtRule:
            return Loss{shortened(skip.text), "the filter passes over at-rules"}.line();
        case SkipKind::StrayText: return Loss{shortened(skip.text), "text outside any rule"}.line();
        case SkipKind::BlockWithoutSelector: return "dropped: a block without a selector";
        case SkipKind::HtmlCommentMarker: lost = false; return "skipped: " + skip.text + " (an HTML comment marker)";
    }
    return "skipped";
}

// Declared early because ruleLines and forEachLine use these two before their definitions further
// down.
const char* dropKindName(ReaderDrop reason);
const char* skipKindName(SkipKind kind);

struct Line {
    size_t offset;
    // True exactly when `text` opens with "dropped: "; the places that cut off the opening rely on
    // it without looking again.
    bool dropped;
    std::string text;  // 8-bit, after "FILE:LINE:COL: "
    // Not owned: it points to a literal or to the `reasonKind` of a piece, and explanationLosses
    // copies it into a string.
    const char* kind = "";  // of a loss: what kind of loss it is, a rule of explain --format sarif
};

void addLine(std::vector<Line>& lines, size_t offset, std::string text, const char* kind = "") {
    // The flag is read from the text, so a caller makes a loss by its wording alone. It must be
    // read before the text is moved away in the next statement.
    const bool dropped = text.starts_with("dropped: ");
    lines.push_back({offset, dropped, std::move(text), kind});
}

// Lines are added in the order in which those with equal offsets will appear: the rule, what is
// wrong with its block, its styles, then its declarations. forEachLine numbers them in this order
// to keep it.
void ruleLines(std::vector<Line>& lines, const ExplainRule& rule) {
    if (rule.selectors.empty()) {
        addLine(lines, rule.offset, "dropped: a rule without a selector name", "no-selector");
    } else {
        addLine(lines, rule.offset, "rule: " + selectorList(rule));
    }
    // Asked before `added`, since a block that was not read cannot have made a rule either; the
    // text that ends early is then reported once, not also as an empty block.
    if (!rule.finished) {
        addLine(lines, rule.offset, Loss{selectorList(rule), "the text ends before its block"}.line(), "unfinished-rule");
    } else if (!rule.added) {
        addLine(lines, rule.offset, Loss{selectorList(rule) + " {}", "an empty block makes no rule"}.line(), "empty-block");
    }
    // A selector has no offset of its own, so its line takes the place of the rule.
    for (const ExplainSelector& selector : rule.selectors) {
        switch (selector.outcome) {
            case SelectorOutcome::Record:
                addLine(lines, rule.offset, "style " + shownName(selector.text) + ": " + recordText(selector));
                break;
            case SelectorOutcome::Duplicate:
                addLine(lines, rule.offset,
                        "style " + shownName(selector.text) + ": merged into record " + std::to_string(selector.record));
                break;
            case SelectorOutcome::NameTooLong:
                addLine(lines, rule.offset,
                        Loss{"style " + shownName(shortened(selector.text)), "the name is too long for the host"}.line(),
                        "name-too-long");
                break;
            // No line, as nothing is known about its record; the JSON still lists the selector as
            // "unvisited".
            case SelectorOutcome::Unvisited: break;
        }
    }
    for (const ExplainDeclaration& declaration : rule.declarations) {
        // A custom property gives nothing to the host by itself. Going on would report it at the
        // end as a declaration with nothing kept.
        if (declaration.defined) {
            addLine(lines, declaration.offset, "defined: " + declaration.name + ": " + shortened(declaration.value));
            continue;
        }
        // A var() that gave no text is left out here; the drop for the unresolved value explains
        // it.
        for (const ExplainVar& var : declaration.vars)
            if (var.failure == VarFailure::None || !var.result.empty()) addLine(lines, declaration.offset, varLine(var));
        // Without a piece that reaches a record there is no "kept" or "spread" line, and the lines
        // for the drops and pieces below tell the whole story.
        if (reachesRecord(declaration)) addLine(lines, declaration.offset, resultLine(declaration));
        bool anyDrop = false;
        for (const ExplainDrop& drop : declaration.drops) {
            if (!shownDrop(drop)) continue;
            // A failed var() gets the finer kind, such as "var-undefined"; the JSON's "drops" keep
            // the plain "unresolved-var".
            const char* kind =
                drop.reason == ReaderDrop::UnresolvedVar ? unresolvedKind(declaration) : dropKindName(drop.reason);
            addLine(lines, declaration.offset, lossOf(declaration, drop).line(), kind);
            anyDrop = true;
        }
        // Independent of the result line above: a shorthand can be "spread" and still have a
        // dropped line for a single side that the record does not carry.
        for (const ExplainPiece& piece : declaration.pieces) {
            if (piece.fate == PieceFate::NotCarried) {
                // An empty `reasonKind` is the default of a piece and stands for the general kind.
                const char* kind = *piece.reasonKind != '\0' ? piece.reasonKind : "not-carried";
                addLine(lines, declaration.offset, Loss{pieceText(piece), piece.reason}.line(), kind);
            } else if (piece.fate == PieceFate::Overridden) {
                // Being overridden is no loss: the text lacks the "dropped: " opening, so it is
                // missing from the dropped-only output and from the list of losses.
                addLine(lines, declaration.offset, "overridden: " + pieceText(piece) + " (" + piece.reason + ")");
            }
        }
        // `anyDrop` counts only the drops that were shown. A declaration whose sole drop is an
        // unplaced word without text thus still gets a line and does not vanish silently.
        if (declaration.pieces.empty() && !anyDrop) {
            addLine(lines, declaration.offset,
                    Loss{declaration.name + ": " + declaration.value, "nothing in it that the filter keeps"}.line(),
                    "nothing-kept");
        }
    }
}

// A line made but not yet handed on, with its place among all lines: by offset, then the
// rules' lines before the skipped texts', then the order they were made in.
struct HeldLine {
    size_t offset;
    int source;  // 0 for a rule's line, 1 for a skipped text's
    // Counted separately for rules and skipped texts, which is enough because the source is
    // compared first.
    size_t index;
    Line line;
    // std::priority_queue puts the greatest element on top; with std::greater and this operator it
    // is the line that comes first in the document.
    bool operator>(const HeldLine& other) const {
        if (offset != other.offset) return offset > other.offset;
        if (source != other.source) return source > other.source;
        return index > other.index;
    }
};

// Every line of the explanation, in document order, handed to `emit` as soon as no line still
// to be made can come before it: rule by rule for a sheet whose offsets rise.
template <class Emit>
void forEachLine(const Explanation& ex, Emit&& emit) {
    // The least offset of any line of rules[i...] and of skips[j...].
    std::vector<size_t> ruleFloor(ex.rules.size() + 1, SIZE_MAX);
    // Runs from the back so that each entry builds on the next, with SIZE_MAX as the end. Rules at
    // 30 and then 10 give the floors 10, 10, SIZE_MAX, so a line at 30 waits until the second
    // rule's lines are made. Declarations count too, as their lines carry their own offsets.
    for (size_t i = ex.rules.size(); i-- > 0;) {
        size_t least = std::min(ex.rules[i].offset, ruleFloor[i + 1]);
        for (const ExplainDeclaration& declaration : ex.rules[i].declarations)
            least = std::min(least, declaration.offset);
        ruleFloor[i] = least;
    }
    std::vector<size_t> skipFloor(ex.skips.size() + 1, SIZE_MAX);
    for (size_t j = ex.skips.size(); j-- > 0;) skipFloor[j] = std::min(ex.skips[j].offset, skipFloor[j + 1]);

    std::priority_queue<HeldLine, std::vector<HeldLine>, std::greater<>> held;
    std::vector<Line> made;
    size_t rule = 0;
    size_t skip = 0;
    size_t ruleIndex = 0;
    while (rule < ex.rules.size() || skip < ex.skips.size()) {
        // The source that could hold the earliest line goes next. On a tie it is the rules, whose
        // lines stand before a skipped text's at the same offset.
        const bool rulesNext = rule < ex.rules.size() && (skip == ex.skips.size() || ruleFloor[rule] <= skipFloor[skip]);
        if (rulesNext) {
            made.clear();
            ruleLines(made, ex.rules[rule++]);
            // `ruleIndex` runs on from rule to rule, so lines with equal offsets keep the order in
            // which they were made, across rules as well.
            for (Line& line : made) held.push({line.offset, 0, ruleIndex++, std::move(line)});
        } else {
            const ExplainSkip& shown = ex.skips[skip];
            bool lost = false;
            std::string text = skipLine(shown, lost);
            held.push({shown.offset, 1, skip++, {shown.offset, lost, std::move(text), lost ? skipKindName(shown.kind) : ""}});
        }
        // A held line goes once every line still to come sorts after it.
        const auto mayGo = [&](const HeldLine& line) {
            // At an offset equal to the floor, a held rule's line may go, since later ones get a
            // higher index. A skipped text's line must wait, because a rule's line still to come
            // at that offset would belong before it.
            const bool beforeRules = rule == ex.rules.size() || line.offset < ruleFloor[rule] ||
                                     (line.offset == ruleFloor[rule] && line.source == 0);
            // Here equality is enough for both sources: a rule's line precedes a skipped text at
            // the same offset, and a held skipped text has a lower index than those to come.
            const bool beforeSkips = skip == ex.skips.size() || line.offset <= skipFloor[skip];
            return beforeRules && beforeSkips;
        };
        // After the last pass both sources are used up, mayGo holds for every line, and the heap
        // empties. No separate flush is needed after the loop.
        while (!held.empty() && mayGo(held.top())) {
            // top() gives a const reference, and the cast allows the text to be moved instead of
            // copied. The heap's order survives it, because operator> reads the offset, source and
            // index of HeldLine itself, which the move leaves as they were; pop() removes the
            // emptied line at once.
            Line line = std::move(const_cast<HeldLine&>(held.top()).line);
            held.pop();
            emit(line);
        }
    }
}

// Holds all lines at once, for the JSON and the list of losses; the text output uses forEachLine
// directly to avoid that.
std::vector<Line> explanationLines(const Explanation& ex) {
    std::vector<Line> lines;
    forEachLine(ex, [&](Line& line) { lines.push_back(std::move(line)); });
    return lines;
}

const char* fateName(PieceFate fate) {
    switch (fate) {
        case PieceFate::Carried: return "carried";
        case PieceFate::Overridden: return "overridden";
        case PieceFate::NotCarried: return "not-carried";
        case PieceFate::NoRecord: return "no-record";
    }
    return "no-record";
}

// These words serve both as "kind" in the JSON's "drops" and as the kind of a loss line, except
// that ruleLines replaces the one for an unresolved var().
const char* dropKindName(ReaderDrop reason) {
    switch (reason) {
        case ReaderDrop::UnknownProperty: return "unknown-property";
        case ReaderDrop::RejectedValue: return "rejected-value";
        case ReaderDrop::UnplacedWord: return "unplaced-word";
        case ReaderDrop::TooManyWords: return "too-many-words";
        case ReaderDrop::NoValue: return "no-value";
        case ReaderDrop::UnresolvedVar: return "unresolved-var";
    }
    return "unknown-property";
}

const char* varFailureName(VarFailure failure) {
    switch (failure) {
        case VarFailure::None: return "none";
        case VarFailure::Undefined: return "undefined";
        case VarFailure::Cycle: return "cycle";
        case VarFailure::TooLarge: return "too-large";
        case VarFailure::TooDeep: return "too-deep";
        case VarFailure::Malformed: return "malformed";
        case VarFailure::FallbackFailed: return "fallback-failed";
    }
    return "none";
}

const char* skipKindName(SkipKind kind) {
    switch (kind) {
        case SkipKind::AtRule: return "at-rule";
        case SkipKind::HtmlCommentMarker: return "html-comment-marker";
        case SkipKind::StrayText: return "stray-text";
        case SkipKind::BlockWithoutSelector: return "block-without-selector";
    }
    return "stray-text";
}

const char* outcomeName(SelectorOutcome outcome) {
    switch (outcome) {
        case SelectorOutcome::Unvisited: return "unvisited";
        case SelectorOutcome::Record: return "record";
        case SelectorOutcome::Duplicate: return "duplicate";
        case SelectorOutcome::NameTooLong: return "name-too-long";
    }
    return "unvisited";
}

const char* contentName(RecordContent content) {
    switch (content) {
        case RecordContent::Nothing: return "nothing";
        case RecordContent::ElementKindOnly: return "element-kind-only";
        case RecordContent::Attributes: return "attributes";
    }
    return "nothing";
}

// Writes into a JsonWriter shared with renderExplainJson. Both the writer and the line index are
// held by reference and must outlive this object. Each method but position and text opens and
// closes its own object, so it can be called wherever an array element may stand.
class JsonExplainer {
public:
    JsonExplainer(JsonWriter& json, const LineIndex& lines) : json_(json), lines_(lines) {}

    // Adds keys to the object that is open, so the caller must have begun one. The offset counts
    // bytes of the 8-bit text, not of the UTF-8 that the strings are written in.
    void position(size_t offset) {
        const TextPosition at = lines_.at(offset);
        json_.key("line").value(static_cast<uint64_t>(at.line));
        json_.key("column").value(static_cast<uint64_t>(at.column));
        json_.key("offset").value(static_cast<uint64_t>(offset));
    }

    // The way for texts of the sheet, which must leave as UTF-8; fixed words such as the kinds go
    // to the writer directly.
    void text(std::string_view key, std::string_view value) { json_.key(key).value(utf8FromCodePage(value)); }

    void selector(const ExplainSelector& selector) {
        json_.beginObject();
        text("text", selector.text);
        json_.key("outcome").value(outcomeName(selector.outcome));
        const bool hasRecord = selector.outcome == SelectorOutcome::Record || selector.outcome == SelectorOutcome::Duplicate;
        // Number 0 is the default of a selector without a record and is written as null, like the
        // outcomes that have none.
        if (hasRecord && selector.record != 0) {
            json_.key("record").value(selector.record);
        } else {
            json_.key("record").null();
        }
        // A duplicate gives only the number of the record it merges into; content and kinds are
        // written with the selector that began the record.
        if (selector.outcome == SelectorOutcome::Record) {
            json_.key("content").value(contentName(selector.content));
            json_.key("styleKind").value(static_cast<uint32_t>(selector.styleKind));
            json_.key("styleKindName").value(hostformat::styleKindName(selector.styleKind));
            if (selector.elementKind != 0) {
                json_.key("elementKind").value(selector.elementKind);
                json_.key("elementKindName").value(hostformat::elementKindName(selector.elementKind));
            }
        }
        json_.endObject();
    }

    void declaration(const ExplainDeclaration& declaration) {
        json_.beginObject();
        position(declaration.offset);
        text("property", declaration.name);
        text("value", declaration.value);
        json_.key("result").value(resultOf(declaration));
        json_.key("properties").beginArray();
        for (const ExplainPiece& piece : declaration.pieces) {
            json_.beginObject();
            text("property", propertyName(piece.id));
            text("value", piece.value);
            json_.key("fate").value(fateName(piece.fate));
            if (!piece.reason.empty()) text("reason", piece.reason);
            json_.endObject();
        }
        json_.endArray();
        // "vars" is there only for a declaration with a var(), whereas "properties" and "drops"
        // are written even when empty.
        if (!declaration.vars.empty()) {
            json_.key("vars").beginArray();
            for (const ExplainVar& var : declaration.vars) {
                json_.beginObject();
                text("name", var.name);
                // Tells a var() that resolved to an empty text, written as "", from one that
                // failed and gave nothing, written as null.
                if (var.failure == VarFailure::None || !var.result.empty()) {
                    text("result", var.result);
                } else {
                    json_.key("result").null();
                }
                if (var.scope.empty()) {
                    json_.key("scope").null();
                } else {
                    text("scope", var.scope);
                }
                json_.key("failure").value(varFailureName(var.failure));
                json_.endObject();
            }
            json_.endArray();
        }
        json_.key("drops").beginArray();
        for (const ExplainDrop& drop : declaration.drops) {
            if (!shownDrop(drop)) continue;
            // Only the reason is taken from here, so it has the same words as the text output; the
            // subject is split into "property" and "text" below.
            const Loss loss = lossOf(declaration, drop);
            json_.beginObject();
            json_.key("kind").value(dropKindName(drop.reason));
            text("property", drop.reason == ReaderDrop::RejectedValue ? propertyName(drop.id, declaration.name)
                                                                      : declaration.name);
            text("text", drop.reason == ReaderDrop::RejectedValue || drop.reason == ReaderDrop::UnplacedWord
                             ? drop.text
                             : declaration.value);
            text("reason", loss.reason);
            json_.endObject();
        }
        json_.endArray();
        json_.endObject();
    }

    void rule(const ExplainRule& rule) {
        json_.beginObject();
        json_.key("type").value("rule");
        position(rule.offset);
        // `finished` is asked first, as in ruleLines: a block that was not read is "missing" even
        // though it also made no rule.
        json_.key("block").value(!rule.finished ? "missing" : rule.added ? "read" : "empty");
        json_.key("selectors").beginArray();
        // The loop variables are called `shown` because a variable named like the methods selector
        // or declaration would hide the method being called.
        for (const ExplainSelector& shown : rule.selectors) selector(shown);
        json_.endArray();
        json_.key("declarations").beginArray();
        for (const ExplainDeclaration& shown : rule.declarations) declaration(shown);
        json_.endArray();
        json_.endObject();
    }

    void skip(const ExplainSkip& skip) {
        json_.beginObject();
        json_.key("type").value("skipped");
        json_.key("kind").value(skipKindName(skip.kind));
        position(skip.offset);
        text("text", skip.text);
        // Must give the same answer as `lost` in skipLine, which decides whether the text appears
        // under "dropped".
        json_.key("lost").value(skip.kind != SkipKind::HtmlCommentMarker);
        json_.endObject();
    }

private:
    JsonWriter& json_;
    const LineIndex& lines_;
};

}  // namespace

void renderExplainText(const Explanation& explanation, const std::string& file, bool droppedOnly,
                       const TextSink& sink) {
    // Built from the reader's own text, the one whose bytes the offsets count.
    const LineIndex index(explanation.text);
    std::string piece;
    forEachLine(explanation, [&](const Line& line) {
        if (droppedOnly && !line.dropped) return;
        const TextPosition at = index.at(line.offset);
        piece += file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " +
                 utf8FromCodePage(line.text) + "\n";
        // Looked at after a whole line was added, so a piece is never cut inside a line and may
        // exceed kTextPieceSize by part of one. The buffer is cleared right after the call, so a
        // sink that needs the text longer has to copy it.
        if (piece.size() >= kTextPieceSize) {
            sink(piece);
            piece.clear();
        }
    });
    // The rest below the limit. If no line was shown, the sink is not called at all.
    if (!piece.empty()) sink(piece);
}

std::string renderExplainText(const Explanation& explanation, const std::string& file, bool droppedOnly) {
    std::string out;
    renderExplainText(explanation, file, droppedOnly, [&](std::string_view piece) { out += piece; });
    return out;
}

std::string renderExplainJson(const Explanation& explanation, const std::string& file) {
    const LineIndex index(explanation.text);
    JsonWriter json;
    JsonExplainer explainer(json, index);
    json.beginObject();
    json.key("format").value("cssfilter-explain");
    json.key("formatVersion").value(1);
    // Passed on as it came, without the code page conversion that the sheet's texts get.
    json.key("file").value(file);
    json.key("result").value(static_cast<uint32_t>(explanation.result));
    if (explanation.result != 0) {
        json.key("resultMeaning").value(errorMeaning(explanation.result));
    } else {
        json.key("resultMeaning").null();
    }
    json.key("recordCount").value(explanation.recordCount);

    // Rules and skipped text interleaved by their place in the text.
    struct Item {
        // One of the two pointers is set, the other null. They point into `explanation`, whose
        // vectors do not change while the items are in use.
        size_t offset;
        const ExplainRule* rule;
        const ExplainSkip* skip;
    };
    std::vector<Item> items;
    for (const ExplainRule& rule : explanation.rules) items.push_back({rule.offset, &rule, nullptr});
    for (const ExplainSkip& skip : explanation.skips) items.push_back({skip.offset, nullptr, &skip});
    // Rules were added first and the sort is stable, so at equal offsets a rule precedes a skipped
    // text, the same order as in the text output.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.offset < b.offset; });
    json.key("items").beginArray();
    for (const Item& item : items) {
        if (item.rule != nullptr) explainer.rule(*item.rule);
        else explainer.skip(*item.skip);
    }
    json.endArray();

    json.key("dropped").beginArray();
    // A flat list of all losses beside the nested items, from the same lines as the text output.
    // It thus also holds losses that have no entry in a declaration's "drops", such as an empty
    // block or a piece that is not carried.
    for (const Line& line : explanationLines(explanation)) {
        if (!line.dropped) continue;
        json.beginObject();
        explainer.position(line.offset);
        json.key("message").value(utf8FromCodePage(line.text.substr(std::string_view("dropped: ").size())));
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return json.finish();
}

std::vector<ExplainLoss> explanationLosses(const Explanation& explanation) {
    std::vector<ExplainLoss> losses;
    // Not const, and the lines are a temporary that lives until the loop ends; each loss therefore
    // takes copies of its kind and message.
    for (Line& line : explanationLines(explanation)) {
        if (!line.dropped) continue;
        losses.push_back({line.offset, line.kind, line.text.substr(std::string_view("dropped: ").size())});
    }
    return losses;
}

std::string reasonKind(std::string_view reason) {
    // The tails are tried only on reasons that open by naming a var(). "var(--gap) is undefined
    // and has no fallback" becomes "a var() with no definition and no fallback", so different
    // names are counted together, while "var() nested more than 32 deep" has no name and passes
    // unchanged.
    if (reason.starts_with("var(--") || reason.starts_with("neither var(--")) {
        for (const VarReasonKind& known : kVarReasonKinds)
            if (reason.ends_with(known.tail)) return std::string(known.kind);
    }
    return std::string(reason);
}

}  // namespace cssfilter::cli
