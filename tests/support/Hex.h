// Bytes as hex text and back, for expectations written as golden hex and for readable failure
// messages. Nothing here calls the code under test, so expectations built with it stay
// independent of that code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morrowgate::testing {

using Bytes = std::vector<uint8_t>;

enum class HexLayout {
    // "01000000 02000000": a blank after every 4 bytes, as a parcel's 32-bit fields lie.
    Words,
    // "0100000002000000": digits alone, as digests, UUID records and hashed names are written.
    Plain,
};

// Lowercase digits, two a byte, in memory order. Inline, so that a suite built without this
// kit's Hex.cpp (the device's UUID test) prints with it too.
inline std::string toHex(const void* data, size_t size, HexLayout layout = HexLayout::Words) {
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
inline std::string toHex(const Bytes& bytes, HexLayout layout = HexLayout::Words) {
    return toHex(bytes.data(), bytes.size(), layout);
}

// |count| bytes counting up from |first|, wrapping past 0xff: data whose bytes need only differ,
// such as a certificate digest.
inline Bytes ascendingBytes(uint8_t first, size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// The value of one hex digit, either case; -1 for any other character.
int hexDigitValue(char c);

// The bytes |text| spells: two digits a byte, either case. Blanks (spaces, tabs, line breaks)
// are skipped, so golden text may be grouped and wrapped. Any other character, or an odd number
// of digits, is a mistake in the test's own text: it throws std::invalid_argument naming it.
Bytes fromHex(std::string_view text);

}  // namespace morrowgate::testing
