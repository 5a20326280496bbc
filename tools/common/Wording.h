// How both programs show what they were given and how many of a thing there are.
#pragma once

#include <stddef.h>

#include <string>

namespace morrowgate::tools {

// |text| in double quotes, escaped as morrowgate/ShownText.h says, UTF-8 shown as it is: names
// and fields may hold any bytes, and none of them reaches the terminal raw.
std::string quoted(const std::string& text);

// "1 request", "2 requests", "0 requests": |noun| with an "s" unless |count| is 1.
std::string counted(size_t count, const std::string& noun);

}  // namespace morrowgate::tools
