// cssfilter explain: what the import makes of each declaration of a sheet, and why the host
// does not get what it drops.
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/explain.h"
#include "cli/io.h"
#include "cli/style_wrap.h"
#include "cli/utf16_hint.h"

namespace cssfilter::cli {

namespace {
constexpr OptionSpec kOptions[] = {{"json", 0, false}, {"dropped", 0, false}};

// "FILE:LINE:COL: dropped: ..." lines as editors' problem matchers read them, with
// "warning: " before "dropped:".
std::string asWarnings(const std::string& lines, const std::string& file) {
    std::string out;
    out.reserve(lines.size() + lines.size() / 8);
    size_t at = 0;
    while (at < lines.size()) {
        size_t end = lines.find('\n', at);
        end = end == std::string::npos ? lines.size() : end + 1;
        size_t mark = at + file.size() + 1;
        for (int field = 0; field < 2 && mark < end; ++field) {
            while (mark < end && lines[mark] >= '0' && lines[mark] <= '9') ++mark;
            ++mark;  // the colon after the line, then after the column
        }
        if (mark < end && lines[mark] == ' ') ++mark;
        if (mark > end) mark = end;
        out.append(lines, at, mark - at);
        out += "warning: ";
        out.append(lines, mark, end - mark);
        at = end;
    }
    return out;
}
}  // namespace

int runExplain(const Arguments& args) {
    const ParsedArgs parsed = parseArguments("explain", args, kOptions);
    const bool json = parsed.has("json");
    const bool droppedOnly = parsed.has("dropped");
    if (json && droppedOnly) usageFailure("explain", "--json and --dropped do not go together");
    const std::string subject = commandSubject("explain", parsed.file);
    const std::vector<uint8_t> raw = readInput(parsed.file);
    refuseUnmarkedUtf16(subject, raw);
    const std::vector<uint8_t> text = hostText(raw);
    const std::string file = parsed.file.empty() || parsed.file == "-" ? "<stdin>" : parsed.file;

    const Explanation explanation = explainSheet(text);
    Output out("-");
    if (json) {
        out.write(renderExplainJson(explanation, file));
    } else if (droppedOnly) {
        out.write(asWarnings(renderExplainText(explanation, file, true), file));
    } else {
        out.write(renderExplainText(explanation, file, false));
    }
    out.commit();
    if (explanation.result != 0) callFailure(subject, explanation.result, "the import ");
    return kExitOk;
}

}  // namespace cssfilter::cli
