/*
 * Turns hex text into bytes for the tests, pairing digits across blanks and throwing on malformed
 * text.
 */
#include "Hex.h"

#include <stdexcept>

namespace morrowgate::testing {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Bytes fromHex(std::string_view text) {
    Bytes bytes;
    // The first digit of a pair waits here, and -1 means none is waiting. Blanks leave it alone,
    // so "0 a" gives 0 * 16 + 10 = 10; a digit still waiting at the end makes the count odd.
    int high = -1;
    for (char c : text) {
        if (isBlank(c)) continue;
        const int value = hexDigitValue(c);
        if (value < 0) {
            throw std::invalid_argument("not a hex digit: '" + std::string(1, c) + "' in \"" +
                                        std::string(text) + "\"");
        }
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + value));
            high = -1;
        }
    }
    if (high >= 0) {
        throw std::invalid_argument("odd number of hex digits in \"" + std::string(text) + "\"");
    }
    return bytes;
}

}  // namespace morrowgate::testing
