#pragma once
// explain --format sarif: the losses of an explanation as a SARIF 2.1.0 log, so that editors
// and code-scanning services show them at their place in the sheet.
#include <string>
#include <string_view>

#include "cli/explain.h"

namespace cssfilter::cli {

// One rule per kind of loss, one result per "dropped:" line; `file` names the sheet as
// explain's lines do ("<stdin>" for standard input).
std::string renderExplainSarif(const Explanation& explanation, const std::string& file);

// What a kind of loss (ExplainLoss::kind) means, in a line; null for a word that is none.
const char* lossKindDescription(std::string_view kind);

}  // namespace cssfilter::cli
