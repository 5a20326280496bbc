// Runs a program to completion and keeps what it printed.
#pragma once

#include <string>
#include <vector>

namespace morrowgate::testing {

struct RunResult {
    int exitStatus;  // -1 when the program did not exit normally (a signal, or it never started)
    std::string out;
    std::string err;
};

// Runs |program| (a path, or a name looked up in PATH) with |arguments| (argv[1...]), stdin
// closed, and waits for it.
RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments);

// Runs a program of this build: in a cross build through the emulator that ctest uses too.
RunResult runBuiltProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace morrowgate::testing
