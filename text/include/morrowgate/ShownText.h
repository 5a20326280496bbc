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
    // Text that may be UTF-8, such as a package name: its characters are shown, save for bytes
    // that are no UTF-8 and characters that would hide (a byte-order mark, a zero-width space,
    // a no-break space, a change of writing direction), which are shown as their bytes, \xHH.
    Keep,
    // Text that must be ASCII, such as a digest: each byte from 0x80 on is shown as \xHH.
    Escape,
};

// |text| escaped, in double quotes. Text longer than |maxBytes| is cut there: "abc"... (N bytes).
std::string quotedText(std::string_view text, NonAscii nonAscii, size_t maxBytes = SIZE_MAX);

}  // namespace morrowgate
