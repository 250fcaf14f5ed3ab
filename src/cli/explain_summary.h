#pragma once
// explain's summary: how many records a sheet gives, how many declarations are kept, spread,
// overridden and dropped, and the commonest reasons for the drops; and explain's filters.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "cli/explain.h"

namespace cssfilter::cli {

struct ExplainSummary {
    size_t files = 0;
    uint64_t records = 0;
    size_t kept = 0;
    size_t spread = 0;
    size_t overridden = 0;
    size_t dropped = 0;
    std::map<std::string, size_t> reasons;  // of the dropped lines

    void add(const ExplainSummary& other);
};

// What a line of explain's text says: the word after "FILE:LINE:COL: " up to its colon
// ("kept", "dropped", ...), "" for none; `rest`, when given, gets what follows "WORD: ".
std::string_view lineKind(std::string_view line, std::string_view* rest = nullptr);

// The "dropped:" lines of explain's full text: what it shows with --dropped, without a second
// rendering of a large sheet.
std::string droppedLines(std::string_view shown);

// Counts the lines of `shown`, explain's full text form of `explanation`, by what they say.
ExplainSummary summarize(const Explanation& explanation, const std::string& shown);

// The same for text that comes in pieces of whole lines: a summary of `explanation` with no
// line counted yet, then each piece added to it.
ExplainSummary emptySummary(const Explanation& explanation);
void countLines(ExplainSummary& summary, std::string_view shown);

// "12 records; declarations: 40 kept, 5 spread, 2 overridden, 7 dropped; most common reasons:
// unknown property (3), ..." (at most five reasons).
std::string summaryText(const ExplainSummary& summary);

// Only the rules that have a selector spelled `selector` (when not empty) and, within them,
// only the declarations of the property `property` (when not empty, any letter case; a
// shorthand also matches the single properties it became). Skipped text goes when either is set.
Explanation filterExplanation(const Explanation& explanation, const std::string& selector, const std::string& property);

}  // namespace cssfilter::cli
