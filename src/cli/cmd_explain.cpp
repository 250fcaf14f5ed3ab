// cssfilter explain: what the import makes of each declaration of a sheet, and why the host
// does not get what it drops.
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/explain.h"
#include "cli/io.h"
#include "cli/sarif.h"
#include "cli/style_wrap.h"

namespace cssfilter::cli {

namespace {
constexpr OptionSpec kOptions[] = {{"json", 0, false}, {"dropped", 0, false}, {"format", 0, true}};
}

int runExplain(const Arguments& args) {
    const ParsedArgs parsed = parseArguments("explain", args, kOptions);
    const std::string format = parsed.value("format");
    if (parsed.has("format") && format != "text" && format != "json" && format != "sarif")
        usageFailure("explain", "--format takes text, json or sarif");
    if (parsed.has("format") && (parsed.has("json") || parsed.has("dropped")))
        usageFailure("explain", "--format does not go with --json or --dropped");
    const bool json = parsed.has("json") || format == "json";
    const bool droppedOnly = parsed.has("dropped");
    if (json && droppedOnly) usageFailure("explain", "--json and --dropped do not go together");
    const std::vector<uint8_t> text = hostText(readInput(parsed.file));
    const std::string file = parsed.file.empty() || parsed.file == "-" ? "<stdin>" : parsed.file;

    const Explanation explanation = explainSheet(text);
    Output out("-");
    out.write(format == "sarif" ? renderExplainSarif(explanation, file)
              : json            ? renderExplainJson(explanation, file) : renderExplainText(explanation, file, droppedOnly));
    out.commit();
    if (explanation.result != 0) callFailure("explain: the import", explanation.result);
    return kExitOk;
}

}  // namespace cssfilter::cli
