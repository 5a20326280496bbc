// The hex text that golden expectations are written in: a fault here would let a wrong
// expectation pass, so it is checked against bytes written out by hand.

#include "TestKit.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace morrowgate::testing {
namespace {

TEST(Hex, DigitValuesAreThoseOfTheSixteenDigitsInEitherCase) {
    const std::string lower = "0123456789abcdef";
    const std::string upper = "0123456789ABCDEF";
    // Covers all 256 byte values, including those that are negative where char is signed. The zero
    // byte expects -1, as find() does not match a string's terminator.
    for (int c = 0; c < 256; ++c) {
        const char character = static_cast<char>(c);
        // The lowercase string is tried first, so '7' is found there at 7, while 'B' is found only
        // in the uppercase one, at 11.
        const size_t at = lower.find(character) != std::string::npos ? lower.find(character)
                                                                     : upper.find(character);
        const int expected = at == std::string::npos ? -1 : static_cast<int>(at);
        EXPECT_EQ(hexDigitValue(character), expected) << "character " << c;
    }
}

TEST(Hex, PrintsLowercaseDigitsInMemoryOrderInEitherLayout) {
    const Bytes bytes = {0x00, 0x00, 0x00, 0x80, 0xff, 0xff, 0xff, 0xff, 0x0a, 0xb1};
    // Ten bytes put blanks before bytes 4 and 8 and leave a short last group.
    EXPECT_EQ(toHex(bytes), "00000080 ffffffff 0ab1");
    EXPECT_EQ(toHex(bytes, HexLayout::Plain), "00000080ffffffff0ab1");
    EXPECT_EQ(toHex(bytes.data() + 8, 2, HexLayout::Plain), "0ab1");
    EXPECT_EQ(toHex(Bytes{}), "");
    // Exactly one full word: the blank goes before a following byte, so none trails.
    EXPECT_EQ(toHex(Bytes{0x12, 0x34, 0x56, 0x78}), "12345678");
}

TEST(Hex, ParsesEitherCaseAndSkipsBlanks) {
    const Bytes expected = {0x00, 0x00, 0x00, 0x80, 0xab, 0xcd, 0xef, 0x09};
    EXPECT_EQ(fromHex("00000080 abcdef09"), expected);
    EXPECT_EQ(fromHex("00000080ABCDEF09"), expected);
    EXPECT_EQ(fromHex(" 0000 0080\n\tabcd\r\nef09 "), expected);
    EXPECT_EQ(fromHex(""), Bytes{});
    EXPECT_EQ(fromHex(toHex(expected)), expected);
}

TEST(Hex, RefusesWhatIsNotWholeBytesOfHex) {
    // "00 0" and "1 2 3" hold only valid digits but three of them, which shows that a blank does
    // not complete a byte; the others fail on a stray character or, for "abc", on the odd count.
    for (const char* text : {"abc", "0g", "00 0", "0x12", "12-34", "1 2 3"}) {
        EXPECT_THROW(fromHex(text), std::invalid_argument) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace morrowgate::testing
