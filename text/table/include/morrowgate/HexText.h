// Hexadecimal bytes as people copy them: digits of either case, run together ("0a1B...") or in
// colon-separated pairs ("0A:1B:..."), the form openssl and keytool print fingerprints in.
#pragma once

#include <stdint.h>

#include <string_view>
#include <vector>

namespace morrowgate {

enum class HexFault {
    None,
    OddDigits,  // run together, an odd number of digits
    NotHex,     // a byte that is no hex digit (nor, between pairs, a colon)
    BadPairs,   // colons, but not between pairs of digits: "AB:C", "AB::CD", ":AB"
};

// Reads |text| into *bytes, any number of them (none for empty text). On a fault *bytes is
// empty.
HexFault parseHexBytes(std::string_view text, std::vector<uint8_t>* bytes);

}  // namespace morrowgate
