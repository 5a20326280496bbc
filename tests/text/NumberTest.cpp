// readNumber: one reader for every number a user gives, so its edges are every reader's.
#include <gtest/gtest.h>
#include <stdint.h>

#include "morrowgate/Number.h"

namespace morrowgate::testing {
namespace {

TEST(ReadNumberTest, TakesOnlyDigitsOfItsBaseUpToItsBound) {
    constexpr NumberBase kDec = NumberBase::Decimal;
    constexpr NumberBase kHex = NumberBase::DecimalOrHex;
    constexpr NumberRead kRead = NumberRead::Read;
    constexpr NumberRead kNotANumber = NumberRead::NotANumber;
    constexpr NumberRead kTooLarge = NumberRead::TooLarge;
    struct Case {
        const char* text;
        NumberBase base;
        uint64_t max;
        NumberRead read;
        uint64_t value;
    };
    const Case cases[] = {
            {"0", kDec, 10, kRead, 0},
            {"19783", kDec, UINT32_MAX, kRead, 19783},
            {"000000000001", kDec, 1, kRead, 1},
            {"4294967295", kDec, UINT32_MAX, kRead, UINT32_MAX},
            {"4294967296", kDec, UINT32_MAX, kTooLarge, 0},
            {"2147483648", kDec, INT32_MAX, kTooLarge, 0},
            {"18446744073709551615", kDec, UINT64_MAX, kRead, UINT64_MAX},
            {"18446744073709551616", kDec, UINT64_MAX, kTooLarge, 0},
            {"99999999999999999999999999", kDec, UINT32_MAX, kTooLarge, 0},
            {"5", kDec, 0, kTooLarge, 0},
            // Every digit is checked, past the bound too.
            {"99999999999x", kDec, 10, kNotANumber, 0},
            {"", kDec, 10, kNotANumber, 0},
            {"-1", kDec, 10, kNotANumber, 0},
            {"+1", kDec, 10, kNotANumber, 0},
            {" 1", kDec, 10, kNotANumber, 0},
            {"1 ", kDec, 10, kNotANumber, 0},
            {"1\n", kDec, 10, kNotANumber, 0},
            {"0x10", kDec, 100, kNotANumber, 0},
            {"1e3", kDec, 10000, kNotANumber, 0},
            {"\xd9\xa1", kDec, 10, kNotANumber, 0},  // ARABIC-INDIC DIGIT ONE
            {"0x4D47", kHex, UINT32_MAX, kRead, 0x4D47},
            {"0X4d47", kHex, UINT32_MAX, kRead, 0x4D47},
            {"0xFFFFFFFF", kHex, UINT32_MAX, kRead, UINT32_MAX},
            {"0x100000000", kHex, UINT32_MAX, kTooLarge, 0},
            {"19783", kHex, UINT32_MAX, kRead, 19783},
            {"4D47", kHex, UINT32_MAX, kNotANumber, 0},
            {"0x", kHex, UINT32_MAX, kNotANumber, 0},
            {"0x-1", kHex, UINT32_MAX, kNotANumber, 0},
            {"0xg", kHex, UINT32_MAX, kNotANumber, 0},
    };
    for (const Case& c : cases) {
        uint64_t value = 12345;
        EXPECT_EQ(c.read, readNumber(c.text, c.base, c.max, &value)) << '"' << c.text << '"';
        EXPECT_EQ(c.read == kRead ? c.value : 12345u, value) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace morrowgate::testing
