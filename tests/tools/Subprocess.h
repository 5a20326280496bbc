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

struct RunOptions {
    std::string input;  // the program's standard input, which then ends (empty: at once)
    // Where standard output goes instead of being kept: a file such as /dev/full, or, with
    // |closedOutput|, a pipe whose reading end is closed before the program starts.
    std::string outputPath;
    bool closedOutput = false;
};

// Runs |program| (a path, or a name looked up in PATH) with |arguments| (argv[1...]) and waits
// for it. It starts with SIGPIPE at its default, whatever this process does with it.
RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options = {});

// Runs a program of this build: in a cross build through the emulator that ctest uses too.
RunResult runBuiltProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const RunOptions& options = {});

}  // namespace morrowgate::testing
