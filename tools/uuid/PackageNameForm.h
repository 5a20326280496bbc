// Whether a package name has the form Android gives package names. The listener hashes whatever
// bytes the service answers, so a name without that form is only suspicious, not refused.
#pragma once

#include <string>

namespace morrowgate::tools {

// Empty when |name| has two or more dot-separated segments, each a letter followed by letters,
// digits or underscores (ASCII); otherwise what is wrong with it, as a phrase that follows the
// quoted name: "starts with \"package:\", ...", "has one segment; ...", ...
std::string packageNameProblem(const std::string& name);

// "package \"<name>\" <problem>", the warning both the command line and --table give; empty when
// |name| has the form.
std::string packageNameWarning(const std::string& name);

}  // namespace morrowgate::tools
