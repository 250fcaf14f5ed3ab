// cssfilter import: CSS text through QV_Import into the StyleList block it hands over.
#include <string>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/filter_binding.h"
#include "cli/host_input.h"
#include "cli/host_memory.h"
#include "cli/io.h"
#include "cli/utf16_hint.h"

#ifndef _WIN32
#include "platform/native_host.h"
#endif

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
    const HostInput text = readHostInput(parsed.file);
    refuseUnmarkedUtf16(subject, text.bytes());
    const FilterEntryPoints filter = bindFilter();

    GlobalBlock styles;
    bool inOutput = false;
    WORD result = 0;
    {
#ifndef _WIN32
        // The StyleList is made in the file that replaces OUT: its bytes need no copy and no write.
        platform::FileBackedBlockScope placement(out.replacementFile());
        // The StyleList is placed once the sheet has been read: from then on the input's pages
        // need not be held as well as the output's.
        placement.whenPlaced([](void* input) { static_cast<const HostInput*>(input)->releaseCachedPages(); },
                             const_cast<HostInput*>(&text));
#endif
        result = filter.import(0, 0, text.text(), styles.receive(), 0, 0);
#ifndef _WIN32
        inOutput = result == 0 && placement.holds(styles.get());
        // A full disk fails the block's growth: told as the write that would have failed.
        if (result != 0 && placement.error() != 0) {
            outputFailure("cannot write " + out.name() + ": " + systemErrorText(placement.error()));
        }
#endif
    }
    if (result != 0) callFailure(subject, result);
    if (!inOutput) {
        const BlockLock lock(styles.get());
        if (!lock.data()) fileFailure("cannot lock the StyleList block the filter returned");
        out.write(lock.data(), lock.size());
    }
    out.commit();
    return kExitOk;
}

}  // namespace cssfilter::cli
