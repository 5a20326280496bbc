// How a number a user gave is read, by the daemon, the tools and the app-info table alike:
// digits alone, nothing before or after them, up to a bound the caller names.
#pragma once

#include <stdint.h>

#include <string_view>

namespace morrowgate {

enum class NumberBase {
    Decimal,
    DecimalOrHex,  // hexadecimal digits after 0x or 0X
};

enum class NumberRead {
    Read,
    NotANumber,  // empty, a sign, a blank, or any other character than a digit of the base
    TooLarge,    // digits of the base, but above the bound
};

// Reads |text| in |base|; *value is set for Read only. Leading zeros are taken.
NumberRead readNumber(std::string_view text, NumberBase base, uint64_t max, uint64_t* value);

}  // namespace morrowgate
