// cssfilter dump: the records of a StyleList or a StyleBlock, for people or as JSON.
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

int runDump(const Arguments& args) {
    const ParsedArgs parsed = parseArguments("dump", args, kOptions);
    const std::vector<uint8_t> bytes = readInput(parsed.file);
    std::string text;
    try {
        ShownContainer container = decodeContainer(ByteView(bytes.data(), bytes.size()));
        if (parsed.has("style")) {
            const std::string style = parsed.value("style");
            std::erase_if(container.records, [&](const ShownRecord& record) { return record.name != style; });
            if (container.records.empty()) fileFailure("no style is named \"" + style + "\"");
        }
        text = parsed.has("json") ? renderJson(container) : renderText(container);
    } catch (CliFailure& failure) {
        failure.message = inputName(parsed.file) + ": " + failure.message;
        throw;
    }
    Output out("-");
    out.write(text);
    out.commit();
    return kExitOk;
}

}  // namespace cssfilter::cli
