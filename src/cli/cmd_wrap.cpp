// cssfilter wrap: a StyleList's records, as the host holds them, in the smallest StyleBlock the
// export takes.
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/io.h"
#include "cli/style_wrap.h"
#include "common/bytes.h"

namespace cssfilter::cli {

namespace {

constexpr OptionSpec kOptions[] = {{"output", 'o', true}, {"as-imported", 0, false}};

}  // namespace

int runWrap(const Arguments& args) {
    const ParsedArgs parsed = parseArguments("wrap", args, kOptions);
    const std::string outPath = parsed.value("output");
    // An empty path and "-" both mean standard output. The test comes before the input is read, so
    // a doomed call does not wait for it.
    if ((outPath.empty() || outPath == "-") && stdoutIsTerminal()) {
        usageFailure("wrap", "the StyleBlock is binary: give -o OUT or redirect standard output");
    }
    Output out(outPath, parsed.file, OutputContent::Binary);
    const std::vector<uint8_t> bytes = readInput(parsed.file);
    const std::string name = inputName(parsed.file);
    const ByteView file(bytes.data(), bytes.size());

    // Without the option the records take the same form that roundtrip exports.
    const RecordForm form = parsed.has("as-imported") ? RecordForm::AsImported : RecordForm::AsTheHostHoldsThem;
    // The record views point into `bytes`; wrapRecords returns a vector of its own, complete
    // before the first write.
    const std::vector<uint8_t> block = wrapRecords(styleListRecords(file, name), name, form);

    out.write(block.data(), block.size());
    out.commit();
    return kExitOk;
}

}  // namespace cssfilter::cli
