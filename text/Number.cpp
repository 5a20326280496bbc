// Reads a number a user gave (morrowgate/Number.h).

#include "morrowgate/Number.h"

#include "morrowgate/HexDigit.h"

namespace morrowgate {

NumberRead readNumber(std::string_view text, NumberBase base, uint64_t max, uint64_t* value) {
    uint64_t radix = 10;
    if (base == NumberBase::DecimalOrHex && text.size() > 1 && text[0] == '0' &&
        (text[1] == 'x' || text[1] == 'X')) {
        radix = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return NumberRead::NotANumber;
    }
    uint64_t read = 0;
    bool tooLarge = false;
    for (const char c : text) {
        const int digit = hexDigitValue(static_cast<unsigned char>(c));
        if (digit < 0 || static_cast<uint64_t>(digit) >= radix) {
            return NumberRead::NotANumber;
        }
        // Every digit is still checked once the bound is passed.
        if (!tooLarge && (static_cast<uint64_t>(digit) > max ||
                          read > (max - static_cast<uint64_t>(digit)) / radix)) {
            tooLarge = true;
        }
        if (!tooLarge) {
            read = read * radix + static_cast<uint64_t>(digit);
        }
    }
    if (tooLarge) {
        return NumberRead::TooLarge;
    }
    *value = read;
    return NumberRead::Read;
}

}  // namespace morrowgate
