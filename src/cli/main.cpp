// cssfilter: a small host for the style-sheet filter. Each command calls the filter's
// entry points the way the host word processor does and shows or stores what comes back.
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "cli/args.h"
#include "cli/cli.h"
#include "filter/errors.h"

#ifndef CSSFILTER_VERSION
#define CSSFILTER_VERSION "0"
#endif

namespace cssfilter::cli {

namespace {

struct Command {
    const char* name;
    const char* summary;
    const char* help;
    int (*run)(const Arguments&);
};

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
    "succeeds. Binary output is never written to a terminal.\n"
    "\n"
    "Exit status: 0 on success; the filter's error code when its call fails; 1 when a\n"
    "file cannot be read or written or is malformed; 2 for a usage error.\n";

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
     "Usage: cssfilter export [FILE|-] [-o OUT] [--memory]\n"
     "\n"
     "Runs QV_Export on a StyleBlock file and writes the CSS text. The filter writes\n"
     "through a file handle on OUT (or on standard output); with --memory it returns\n"
     "the text in a memory block, which is then written out. Both give the same bytes.\n"
     "\n"
     "Options:\n"
     "  -o, --output OUT   write to OUT instead of standard output\n"
     "      --memory       ask the filter for memory output\n",
     runExport},
    {"dump", "show the records of a StyleList or a StyleBlock",
     "Usage: cssfilter dump [FILE|-] [--json]\n"
     "\n"
     "Decodes a StyleList (import output) or a StyleBlock (export input), told apart\n"
     "by its header: each record's position, name, style kind and based-on style,\n"
     "every fixed field that is set or present (colours as #rrggbb, lengths in twips\n"
     "and points, flag words as names), and each attribute item with its value and\n"
     "payload and, for table parts, the TableFormat fields.\n"
     "\n"
     "Options:\n"
     "      --json         write one JSON document instead of text\n",
     runDump},
    {"wrap", "wrap a StyleList into a StyleBlock that export accepts",
     "Usage: cssfilter wrap [FILE|-] [-o OUT]\n"
     "\n"
     "Wraps the records of a StyleList, unchanged, into the smallest StyleBlock that\n"
     "the export accepts, so that import output can be exported:\n"
     "\n"
     "  cssfilter import sheet.css -o sheet.lst\n"
     "  cssfilter wrap sheet.lst -o sheet.blk\n"
     "  cssfilter export sheet.blk\n"
     "\n"
     "Options:\n"
     "  -o, --output OUT   write to OUT instead of standard output\n",
     runWrap},
    {"roundtrip", "import a sheet and export it again: the CSS the host writes back",
     "Usage: cssfilter roundtrip [FILE|-] [-o OUT] [--skip-refused]\n"
     "\n"
     "Imports the CSS text with QV_Import, wraps the StyleList's records into a\n"
     "StyleBlock and exports that with QV_Export: the CSS text the host would write\n"
     "back for the sheet it read, byte for byte (CR LF line ends).\n"
     "\n"
     "The export refuses a style whose name holds a character that cannot stand in a\n"
     "selector (error 11); each such style is named with its character. With\n"
     "--skip-refused those styles are left out and the others are exported.\n"
     "\n"
     "Options:\n"
     "  -o, --output OUT   write to OUT instead of standard output\n"
     "      --skip-refused leave out the styles the export refuses\n",
     runRoundtrip},
    {"explain", "show what the import keeps, spreads and drops, line by line",
     "Usage: cssfilter explain [FILE|-] [--json | --dropped | --format FORMAT]\n"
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
     "Options:\n"
     "      --dropped      only the dropped: lines, one per loss, like compiler warnings\n"
     "      --json         one JSON document (schema/explain.schema.json)\n"
     "      --format FORMAT text (the default), json, or sarif: the losses as a SARIF 2.1.0\n"
     "                     log for editors and code-scanning tools\n",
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
        line.resize(21, ' ');
        list += line + command.summary + "\n";
    }
    std::printf(kToolHelp, list.c_str());
}

int run(const Arguments& args) {
    if (args.empty()) usageFailure("", "no command given");
    const std::string& first = args[0];
    if (first == "--help" || first == "-h" || first == "help") {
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
        usageFailure("", (first.starts_with("-") ? "unknown option '" : "unknown command '") + first + "'");
    }
    const Arguments rest(args.begin() + 1, args.end());
    if (asksForHelp(rest)) {
        std::fputs(command->help, stdout);
        return kExitOk;
    }
    return command->run(rest);
}

}  // namespace

void usageFailure(const std::string& command, const std::string& message) {
    throw CliFailure{kExitUsage, command.empty() ? message : command + ": " + message, command};
}

void fileFailure(const std::string& message) { throw CliFailure{kExitBadFile, message, {}}; }

void callFailure(const std::string& command, unsigned code) {
    throw CliFailure{static_cast<int>(code),
                     command + " failed: " + std::to_string(code) + " (" + errorMeaning(static_cast<uint16_t>(code)) + ")",
                     {}};
}

}  // namespace cssfilter::cli

int main(int argc, char** argv) {
    using namespace cssfilter::cli;
    const Arguments args(argv + (argc > 0 ? 1 : 0), argv + argc);
    try {
        const int status = run(args);
        if (std::fflush(stdout) != 0) {
            std::fputs("cssfilter: cannot write standard output\n", stderr);
            return kExitBadFile;
        }
        return status;
    } catch (const CliFailure& failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "cssfilter: %s\n", failure.message.c_str());
        if (failure.status == kExitUsage) {
            std::fprintf(stderr, "Try 'cssfilter %s%s--help'.\n", failure.helpCommand.c_str(),
                         failure.helpCommand.empty() ? "" : " ");
        }
        return failure.status;
    } catch (const std::bad_alloc&) {
        std::fputs("cssfilter: out of memory\n", stderr);
        return kExitBadFile;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cssfilter: %s\n", error.what());
        return kExitBadFile;
    }
}
