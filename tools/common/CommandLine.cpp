/*
 * Turns a list of OptionSpec into the two option tables getopt_long reads, runs the scan over a
 * copied argument array, and gathers the matched options and leftover operands into a CommandLine.
 * A long option reports kLongIdBase plus its spec's index, so specOf can go straight back to the
 * spec, while short letters are found by comparison. The first error ends the parse, and the
 * caller's CommandLine is assigned only after the whole scan succeeds. getopt keeps its state in
 * process-wide variables, so two parses must not overlap.
 */
#include "CommandLine.h"

#include <getopt.h>

namespace morrowgate::tools {
namespace {

// Long options report ids above any character, so that getopt's optopt tells them from short
// options.
constexpr int kLongIdBase = 0x100;

// A shortName of 0 marks an option with no letter; skipping it keeps a reported 0 from matching
// such a spec.
const OptionSpec* specWithShortName(const std::vector<OptionSpec>& specs, int c) {
    for (const OptionSpec& spec : specs) {
        if (spec.shortName != 0 && spec.shortName == c) return &spec;
    }
    return nullptr;
}

// With two specs, 0x101 gives index 1 and 0x102 is out of bounds, so null; 'v' (0x76) is below the
// base and goes to the letter search.
const OptionSpec* specOf(const std::vector<OptionSpec>& specs, int reported) {
    if (reported >= kLongIdBase) {
        const size_t index = static_cast<size_t>(reported - kLongIdBase);
        return index < specs.size() ? &specs[index] : nullptr;
    }
    return specWithShortName(specs, reported);
}

std::string longName(const OptionSpec& spec) {
    return std::string("--") + spec.name;
}

// getopt says only "unknown" for a long option that matches none or several; tell them apart.
std::string unknownLongOption(const std::vector<OptionSpec>& specs, const std::string& argument) {
    // Without an '=' find returns npos and the whole argument is kept. The caller passes only
    // arguments that begin with "--", which makes the substr(2) below valid.
    const std::string given = argument.substr(0, argument.find('='));
    const std::string prefix = given.substr(2);
    std::string candidates;
    size_t count = 0;
    for (const OptionSpec& spec : specs) {
        if (std::string(spec.name).compare(0, prefix.size(), prefix) == 0) {
            candidates += (count++ == 0 ? "" : ", ") + longName(spec);
        }
    }
    // An empty prefix, as in "--=x", matches every spec, so it is reported as unknown and not as
    // ambiguous.
    if (count > 1 && !prefix.empty()) {
        return "option \"" + given + "\" is ambiguous: " + candidates;
    }
    return "unknown option \"" + given + "\"";
}

}  // namespace

bool parseCommandLine(int argc, const char* const* argv, const std::vector<OptionSpec>& specs,
                      CommandLine* commandLine, std::string* error) {
    std::string shortOptions = ":";  // ':' first: a missing value is told from an unknown option
    std::vector<option> longOptions;
    for (size_t i = 0; i < specs.size(); ++i) {
        const OptionSpec& spec = specs[i];
        if (spec.shortName != 0) {
            shortOptions += spec.shortName;
            if (spec.takesValue) shortOptions += ':';
        }
        // The null flag pointer makes getopt_long return the id instead of storing it.
        longOptions.push_back({spec.name, spec.takesValue ? required_argument : no_argument,
                               nullptr, kLongIdBase + static_cast<int>(i)});
    }
    // getopt_long finds the end of the table by this all-zero entry.
    longOptions.push_back({nullptr, 0, nullptr, 0});

    // getopt permutes the array it is given; the caller's stays as it was.
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(const_cast<char*>(argv[i]));
    arguments.push_back(nullptr);

    CommandLine parsed;
    // Silences getopt's own messages on stderr; errors go back through *error.
    opterr = 0;
    optind = 0;  // a full restart, in glibc and bionic alike
    while (true) {
        const int c = getopt_long(argc, arguments.data(), shortOptions.c_str(), longOptions.data(),
                                  nullptr);
        if (c == -1) break;
        const char* current = arguments[optind - 1];
        if (c == ':' || c == '?') {
            const OptionSpec* spec = specOf(specs, optopt);
            const bool longForm = std::string(current).compare(0, 2, "--") == 0;
            if (spec == nullptr) {
                *error = longForm ? unknownLongOption(specs, current)
                                  : "unknown option \"-" +
                                            std::string(1, static_cast<char>(optopt)) + "\"";
            } else if (spec->takesValue) {
                *error = (longForm ? longName(*spec) : "-" + std::string(1, spec->shortName)) +
                         " needs a value";
            } else {
                // glibc reports this as '?', bionic as ':'.
                *error = longName(*spec) + " takes no value";
            }
            return false;
        }
        const OptionSpec* spec = specOf(specs, c);
        if (spec == nullptr) {
            *error = "unknown option \"" + std::string(current) + "\"";
            return false;
        }
        // The long name is recorded even when the letter was typed, so "-v" and "--verbose" give
        // the same entry.
        parsed.options.push_back(
                {spec->id, longName(*spec), spec->takesValue && optarg != nullptr ? optarg : ""});
    }
    for (int i = optind; i < argc; ++i) parsed.operands.push_back(arguments[i]);
    *commandLine = std::move(parsed);
    return true;
}

std::string unexpectedArgument(const std::string& argument) {
    return "unexpected argument \"" + argument + "\"";
}

}  // namespace morrowgate::tools
