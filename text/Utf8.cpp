#include "morrowgate/Utf8.h"

namespace morrowgate {

size_t utf8SequenceAt(std::string_view text, size_t at, uint32_t* codePoint) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const size_t size = text.size();
    if (at >= size) return 0;
    const uint8_t lead = bytes[at];
    size_t extra;
    uint32_t minimum;
    uint32_t value;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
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
        return 0;
    }
    if (size - at - 1 < extra) return 0;
    for (size_t k = 1; k <= extra; ++k) {
        const uint8_t next = bytes[at + k];
        if ((next & 0xC0) != 0x80) return 0;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *codePoint = value;
    return extra + 1;
}

bool isWellFormedUtf8(const std::string& text) {
    uint32_t codePoint;
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8SequenceAt(text, i, &codePoint);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

}  // namespace morrowgate
