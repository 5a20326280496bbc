#pragma once

#include <string>

namespace morrowgate {

// True when |text| is well-formed UTF-8: no overlong forms, no surrogates, nothing past
// U+10FFFF. Only such text survives the service's UTF-16 answer unchanged.
bool isWellFormedUtf8(const std::string& text);

}  // namespace morrowgate
