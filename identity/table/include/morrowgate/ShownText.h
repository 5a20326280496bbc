// How messages show text that someone gave, so that nothing in it reaches the terminal raw and
// nothing hides: bytes below 0x20 and 0x7F are escaped (\t, \r and \n by name, others as \xHH),
// and so are '"' and '\' (\x22, \x5C), which would blur where the quoted text ends.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

namespace morrowgate {

enum class NonAscii {
    Keep,    // text that may be UTF-8, such as a package name: shown as it is
    Escape,  // text that must be ASCII, such as a digest: a byte-order mark or a no-break space
             // would be invisible, so each byte from 0x80 on is shown as \xHH
};

// |text| escaped, in double quotes. Text longer than |maxBytes| is cut there: "abc"... (N bytes).
std::string quotedText(std::string_view text, NonAscii nonAscii, size_t maxBytes = SIZE_MAX);

}  // namespace morrowgate
