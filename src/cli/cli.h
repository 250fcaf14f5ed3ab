#pragma once
// Shared pieces of the cssfilter command-line tool: exit statuses, the failure that ends a
// command, and the commands themselves.
#include <string>
#include <vector>

namespace cssfilter::cli {

constexpr int kExitOk = 0;
constexpr int kExitBadFile = 1;  // an input file that cannot be read or is malformed; an output that cannot be written
constexpr int kExitUsage = 2;
// OUT refused, not creatable or not written (a full disk): the filter's own code for a failed
// output, so that the fault gives one status whichever way the output goes.
constexpr int kExitOutput = 5;

// Ends a command: `message` goes to standard error after "cssfilter: ", and the process
// exits with `status`. A usage failure also names the command whose help applies.
struct CliFailure {
    int status;
    std::string message;
    std::string helpCommand;  // for usage failures: "" for the tool, else the command
};

[[noreturn]] void usageFailure(const std::string& command, const std::string& message);
[[noreturn]] void fileFailure(const std::string& message);
[[noreturn]] void outputFailure(const std::string& message);

// How a command's messages begin: "import sheet.css", "roundtrip standard input".
std::string commandSubject(const std::string& command, const std::string& file);
// A filter call that returned `code`: "<subject>: <step>failed with <code> (<meaning>)", with
// ": <detail>" after it when there is one; `step` is "" or names the call ("the import ").
[[noreturn]] void callFailure(const std::string& subject, unsigned code, const std::string& step = {},
                              const std::string& detail = {});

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
