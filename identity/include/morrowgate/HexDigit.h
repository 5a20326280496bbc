// Hexadecimal digits, one rule for every text the project reads or writes.
#pragma once

namespace morrowgate {

// The value of one hexadecimal digit, or -1 for any other byte. Plain ASCII comparisons on the
// unsigned byte: no locale can widen the set, and no byte of 0x80 or above passes as a digit.
constexpr int hexDigitValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The digit of each value 0-15: UUID texts are upper case, the digest in a name lower case.
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";
inline constexpr char kLowerHexDigits[] = "0123456789abcdef";

}  // namespace morrowgate
