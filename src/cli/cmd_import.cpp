// cssfilter import: CSS text through QV_Import into the StyleList block it hands over.
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/filter_binding.h"
#include "cli/host_memory.h"
#include "cli/io.h"

namespace cssfilter::cli {

namespace {

constexpr OptionSpec kOptions[] = {{"output", 'o', true}};

bool startsWithUtf16Mark(const std::vector<uint8_t>& text) {
    return text.size() >= 2 && ((text[0] == 0xFF && text[1] == 0xFE) || (text[0] == 0xFE && text[1] == 0xFF));
}

// The text as the host passes it: NUL-terminated, with a whole zero unit after UTF-16.
std::vector<uint8_t> terminated(std::vector<uint8_t> text) {
    if (startsWithUtf16Mark(text)) {
        if (text.size() % 2 != 0) text.push_back(0);
        text.push_back(0);
        text.push_back(0);
    } else {
        text.push_back(0);
    }
    return text;
}

}  // namespace

int runImport(const Arguments& args) {
    const ParsedArgs parsed = parseArguments("import", args, kOptions);
    const std::string outPath = parsed.value("output");
    if ((outPath.empty() || outPath == "-") && stdoutIsTerminal()) {
        usageFailure("import", "the StyleList is binary: give -o OUT or redirect standard output");
    }
    const std::vector<uint8_t> text = terminated(readInput(parsed.file));
    Output out(outPath);
    const FilterEntryPoints filter = bindFilter();

    GlobalBlock styles;
    const WORD result = filter.import(0, 0, reinterpret_cast<const char*>(text.data()), styles.receive(), 0, 0);
    if (result != 0) callFailure("import", result);
    {
        const BlockLock lock(styles.get());
        if (!lock.data()) fileFailure("cannot lock the StyleList block the filter returned");
        out.write(lock.data(), lock.size());
    }
    out.commit();
    return kExitOk;
}

}  // namespace cssfilter::cli
