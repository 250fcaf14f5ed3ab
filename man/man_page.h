#pragma once
// cssfilter(1) in roff, set from the help texts cssfilter prints, so that the page and the
// program cannot tell different stories.
#include <string>
#include <string_view>
#include <vector>

namespace cssfilter::man {

struct CommandHelp {
    std::string name;
    std::string summary;  // its line in the tool help's "Commands:" list
    std::string help;     // what "cssfilter help NAME" prints
};

struct HelpTexts {
    std::string version;   // "1.0.0"
    std::string toolHelp;  // what "cssfilter --help" prints
    std::vector<CommandHelp> commands;
};

// The commands the tool help lists under "Commands:", with their summaries; names only are
// filled in, not the help.
std::vector<CommandHelp> listedCommands(std::string_view toolHelp);

// The whole page. `date` goes into the title line as it stands (YYYY-MM-DD).
std::string renderManPage(const HelpTexts& texts, std::string_view date);

}  // namespace cssfilter::man
