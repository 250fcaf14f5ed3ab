// cssfilter: a small host for the style-sheet filter. Each command calls the filter's
// entry points the way the host word processor does and shows or stores what comes back.
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "cli/args.h"
#include "cli/cli.h"

#ifndef CSSFILTER_VERSION
// Used when the build defines no version; --version then prints "cssfilter 0".
#define CSSFILTER_VERSION "0"
#endif

namespace cssfilter::cli {

namespace {

// One row of the command table. help goes out as it stands, so a percent sign in it is plain text;
// run gets the arguments after the command's name, and its result becomes the exit status unless
// the final flush in main fails.
struct Command {
    const char* name;
    const char* summary;
    const char* help;
    int (*run)(const Arguments&);
};

// This text is a printf format: its one %s takes the command list that printToolHelp builds, and a
// literal percent sign would have to be written %%. The exit statuses it promises are set
// elsewhere, by the commands, by CliFailure and by main, so a change there has to be carried over
// here.
constexpr const char* kToolHelp =
    "Usage: cssfilter COMMAND [OPTIONS] [FILE|-]\n"
    "\n"
    "Drives the CSS style-sheet filter the way the host word processor does: CSS text\n"
    "in, the host's binary style records out, and back.\n"
    "\n"
    "Commands:\n"
    "%s"
    "\n"
    "Options:\n"
    "  -h, --help         show this help; after a command, that command's help\n"
    "      --version      show the version\n"
    "\n"
    "FILE is read as it stands; with - or no FILE, standard input is read. Output goes\n"
    "to standard output unless -o OUT is given; OUT is replaced only when the command\n"
    "succeeds. A link's file is replaced and the link stays; a device, a FIFO or a\n"
    "socket is written in place; a file you may not write, or the input file itself,\n"
    "is refused. An interrupted run leaves no temporary file. Binary output is never\n"
    "written to a terminal.\n"
    "\n"
    "Exit status: 0 on success; the filter's error code when its call fails; 1 when\n"
    "an input cannot be read or is malformed; 2 for a usage error; 5 when the output\n"
    "cannot be written (OUT refused or not created, a full disk), the filter's own\n"
    "code for a failed output, whichever way the output goes.\n";

// The single source for dispatch, for the list in the tool's help and for each command's own help,
// so a new row serves all three. The list shows the rows in this order. A name must stay under 19
// characters, or printToolHelp's column leaves no blank after it, and must not be one of the words
// run tests first (help, --help, -h, --version), or the row could not be reached as a command.
constexpr Command kCommands[] = {
    {"info", "show what the filter reports about itself (GetFilterInfo)",
     "Usage: cssfilter info\n"
     "\n"
     "Calls GetFilterInfo with a 56-byte record and shows its fields by name.\n",
     runInfo},
    {"import", "convert CSS text to a StyleList (QV_Import)",
     "Usage: cssfilter import [FILE|-] [-o OUT]\n"
     "\n"
     "Runs QV_Import on the bytes of FILE as they stand (8-bit text in the system code\n"
     "page, UTF-16 with a byte-order mark, or UTF-8 with a byte-order mark) and writes\n"
     "the StyleList block it returns, byte for byte.\n"
     "\n"
     "Options:\n"
     "  -o, --output OUT   write to OUT instead of standard output\n",
     runImport},
    {"export", "convert a StyleBlock to CSS text (QV_Export)",
     "Usage: cssfilter export [FILE|-] [-o OUT] [--memory] [--skip-refused]\n"
     "\n"
     "Runs QV_Export on a StyleBlock file and writes the CSS text. The filter writes\n"
     "through a file handle on OUT (or on standard output); with --memory it returns\n"
     "the text in a memory block, which is then written out. Both give the same bytes.\n"
     "A StyleList (import output) must be wrapped into a StyleBlock first (see wrap).\n"
     "\n"
     "The export refuses a style whose name holds a character that cannot stand in a\n"
     "selector (error 11); each such style is named with its character. With\n"
     "--skip-refused those styles are left out and the others are exported, from a\n"
     "block that holds only them.\n"
     "\n"
     "Options:\n"
     "  -o, --output OUT   write to OUT instead of standard output\n"
     "      --memory       ask the filter for memory output\n"
     "      --skip-refused leave out the styles the export refuses\n",
     runExport},
    {"dump", "show the records of a StyleList or a StyleBlock",
     "Usage: cssfilter dump [FILE|-] [--json] [--style NAME]\n"
     "\n"
     "Decodes a StyleList (import output) or a StyleBlock (export input), told apart\n"
     "by its header: each record's position, name, style kind and based-on style,\n"
     "every fixed field that is set or present (colours as #rrggbb, lengths in twips\n"
     "and points, flag words as names), and each attribute item with its value and\n"
     "payload and, for table parts, the TableFormat fields.\n"
     "\n"
     "Options:\n"
     "      --json         write one JSON document instead of text\n"
     "      --style NAME   only the records of the style NAME, as a selector spells it\n",
     runDump},
    {"wrap", "wrap a StyleList into a StyleBlock that export accepts",
     "Usage: cssfilter wrap [FILE|-] [-o OUT] [--as-imported]\n"
     "\n"
     "Wraps the records of a StyleList into the smallest StyleBlock that the export\n"
     "accepts, so that import output can be exported:\n"
     "\n"
     "  cssfilter import sheet.css -o sheet.lst\n"
     "  cssfilter wrap sheet.lst -o sheet.blk\n"
     "  cssfilter export sheet.blk\n"
     "\n"
     "Each record is given what the host holds for a field its style does not set\n"
     "(the import leaves such fields at zero): listType 1 (no list), textColor\n"
     "0x40000000, backColor 0x80000000, and 0 for the other character and paragraph\n"
     "fields whose presence bit is clear. Names, items and set fields stay as they\n"
     "are.\n"
     "\n"
     "Options:\n"
     "  -o, --output OUT   write to OUT instead of standard output\n"
     "      --as-imported  wrap the records byte for byte as the import gave them\n",
     runWrap},
    {"roundtrip", "import a sheet and export it again: the CSS the host writes back",
     "Usage: cssfilter roundtrip [FILE|-] [-o OUT] [--skip-refused] [--check]\n"
     "\n"
     "Imports the CSS text with QV_Import, wraps the StyleList's records into a\n"
     "StyleBlock and exports that with QV_Export: the CSS text the host would write\n"
     "back for the sheet it read, byte for byte (CR LF line ends).\n"
     "\n"
     "The export refuses a style whose name holds a character that cannot stand in a\n"
     "selector (error 11); each such style is named with its character. With\n"
     "--skip-refused those styles are left out and the others are exported.\n"
     "\n"
     "The records are wrapped as the host holds them (see wrap). The export writes no\n"
     "display, so a character style comes back as a paragraph style.\n"
     "\n"
     "With --check, the CSS is imported again and compared with the first import,\n"
     "style by style; instead of the CSS, each declaration whose effect did not come\n"
     "back is shown, then a count:\n"
     "  FILE:LINE:COL: warning: did not survive the round trip: style \"S\": ...\n"
     "The exit status is then 1 when any declaration did not survive.\n"
     "\n"
     "Options:\n"
     "  -o, --output OUT   write to OUT instead of standard output\n"
     "      --skip-refused leave out the styles the export refuses\n"
     "      --check        show the declarations that do not survive the round trip\n",
     runRoundtrip},
    {"explain", "show what the import keeps, spreads and drops, line by line",
     "Usage: cssfilter explain [FILE...|-] [--json | --dropped | --summary]\n"
     "                         [--property NAME] [--selector TEXT] [--format FORMAT]\n"
     "\n"
     "Imports the CSS text inside this program, with an observer the DLL never has, and\n"
     "shows for every part of the sheet, in document order, at FILE:LINE:COL:\n"
     "  rule:        a rule and its selectors; style: the record each selector became\n"
     "  kept:        a declaration kept as written (or as the reader reads it)\n"
     "  spread:      a shorthand and the single properties it became\n"
     "  overridden:  a declaration that a later one for the same style replaces\n"
     "  dropped:     what the host does not get, and why\n"
     "  skipped:     HTML comment markers, which are passed over\n"
     "Columns count characters of the text after decoding; standard input is named\n"
     "<stdin>. When the import itself fails, the lines come first, then the failure.\n"
     "\n"
     "After the lines, one summary line goes to standard error: the records, the\n"
     "declarations kept, spread, overridden and dropped, and the five commonest\n"
     "reasons for the drops. Several files are explained one after the other, each\n"
     "with its summary, then a total; one that cannot be read or imported is named\n"
     "and the others go on (the exit status is then that of the first failure). An\n"
     "input of more than 4 MB shows a progress line on a terminal while it is\n"
     "imported.\n"
     "\n"
     "Options:\n"
     "      --dropped      only the dropped: lines, one per loss, as compilers give\n"
     "                     warnings: FILE:LINE:COL: warning: dropped: ...\n"
     "      --json         one JSON document (schema/explain.schema.json), one file\n"
     "      --summary      only the summary lines, on standard output\n"
     "      --property NAME\n"
     "                     only the declarations of the property NAME (a shorthand\n"
     "                     shows for each single property it sets)\n"
     "      --selector TEXT\n"
     "                     only the rules with the selector TEXT\n"
     "      --format FORMAT text (the default), json, or sarif: the losses as a SARIF\n"
     "                     2.1.0 log for editors and code-scanning tools, one file\n",
     runExplain},
    {"preview", "write an HTML page that shows each style as a browser and as the host renders it",
     "Usage: cssfilter preview [FILE|-] [-o OUT.html] [--style NAME]... [--text SAMPLE]\n"
     "\n"
     "Imports the sheet and writes one self-contained HTML page: a summary with the\n"
     "losses by reason and by property, then a card per record, in document order, with\n"
     "a sample text twice, side by side: in a browser, with the sheet's declarations for\n"
     "that style applied as written, and in the word processor, rendered from the\n"
     "record's fields alone. Under each card are the declarations that did not reach\n"
     "the record, at FILE:LINE:COL, and the rules that name the style. A filter box\n"
     "picks styles by name or by a property they lose; #style-NAME links to one card.\n"
     "\n"
     "Options:\n"
     "  -o, --output OUT   write to OUT instead of standard output\n"
     "      --style NAME   only the record of this style; may be given more than once\n"
     "      --text SAMPLE  the sample text of every card instead of the built-in ones\n",
     runPreview},
};

// Compares whole names, case included, with no abbreviations: "imp" does not find import. The
// result points into the static table, so it stays valid for the whole run; null means an unknown
// name, which both callers test before they use it.
const Command* findCommand(const std::string& name) {
    for (const Command& command : kCommands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

void printToolHelp() {
    std::string list;
    for (const Command& command : kCommands) {
        std::string line = std::string("  ") + command.name;
        // Pads the name to a fixed column so that the summaries line up: "  info" has 6 characters
        // and gets 15 blanks. resize would also cut a longer line off at 21.
        line.resize(21, ' ');
        list += line + command.summary + "\n";
    }
    // The list goes in as an argument, not as part of the format, so percent signs in a summary do
    // no harm.
    std::printf(kToolHelp, list.c_str());
}

// Decides what a command line asks for. The general words are tried first, then the command table,
// then a request for that command's help, and only then does the command run. args starts after
// the program's name. Mistakes found here go to usageFailure before a command has started.
int run(const Arguments& args) {
    // Must come first: args[0] below does not exist on an empty list.
    if (args.empty()) usageFailure("", "no command given");
    const std::string& first = args[0];
    if (first == "--help" || first == "-h" || first == "help") {
        // Only the bare word help takes a topic: "help wrap" shows wrap's text, while "--help
        // wrap" shows the general help. Words after the topic are ignored.
        if (first == "help" && args.size() > 1) {
            const Command* command = findCommand(args[1]);
            if (!command) usageFailure("", "unknown command '" + args[1] + "'");
            std::fputs(command->help, stdout);
        } else {
            printToolHelp();
        }
        return kExitOk;
    }
    if (first == "--version") {
        std::printf("cssfilter %s\n", CSSFILTER_VERSION);
        return kExitOk;
    }
    const Command* command = findCommand(first);
    if (!command) {
        // The leading dash only picks the wording: "-x" is called an unknown option, "imprt" an
        // unknown command.
        usageFailure("", (first.starts_with("-") ? "unknown option '" : "unknown command '") + first + "'");
    }
    const Arguments rest(args.begin() + 1, args.end());
    // Tested before the command sees its arguments, so a help request reads no input and creates
    // no output file.
    if (asksForHelp(rest)) {
        std::fputs(command->help, stdout);
        return kExitOk;
    }
    return command->run(rest);
}

}  // namespace

}  // namespace cssfilter::cli

// Runs the command and turns its outcome into an exit status. An ordinary result is returned and a
// failure is thrown; the handlers below print the reason on standard error after the prefix
// "cssfilter: ".
int main(int argc, char** argv) {
    using namespace cssfilter::cli;
    // Skips the program's name. With argc 0 nothing is skipped, so both ends are equal and the
    // list is empty, where a fixed + 1 would start past the end.
    const Arguments args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Catching here also unwinds the command's frames, so a live Output deletes its uncommitted
    // temporary file before the message is printed.
    try {
        const int status = run(args);
        // Standard output is buffered, so a full disk may show only now. Such a loss replaces the
        // command's own status, even a success.
        if (std::fflush(stdout) != 0) {
            std::fputs("cssfilter: cannot write standard output\n", stderr);
            return kExitOutput;
        }
        return status;
    } catch (const CliFailure& failure) {
        // What the command had printed goes out ahead of the message, which keeps the order where
        // both streams share a terminal. The result is not looked at: the failure already has its
        // status.
        std::fflush(stdout);
        std::fprintf(stderr, "cssfilter: %s\n", failure.message.c_str());
        if (failure.status == kExitUsage) {
            // With helpCommand "wrap" this reads "Try 'cssfilter wrap --help'."; with an empty one
            // the separating blank is dropped too: "Try 'cssfilter --help'."
            std::fprintf(stderr, "Try 'cssfilter %s%s--help'.\n", failure.helpCommand.c_str(),
                         failure.helpCommand.empty() ? "" : " ");
        }
        return failure.status;
    } catch (const std::bad_alloc&) {
        // std::bad_alloc is a std::exception, so its handler has to stand before the general one.
        // The text is a constant, which needs no memory to build.
        std::fputs("cssfilter: out of memory\n", stderr);
        return kExitBadFile;
    } catch (const std::exception& error) {
        // Other standard exceptions end here, such as the std::logic_error that JsonWriter throws
        // for a misplaced call. Text still buffered for standard output is flushed when main
        // returns, so it can follow this message.
        std::fprintf(stderr, "cssfilter: %s\n", error.what());
        return kExitBadFile;
    }
}
