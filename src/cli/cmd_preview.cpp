// cssfilter preview: the page that shows each style of a sheet as a browser renders it and as
// the host renders the record it became.
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/explain.h"
#include "cli/filter_binding.h"
#include "cli/host_memory.h"
#include "cli/io.h"
#include "cli/preview.h"
#include "cli/style_wrap.h"

namespace cssfilter::cli {

namespace {

constexpr OptionSpec kOptions[] = {{"output", 'o', true}, {"text", 0, true}};

// --style may be given again and again; the others once.
Arguments takeStyles(const Arguments& args, std::vector<std::string>& styles) {
    // Splits the arguments in two: style names go to `styles` in the order given, the rest is
    // returned in its old order for parseArguments, whose option table has no "style".
    Arguments rest;
    for (size_t i = 0; i < args.size(); ++i) {
        // The "--" itself is passed on with all that follows, so a "--style" after it is left for
        // parseArguments to judge.
        if (args[i] == "--") {
            rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        if (args[i].starts_with("--style=")) {
            styles.push_back(args[i].substr(8));
        } else if (args[i] == "--style") {
            if (i + 1 == args.size()) usageFailure("preview", "--style needs a style name");
            // Steps over the name as well, whatever it looks like: in "--style --" the second word
            // is taken as a name and does not end the options.
            styles.push_back(args[++i]);
        } else {
            rest.push_back(args[i]);
        }
    }
    return rest;
}

}  // namespace

int runPreview(const Arguments& args) {
    std::vector<std::string> styles;
    const ParsedArgs parsed = parseArguments("preview", takeStyles(args, styles), kOptions);
    const std::vector<uint8_t> text = hostText(readInput(parsed.file));
    const std::string file = parsed.file.empty() || parsed.file == "-" ? "<stdin>" : parsed.file;
    Output out(parsed.value("output"));

    // The sheet is imported twice: here for the reasons and fates, below through the bound filter
    // for the record bytes.
    const Explanation explanation = explainSheet(text);
    if (explanation.result != 0) callFailure("preview: the import", explanation.result);
    // The word processor's pane shows the records the filter itself hands over.
    const FilterEntryPoints filter = bindFilter();
    GlobalBlock block;
    const WORD result = filter.import(0, 0, reinterpret_cast<const char*>(text.data()), block.receive(), 0, 0);
    if (result != 0) callFailure("preview: the import", result);
    // The record views point into the locked block, so the lock has to outlast their use. Declared
    // after `block`, it is also released before it.
    const BlockLock lock(block.get());
    if (!lock.data()) fileFailure("cannot lock the StyleList block the filter returned");
    const std::vector<ByteView> records =
        styleListRecords(ByteView(static_cast<const uint8_t*>(lock.data()), lock.size()), "the StyleList");

    const PreviewModel model = buildPreview(explanation, records, file, styles);
    // Names must match a card exactly, case included, and are checked before the first piece of
    // the page is written.
    for (const std::string& style : styles) {
        bool found = false;
        for (const PreviewCard& card : model.cards) found = found || card.name == style;
        if (!found) fileFailure("preview: " + file + " has no record named '" + style + "'");
    }
    PreviewOptions options;
    options.sampleText = parsed.value("text");
    writePreviewPage(model, options, [&](std::string_view piece) { out.write(piece.data(), piece.size()); });
    out.commit();
    return kExitOk;
}

}  // namespace cssfilter::cli
