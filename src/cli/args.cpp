/*
 * Turns a command's argument list into files and option values, checked against the option table
 * the command passes in. One pass from left to right sorts each argument into file, end marker or
 * option, and two lambdas store the results and refuse repeats. Faults end in usageFailure, which
 * does not return, so the code after a check can rely on it.
 */
#include "cli/args.h"

namespace cssfilter::cli {

namespace {

const OptionSpec* findLong(std::span<const OptionSpec> options, std::string_view name) {
    for (const OptionSpec& option : options) {
        if (name == option.longName) return &option;
    }
    return nullptr;
}

const OptionSpec* findShort(std::span<const OptionSpec> options, char name) {
    for (const OptionSpec& option : options) {
        if (option.shortName != 0 && option.shortName == name) return &option;
    }
    return nullptr;
}

// Messages use the short form where there is one, even if the user typed the long one.
std::string spelled(const OptionSpec& option) {
    return option.shortName ? std::string("-") + option.shortName : std::string("--") + option.longName;
}

}  // namespace

// A plain scan that knows no options, so "-o -h" asks for help although parsing would take "-h" as
// the value of "-o".
bool asksForHelp(const Arguments& args) {
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (arg == "--help" || arg == "-h") return true;
    }
    return false;
}

ParsedArgs parseArguments(const std::string& command, const Arguments& args, std::span<const OptionSpec> options,
                          bool takesFile, bool severalFiles) {
    ParsedArgs parsed;
    bool haveFile = false;
    bool optionsEnded = false;

    // Values are keyed by long name, so "-o A --output=B" counts as a repeat.
    auto store = [&](const OptionSpec& option, std::string value) {
        if (parsed.has(option.longName)) usageFailure(command, "option '" + spelled(option) + "' given twice");
        parsed.values.emplace(option.longName, std::move(value));
    };
    auto addFile = [&](const std::string& arg) {
        if (!takesFile) usageFailure(command, "unexpected argument '" + arg + "'");
        if (haveFile && !severalFiles) {
            usageFailure(command, "unexpected argument '" + arg + "' (only one input file)");
        }
        // An empty argument is also a file, so haveFile, not an empty parsed.file, tells whether
        // one was given.
        if (!haveFile) parsed.file = arg;
        parsed.files.push_back(arg);
        haveFile = true;
    };

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            addFile(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionSpec* option = nullptr;
        std::string inlineValue;
        bool hasInlineValue = false;
        if (arg.starts_with("--")) {
            const std::string body = arg.substr(2);
            const size_t equals = body.find('=');
            // Only the first '=' splits: "--output=a=b" gives the value "a=b". Without one, substr
            // takes the whole body.
            option = findLong(options, body.substr(0, equals));
            if (equals != std::string::npos) {
                inlineValue = body.substr(equals + 1);
                hasInlineValue = true;
            }
        } else {
            option = findShort(options, arg[1]);
            // Whatever follows the letter is its value, so short flags cannot be bundled: "-ab"
            // fails if "a" takes no value.
            if (arg.size() > 2) {
                inlineValue = arg.substr(2);
                hasInlineValue = true;
            }
        }
        if (!option) usageFailure(command, "unknown option '" + arg + "'");
        if (!option->takesValue) {
            if (hasInlineValue) usageFailure(command, "option '" + spelled(*option) + "' takes no value");
            store(*option, "");
            continue;
        }
        if (hasInlineValue) {
            store(*option, inlineValue);
        } else if (i + 1 < args.size()) {
            // The next argument is consumed whatever it looks like, even "--".
            store(*option, args[++i]);
        } else {
            usageFailure(command, "option '" + spelled(*option) + "' needs a value");
        }
        // Catches "--output=" and an empty next argument, so callers can read an empty value as
        // "not given".
        if (parsed.value(option->longName).empty()) {
            usageFailure(command, "option '" + spelled(*option) + "' needs a value");
        }
    }
    return parsed;
}

}  // namespace cssfilter::cli
