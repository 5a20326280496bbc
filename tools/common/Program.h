// What both programs do alike at their edges: exit statuses, --version, and output that either
// reaches standard output or is reported as lost.
#pragma once

#include <string>

namespace morrowgate::tools {

constexpr int kExitOk = 0;
// morrowgate-uuid: the output could not be written. The demo also uses it for an answer that
// was not as expected and for a system that could not be set up.
constexpr int kExitFailure = 1;
constexpr int kExitBadInput = 2;

// Called first thing in main(): a closed pipe then fails a write with EPIPE, which is reported,
// instead of ending the program silently.
void reportBrokenPipes();

// "<program> <version>": who made an output.
std::string programVersion(const char* program);

// "<program> <version>", "libMorrowgate_listener <version>" and "namespace <UID_NAMESPACE>", one
// a line: the identity rules and the namespace the program derives with.
std::string versionText(const char* program);

// Writes |text| to standard output and flushes it. On failure says so on stderr, naming
// |program| and the error, and returns false.
bool writeStandardOutput(const char* program, const std::string& text);

// Flushes what printf and its kind wrote; false, after saying why on stderr, if any of it was lost.
bool flushStandardOutput(const char* program);

}  // namespace morrowgate::tools
