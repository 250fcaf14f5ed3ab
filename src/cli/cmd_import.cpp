// cssfilter import: CSS text through QV_Import into the StyleList block it hands over.
#include <string>
#include <utility>
#include <vector>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/filter_binding.h"
#include "cli/host_memory.h"
#include "cli/io.h"
#include "cli/style_wrap.h"
#include "cli/utf16_hint.h"

namespace cssfilter::cli {

namespace {

constexpr OptionSpec kOptions[] = {{"output", 'o', true}};

}  // namespace

int runImport(const Arguments& args) {
    const ParsedArgs parsed = parseArguments("import", args, kOptions);
    const std::string outPath = parsed.value("output");
    if ((outPath.empty() || outPath == "-") && stdoutIsTerminal()) {
        usageFailure("import", "the StyleList is binary: give -o OUT or redirect standard output");
    }
    const std::string subject = commandSubject("import", parsed.file);
    Output out(outPath, parsed.file, OutputContent::Binary);
    std::vector<uint8_t> raw = readInput(parsed.file);
    refuseUnmarkedUtf16(subject, raw);
    const std::vector<uint8_t> text = hostText(std::move(raw));
    const FilterEntryPoints filter = bindFilter();

    GlobalBlock styles;
    const WORD result = filter.import(0, 0, reinterpret_cast<const char*>(text.data()), styles.receive(), 0, 0);
    if (result != 0) callFailure(subject, result);
    {
        const BlockLock lock(styles.get());
        if (!lock.data()) fileFailure("cannot lock the StyleList block the filter returned");
        out.write(lock.data(), lock.size());
    }
    out.commit();
    return kExitOk;
}

}  // namespace cssfilter::cli
