#pragma once
// Shared pieces of the cssfilter command-line tool: exit statuses, the failure that ends a
// command, and the commands themselves.
#include <string>
#include <vector>

namespace cssfilter::cli {

constexpr int kExitOk = 0;
constexpr int kExitBadFile = 1;  // an input file that cannot be read or is malformed; an output that cannot be written
constexpr int kExitUsage = 2;

// Ends a command: `message` goes to standard error after "cssfilter: ", and the process
// exits with `status`. A usage failure also names the command whose help applies.
struct CliFailure {
    int status;
    std::string message;
    std::string helpCommand;  // for usage failures: "" for the tool, else the command
};

[[noreturn]] void usageFailure(const std::string& command, const std::string& message);
[[noreturn]] void fileFailure(const std::string& message);
// A filter call that returned `code`: "<command> failed: <code> (<meaning>)".
[[noreturn]] void callFailure(const std::string& command, unsigned code);

using Arguments = std::vector<std::string>;

int runInfo(const Arguments& args);
int runImport(const Arguments& args);
int runExport(const Arguments& args);
int runDump(const Arguments& args);
int runWrap(const Arguments& args);
int runRoundtrip(const Arguments& args);
int runExplain(const Arguments& args);
int runPreview(const Arguments& args);

}  // namespace cssfilter::cli
