// The tool's failures, raised as CliFailure and turned into a message and an exit status by main.
#include <cstdint>
#include <string>

#include "channel/errors.h"
#include "cli/cli.h"

namespace cssfilter::cli {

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
