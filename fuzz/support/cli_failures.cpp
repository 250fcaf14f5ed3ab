// The tool's failures as its main program raises them, for the dump decoding linked without it.
#include <string>

#include "cli/cli.h"

namespace cssfilter::cli {

void usageFailure(const std::string& command, const std::string& message) {
    throw CliFailure{kExitUsage, command.empty() ? message : command + ": " + message, command};
}

void fileFailure(const std::string& message) { throw CliFailure{kExitBadFile, message, {}}; }

void callFailure(const std::string& command, unsigned code) {
    throw CliFailure{static_cast<int>(code), command + " failed: " + std::to_string(code), {}};
}

}  // namespace cssfilter::cli
