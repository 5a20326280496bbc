#include "CommandLine.h"

namespace morrowgate::tools {

std::string optionName(const std::string& argument) {
    return argument.substr(0, argument.find('='));
}

bool optionValue(int argc, const char* const* argv, int* i, std::string* value,
                 std::string* error) {
    const std::string argument = argv[*i];
    const size_t equals = argument.find('=');
    if (equals != std::string::npos) {
        *value = argument.substr(equals + 1);
        return true;
    }
    if (*i + 1 < argc) {
        *value = argv[++*i];
        return true;
    }
    *error = argument + " needs a value";
    return false;
}

std::string unknownArgument(const std::string& argument) {
    return argument.compare(0, 1, "-") == 0 ? "unknown option \"" + optionName(argument) + "\""
                                            : "unexpected argument \"" + argument + "\"";
}

}  // namespace morrowgate::tools
