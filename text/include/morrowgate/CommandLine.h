// The command line of morrowgate_listenerd and the tools: getopt_long over a table of options, so
// that "--name value", "--name=value", unique abbreviations, short options and "--" work as in
// other programs, with every refusal worded by us in one line. It needs the C and C++ libraries
// alone, so it builds for the device too. Not reentrant: it uses getopt's global state.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

namespace morrowgate {

struct OptionEntry {
    const char* name;  // without the leading "--"
    char shortName;    // 0 for none
    bool takesValue;
    int id;  // what the option is reported as; any value but -1
};

struct ParsedOption {
    int id;
    std::string name;   // "--uid", as the table names it, whichever spelling was given
    std::string value;  // empty when the option takes none
    std::string given;  // the spelling given: "--ui" for "--ui=7"; "-h" for a short option
};

struct CommandLine {
    std::vector<ParsedOption> options;  // in the order given
    std::vector<std::string> operands;  // the arguments that are no options, "--" not included
};

// Parses argv[1..argc-1] against |entries|. False, with a one-line *error, for an unknown or
// ambiguous option, a missing value, or a value given to an option that takes none. argv itself
// is not reordered.
bool parseCommandLine(int argc, const char* const* argv, const std::vector<OptionEntry>& entries,
                      CommandLine* commandLine, std::string* error);

// The message for an argument that is no option, for programs that take no operands.
std::string unexpectedArgument(const std::string& argument);

// How a message shows an argument the user gave: in double quotes, escaped as
// morrowgate/ShownText.h says, so that the message stays one line whatever the argument holds,
// and cut after kShownArgumentBytes: "1234"... (100000 bytes).
constexpr size_t kShownArgumentBytes = 64;
std::string shownArgument(const std::string& argument);

}  // namespace morrowgate
