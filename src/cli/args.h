#pragma once
// Command-line options of one command: "-o OUT", "--output=OUT", flags, at most one file.
#include <map>
#include <span>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace cssfilter::cli {

struct OptionSpec {
    const char* longName;  // without the dashes
    char shortName;        // 0 for none
    bool takesValue;
};

struct ParsedArgs {
    std::string file;  // "" when none was given; "-" for standard input
    std::vector<std::string> files;  // every file given, in order (at most one unless the command takes several)
    std::map<std::string, std::string, std::less<>> values;  // by long name; flags hold ""

    bool has(std::string_view name) const { return values.find(name) != values.end(); }
    std::string value(std::string_view name) const {
        auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    }
};

// Throws a usage failure for an unknown or repeated option, a missing value, or a file
// argument too many (a second one unless `severalFiles`, or any when the command takes none).
ParsedArgs parseArguments(const std::string& command, const Arguments& args, std::span<const OptionSpec> options,
                          bool takesFile = true, bool severalFiles = false);

// Whether the arguments ask for help ("--help" or "-h" before any "--").
bool asksForHelp(const Arguments& args);

}  // namespace cssfilter::cli
