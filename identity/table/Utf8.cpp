/*
 * Checks a string one sequence at a time: the lead byte sets the length, and the decoded value
 * then shows whether that form is allowed.
 */
#include "morrowgate/Utf8.h"

#include <stddef.h>
#include <stdint.h>

namespace morrowgate {

bool isWellFormedUtf8(const std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const uint8_t lead = bytes[i];
        size_t extra;
        uint32_t minimum;
        uint32_t value;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            minimum = 0x80;
            value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            minimum = 0x800;
            value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            minimum = 0x10000;
            value = lead & 0x07;
        } else {
            return false;
        }
        // i < size here, so the subtraction cannot wrap, and passing this test keeps bytes[i + k]
        // inside the text.
        if (size - i - 1 < extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const uint8_t next = bytes[i + k];
            if ((next & 0xC0) != 0x80) return false;
            value = (value << 6) | (next & 0x3F);
        }
        // The bytes C0 80 decode to 0, below the two-byte minimum of 0x80, and are refused as
        // overlong; ED A0 80 decodes to the surrogate 0xD800.
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace morrowgate
