// cssfilter explain: what the import makes of each declaration of a sheet, and why the host
// does not get what it drops.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/explain.h"
#include "cli/explain_summary.h"
#include "cli/io.h"
#include "cli/sarif.h"
#include "cli/style_wrap.h"
#include "cli/utf16_hint.h"

namespace cssfilter::cli {

namespace {
constexpr OptionSpec kOptions[] = {{"json", 0, false},     {"dropped", 0, false},  {"summary", 0, false},
                                   {"property", 0, true}, {"selector", 0, true}, {"format", 0, true}};

// Inputs larger than this get a progress line on a terminal while they are read and imported.
constexpr size_t kProgressSize = size_t{4} << 20;

// "FILE:LINE:COL: dropped: ..." lines as editors' problem matchers read them, with
// "warning: " before "dropped:".
std::string asWarnings(std::string_view lines, const std::string& file) {
    std::string out;
    out.reserve(lines.size() + lines.size() / 8);
    size_t at = 0;
    while (at < lines.size()) {
        size_t end = lines.find('\n', at);
        end = end == std::string_view::npos ? lines.size() : end + 1;
        size_t mark = at + file.size() + 1;
        for (int field = 0; field < 2 && mark < end; ++field) {
            while (mark < end && lines[mark] >= '0' && lines[mark] <= '9') ++mark;
            ++mark;  // the colon after the line, then after the column
        }
        if (mark < end && lines[mark] == ' ') ++mark;
        if (mark > end) mark = end;
        out.append(lines.substr(at, mark - at));
        out += "warning: ";
        out.append(lines.substr(mark, end - mark));
        at = end;
    }
    return out;
}
}  // namespace

int runExplain(const Arguments& args) {
    const ParsedArgs parsed = parseArguments("explain", args, kOptions, true, true);
    const std::string format = parsed.value("format");
    if (parsed.has("format") && format != "text" && format != "json" && format != "sarif")
        usageFailure("explain", "--format takes text, json or sarif");
    if (parsed.has("format") && (parsed.has("json") || parsed.has("dropped")))
        usageFailure("explain", "--format does not go with --json or --dropped");
    const bool sarif = format == "sarif";
    // Both are one document for one file: no summary, no filters, no dropped-only form.
    const bool json = parsed.has("json") || format == "json" || sarif;
    const std::string form = sarif ? "--format sarif" : "--json";
    const bool droppedOnly = parsed.has("dropped");
    const bool summaryOnly = parsed.has("summary");
    const std::string property = parsed.value("property");
    const std::string selector = parsed.value("selector");
    if (json && droppedOnly) usageFailure("explain", form + " and --dropped do not go together");
    if (json && summaryOnly) usageFailure("explain", form + " and --summary do not go together");
    if (json && (!property.empty() || !selector.empty())) {
        usageFailure("explain", "--property and --selector go with the text form, not " + form);
    }
    std::vector<std::string> files = parsed.files;
    if (files.empty()) files.push_back("-");
    if (json && files.size() > 1) usageFailure("explain", form + " takes one file");

    Output out("-");
    ExplainSummary total;
    int status = kExitOk;
    for (const std::string& path : files) {
        const std::string subject = commandSubject("explain", path);
        const std::string file = path.empty() || path == "-" ? "<stdin>" : path;
        try {
            const bool progress = stderrIsTerminal() && path != "-" && fileSize(path) > kProgressSize;
            if (progress) std::fprintf(stderr, "cssfilter: %s: reading and importing...", subject.c_str());
            std::vector<uint8_t> raw = readInput(path);
            refuseUnmarkedUtf16(subject, raw);
            const Explanation whole = explainSheet(hostText(std::move(raw)));
            if (progress) clearProgressLine();
            std::optional<Explanation> filtered;
            if (!property.empty() || !selector.empty()) filtered = filterExplanation(whole, selector, property);
            const Explanation& explanation = filtered ? *filtered : whole;
            if (json) {
                out.write(sarif ? renderExplainSarif(explanation, file) : renderExplainJson(explanation, file));
            } else {
                // Each piece of lines is counted and written as it is made, never the whole text at once.
                ExplainSummary summary = emptySummary(explanation);
                renderExplainText(explanation, file, false, [&](std::string_view piece) {
                    countLines(summary, piece);
                    if (summaryOnly) return;
                    if (droppedOnly) {
                        out.write(asWarnings(droppedLines(piece), file));
                    } else {
                        out.write(piece.data(), piece.size());
                    }
                });
                // A failed import ends with its failure instead of a summary.
                if (explanation.result == 0) {
                    total.add(summary);
                    if (summaryOnly) {
                        out.write(file + ": " + summaryText(summary) + "\n");
                    } else {
                        std::fflush(stdout);
                        std::fprintf(stderr, "cssfilter: %s: %s\n", subject.c_str(), summaryText(summary).c_str());
                    }
                }
            }
            if (explanation.result != 0) callFailure(subject, explanation.result, "the import ");
        } catch (const CliFailure& failure) {
            // One sheet's failure does not stop the others; a failed output does.
            if (files.size() == 1 || failure.status == kExitOutput || failure.status == kExitUsage) throw;
            std::fprintf(stderr, "cssfilter: %s\n", failure.message.c_str());
            if (status == kExitOk) status = failure.status;
        }
    }
    if (files.size() > 1 && !json) {
        const std::string line = "total of " + std::to_string(total.files) + (total.files == 1 ? " file: " : " files: ") +
                                 summaryText(total);
        if (summaryOnly) {
            out.write(line + "\n");
        } else {
            std::fprintf(stderr, "cssfilter: explain: %s\n", line.c_str());
        }
    }
    out.commit();
    return status;
}

}  // namespace cssfilter::cli
