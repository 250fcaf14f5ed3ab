// cssfilter dump: the records of a StyleList or a StyleBlock, for people or as JSON.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/io.h"
#include "cli/record_dump.h"

namespace cssfilter::cli {

namespace {
constexpr OptionSpec kOptions[] = {{"json", 0, false}, {"style", 0, true}};
}

// The whole text is rendered before the output is opened, so a container that fails to decode or
// an unknown style writes nothing.
int runDump(const Arguments& args) {
    const ParsedArgs parsed = parseArguments("dump", args, kOptions);
    const std::vector<uint8_t> bytes = readInput(parsed.file);
    std::string text;
    try {
        const ShownContainer container = decodeContainer(ByteView(bytes.data(), bytes.size()));
        const std::string style = parsed.value("style");
        // An empty style means the option was absent, since parseArguments refuses an empty value.
        if (!style.empty() && std::none_of(container.records.begin(), container.records.end(),
                                           [&](const ShownRecord& record) { return record.name == style; })) {
            fileFailure("no style is named \"" + style + "\"");
        }
        text = parsed.has("json") ? renderJson(container, style) : renderText(container, style);
    } catch (CliFailure& failure) {
        // Caught by non-const reference, so the bare throw passes on this same failure with the
        // input's name in front and its status unchanged.
        failure.message = inputName(parsed.file) + ": " + failure.message;
        throw;
    }
    Output out("-");
    out.write(text);
    out.commit();
    return kExitOk;
}

}  // namespace cssfilter::cli
