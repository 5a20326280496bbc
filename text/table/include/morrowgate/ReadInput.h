// Reading a file the user names, or standard input for "-", whole and within a bound.
#pragma once

#include <stddef.h>

#include <string>

namespace morrowgate {

// How messages name the input: the path, or "standard input" for "-".
std::string inputName(const std::string& path);

// Reads all of |path| ("-": standard input) into *bytes. False, with a short *reason such as
// "No such file or directory", "Is a directory" or "larger than 1 MiB", when it cannot be read
// or holds more than |maxSize| bytes; then *bytes is unchanged.
bool readInput(const std::string& path, size_t maxSize, std::string* bytes, std::string* reason);

}  // namespace morrowgate
