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

std::string toHex(const void* data, size_t size, HexLayout layout) {
    static const char kDigits[] = "0123456789abcdef";
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    std::string text;
    text.reserve(size * 2 + (layout == HexLayout::Words ? size / 4 : 0));
    for (size_t i = 0; i < size; ++i) {
        if (layout == HexLayout::Words && i > 0 && i % 4 == 0) text += ' ';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xf];
    }
    return text;
}

Bytes fromHex(std::string_view text) {
    Bytes bytes;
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
