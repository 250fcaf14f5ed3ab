/*
 * Reads explain's text back line by line and turns it into counts, so the figures follow what was
 * shown instead of a second walk over the rules. lineKind splits a line into its kind and the
 * rest; droppedLines and countLines both rely on it, and countLines also takes the reason from the
 * end of a dropped line. A summary starts in emptySummary, grows through countLines and add, and
 * becomes one line in summaryText. filterExplanation stands apart and works on the structured
 * explanation, not on text.
 */
#include "cli/explain_summary.h"

#include <algorithm>
#include <vector>

#include "cli/css_terms.h"

namespace cssfilter::cli {

namespace {

// Folds A to Z only, so the result does not depend on the locale and the bytes of multi-byte
// characters pass unchanged.
std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The reason at the end of a dropped line: its last parenthesized part.
std::string reasonOf(std::string_view line) {
    if (line.empty() || line.back() != ')') return "no reason given";
    int depth = 0;
    // Walks back from the final ')' and stops at the '(' that balances it, so nested parentheses
    // stay inside the reason: "x (a (b))" gives "a (b)".
    for (size_t i = line.size(); i-- > 0;) {
        if (line[i] == ')') ++depth;
        if (line[i] == '(' && --depth == 0) return std::string(line.substr(i + 1, line.size() - i - 2));
    }
    return "no reason given";
}

}  // namespace

// Both views point into `line`, so they are valid only as long as its characters are. Without a
// place in the line, `rest` is left as the caller had it.
std::string_view lineKind(std::string_view line, std::string_view* rest) {
    std::string_view ignored;
    std::string_view& after = rest != nullptr ? *rest : ignored;
    // The place is the first ": " after two numbers, so a file name with colons does no harm.
    size_t at = 0;
    for (;;) {
        const size_t colon = line.find(": ", at);
        if (colon == std::string_view::npos) return {};
        size_t back = colon;
        while (back > 0 && line[back - 1] >= '0' && line[back - 1] <= '9') --back;
        // In "a: b.css:12:5: kept: x" the first ": " has no digits before it and is passed over;
        // the one after 5 has digits with a colon before them, so "kept" is the kind.
        if (back < colon && back > 0 && line[back - 1] == ':') {
            after = line.substr(colon + 2);
            const size_t end = after.find(':');
            if (end == std::string_view::npos) return {};
            const std::string_view kind = after.substr(0, end);
            // A line that ends right after the kind's colon has nothing to skip to, and substr
            // would throw past the end, so the rest is empty.
            after = end + 2 <= after.size() ? after.substr(end + 2) : std::string_view();
            return kind;
        }
        at = colon + 1;
    }
}

std::string droppedLines(std::string_view shown) {
    std::string out;
    size_t at = 0;
    while (at < shown.size()) {
        size_t end = shown.find('\n', at);
        // The newline belongs to the copied line; a last line without one is copied without one.
        end = end == std::string_view::npos ? shown.size() : end + 1;
        if (lineKind(shown.substr(at, end - at)) == "dropped") out.append(shown.substr(at, end - at));
        at = end;
    }
    return out;
}

void ExplainSummary::add(const ExplainSummary& other) {
    files += other.files;
    records += other.records;
    kept += other.kept;
    spread += other.spread;
    overridden += other.overridden;
    dropped += other.dropped;
    // A reason not met before starts at zero in the map, so new and known reasons add up alike.
    for (const auto& [reason, count] : other.reasons) reasons[reason] += count;
}

ExplainSummary emptySummary(const Explanation& explanation) {
    ExplainSummary summary;
    summary.files = 1;
    summary.records = explanation.recordCount;
    return summary;
}

ExplainSummary summarize(const Explanation& explanation, const std::string& shown) {
    ExplainSummary summary = emptySummary(explanation);
    countLines(summary, shown);
    return summary;
}

// Adds to what the summary already holds, and leaves files and records alone, so it can run once
// for each piece. A line split between two pieces would not be recognized as one line.
void countLines(ExplainSummary& summary, std::string_view shown) {
    size_t at = 0;
    while (at < shown.size()) {
        size_t end = shown.find('\n', at);
        if (end == std::string_view::npos) end = shown.size();
        const std::string_view line(shown.data() + at, end - at);
        std::string_view rest = line;
        const std::string_view kind = lineKind(line, &rest);
        if (kind == "kept") ++summary.kept;
        if (kind == "spread") ++summary.spread;
        if (kind == "overridden") ++summary.overridden;
        if (kind == "dropped") {
            ++summary.dropped;
            // Drops are grouped by what reasonKind returns, so reasons it maps to the same string
            // share one count.
            ++summary.reasons[reasonKind(reasonOf(rest))];
        }
        at = end + 1;
    }
}

std::string summaryText(const ExplainSummary& summary) {
    std::string text = std::to_string(summary.records) + (summary.records == 1 ? " record" : " records") +
                       "; declarations: " + std::to_string(summary.kept) + " kept, " + std::to_string(summary.spread) +
                       " spread, " + std::to_string(summary.overridden) + " overridden, " +
                       std::to_string(summary.dropped) + " dropped";
    std::vector<std::pair<std::string, size_t>> reasons(summary.reasons.begin(), summary.reasons.end());
    // The map hands the reasons over in alphabetical order and the stable sort keeps that order
    // among equal counts: a 2, b 5, c 2 becomes b, a, c. The output is therefore the same on each
    // run.
    std::stable_sort(reasons.begin(), reasons.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (reasons.size() > 5) reasons.resize(5);
    for (size_t i = 0; i < reasons.size(); ++i) {
        text += (i == 0 ? "; most common reasons: " : ", ") + reasons[i].first + " (" +
                std::to_string(reasons[i].second) + ")";
    }
    return text;
}

Explanation filterExplanation(const Explanation& explanation, const std::string& selector, const std::string& property) {
    Explanation filtered;
    filtered.text = explanation.text;
    filtered.result = explanation.result;
    filtered.recordCount = explanation.recordCount;
    const std::string wanted = lowered(property);
    for (const ExplainRule& rule : explanation.rules) {
        if (!selector.empty() && std::none_of(rule.selectors.begin(), rule.selectors.end(),
                                              [&](const ExplainSelector& s) { return s.text == selector; })) {
            continue;
        }
        // The declarations are erased from a copy, since the caller's explanation must stay whole.
        ExplainRule kept = rule;
        if (!wanted.empty()) {
            std::erase_if(kept.declarations, [&](const ExplainDeclaration& declaration) {
                if (lowered(declaration.name) == wanted) return false;
                return std::none_of(declaration.pieces.begin(), declaration.pieces.end(), [&](const ExplainPiece& piece) {
                    return lowered(propertyName(piece.id)) == wanted;
                });
            });
            // A rule left without declarations goes too, but only when a property was asked for; a
            // selector alone keeps its rules as they are.
            if (kept.declarations.empty()) continue;
        }
        filtered.rules.push_back(std::move(kept));
    }
    if (selector.empty() && property.empty()) filtered.skips = explanation.skips;
    return filtered;
}

}  // namespace cssfilter::cli
