#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

namespace morrowgate {

// True when |text| is well-formed UTF-8: no overlong forms, no surrogates, nothing past
// U+10FFFF. Only such text survives the service's UTF-16 answer unchanged.
bool isWellFormedUtf8(const std::string& text);

// The length of the well-formed UTF-8 sequence at |at| in |text|, with its code point in
// *codePoint; 0 when the bytes there are no such sequence.
size_t utf8SequenceAt(std::string_view text, size_t at, uint32_t* codePoint);

}  // namespace morrowgate
