// The shape both programs' command lines share: "--name value" or "--name=value".
#pragma once

#include <string>

namespace morrowgate::tools {

// The option name of |argument|: everything before an '='.
std::string optionName(const std::string& argument);

// The value of the option at argv[*i], from after its '=' or from the next argument, which
// *i then steps over. False, with *error set, when there is none.
bool optionValue(int argc, const char* const* argv, int* i, std::string* value,
                 std::string* error);

// The message for an argument that is no known option.
std::string unknownArgument(const std::string& argument);

}  // namespace morrowgate::tools
