// The demo's command line.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace morrowgate::demo {

struct DemoOptions {
    bool help = false;
    bool version = false;
    bool verbose = false;
    std::vector<uint32_t> uids;  // empty: the default sequence
    std::string tablePath;       // empty: the built-in table; "-": standard input
};

// Parses argv[1..argc-1]; false with a one-line *error for a bad argument.
bool parseDemoOptions(int argc, const char* const* argv, DemoOptions* options, std::string* error);

extern const char kDemoUsage[];

}  // namespace morrowgate::demo
