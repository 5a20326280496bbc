// Converts arbitrary text to bytes with hex_to_bin.
//
// Input: byte 0 is the output length; byte 1 chooses the text length passed: the bytes that
// follow (bit 0 clear), or, with bit 0 set, a length above twice the output length that may run
// far past them (the call must refuse it unread). The rest is the text, in a buffer of exactly
// its size, so that any read past it is caught.
//
// Invariants: the result is the output length or 0; it is the output length exactly when the
// text holds twice as many characters, all hex digits; a too-long text writes nothing; otherwise
// the pairs before the first bad or incomplete pair are written and nothing else, and never a
// byte past the output length.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "Hex.h"
#include "UIDLookupListener.h"

namespace {

constexpr size_t kGuardBytes = 16;

using morrowgate::testing::hexDigitValue;

uint8_t fill(uint8_t pattern, size_t i) {
    return static_cast<uint8_t>(pattern ^ (i * 29));
}

// Runs one conversion into an output prefilled from |pattern| and checks every byte of it.
void convertAndCheck(const char* text, unsigned long textLength, unsigned long outLength,
                     uint8_t pattern) {
    static UIDLookupListener::Impl impl;

    std::vector<uint8_t> out(outLength + kGuardBytes);
    for (size_t i = 0; i < out.size(); ++i) out[i] = fill(pattern, i);
    const unsigned long result = impl.hex_to_bin(text, textLength, out.data(), outLength);

    // The pairs that convert, counted from the front; only pairs wholly inside the text count.
    size_t converted = 0;
    const bool tooLong = textLength / 2 + textLength % 2 > outLength;
    if (!tooLong) {
        while (converted < outLength && 2 * converted + 1 < textLength &&
               hexDigitValue(text[2 * converted]) >= 0 &&
               hexDigitValue(text[2 * converted + 1]) >= 0) {
            ++converted;
        }
    }
    const bool success =
            !tooLong && outLength > 0 && textLength == 2 * outLength && converted == outLength;

    FUZZ_CHECK(result == 0 || result == outLength, "result %lu for output length %lu", result,
               outLength);
    FUZZ_CHECK((result == outLength && outLength > 0) == success,
               "result %lu, text length %lu, output length %lu, %zu pairs convert", result,
               textLength, outLength, converted);
    for (size_t i = 0; i < out.size(); ++i) {
        if (i < converted) {
            const int high = hexDigitValue(text[2 * i]);
            const int low = hexDigitValue(text[2 * i + 1]);
            FUZZ_CHECK(out[i] == high * 16 + low, "byte %zu is 0x%02x, pair gives 0x%02x", i,
                       out[i], high * 16 + low);
        } else {
            FUZZ_CHECK(out[i] == fill(pattern, i),
                       "byte %zu was written (output length %lu, %zu pairs convert)", i, outLength,
                       converted);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const unsigned long outLength = data[0];
    const bool overlong = (data[1] & 1) != 0;
    const size_t textBytes = size - 2;

    // The text in a heap block of its own size; never null, even when empty.
    std::unique_ptr<char[]> text(new char[textBytes]);
    memcpy(text.get(), data + 2, textBytes);

    unsigned long textLength = textBytes;
    if (overlong) {
        // From just past twice the output length up to the largest length the type holds.
        const unsigned long minimum = 2 * outLength + 1;
        const unsigned long span = static_cast<unsigned long>(data[1] >> 1);
        textLength = span == 127 ? ~0UL : minimum + span * span * span;
        if (textLength < textBytes) textLength = textBytes;
    }

    // Two fills: a byte the call writes cannot match both by chance.
    convertAndCheck(text.get(), textLength, outLength, 0x5a);
    convertAndCheck(text.get(), textLength, outLength, 0xa5);
    FUZZ_CHECK(memcmp(text.get(), data + 2, textBytes) == 0, "the text was modified");
    return 0;
}
