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

// Lowercase digits, two a byte, in memory order.
std::string toHex(const void* data, size_t size, HexLayout layout = HexLayout::Words);
inline std::string toHex(const Bytes& bytes, HexLayout layout = HexLayout::Words) {
    return toHex(bytes.data(), bytes.size(), layout);
}

// The value of one hex digit, either case; -1 for any other character.
int hexDigitValue(char c);

// The bytes |text| spells: two digits a byte, either case. Blanks (spaces, tabs, line breaks)
// are skipped, so golden text may be grouped and wrapped. Any other character, or an odd number
// of digits, is a mistake in the test's own text: it throws std::invalid_argument naming it.
Bytes fromHex(std::string_view text);

}  // namespace morrowgate::testing
