// The tool's failures, raised as CliFailure and turned into a message and an exit status by main.
#include <cstdint>
#include <string>

#include "channel/errors.h"
#include "cli/cli.h"

namespace cssfilter::cli {

// Throws and so does not return. The command goes into the failure by itself as well as in front
// of the message; an empty one adds no prefix.
void usageFailure(const std::string& command, const std::string& message) {
    throw CliFailure{kExitUsage, command.empty() ? message : command + ": " + message, command};
}

void fileFailure(const std::string& message) { throw CliFailure{kExitBadFile, message, {}}; }

void outputFailure(const std::string& message) { throw CliFailure{kExitOutput, message, {}}; }

// An empty name and "-" both mean standard input: "import" with "-" gives "import standard input".
std::string commandSubject(const std::string& command, const std::string& file) {
    return command + " " + (file.empty() || file == "-" ? std::string("standard input") : file);
}

// The call's own code becomes the exit status. `step` is put directly before "failed with", so it
// is either empty or brings its own trailing space.
void callFailure(const std::string& subject, unsigned code, const std::string& step, const std::string& detail) {
    throw CliFailure{static_cast<int>(code),
                     subject + ": " + step + "failed with " + std::to_string(code) + " (" +
                         errorMeaning(static_cast<uint16_t>(code)) + ")" + (detail.empty() ? "" : ": " + detail),
                     {}};
}

}  // namespace cssfilter::cli
