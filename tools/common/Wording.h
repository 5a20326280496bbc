// How both programs show what they were given and how many of a thing there are.
#pragma once

#include <stddef.h>

#include <string>

namespace morrowgate::tools {

// |text| in double quotes, bytes below 0x20, 0x7F, '"' and '\' as \xHH: names and fields may
// hold any bytes, and none of them reaches the terminal raw. Other bytes, UTF-8 included, are
// shown as they are.
std::string quoted(const std::string& text);

// "1 request", "2 requests", "0 requests": |noun| with an "s" unless |count| is 1.
std::string counted(size_t count, const std::string& noun);

}  // namespace morrowgate::tools
