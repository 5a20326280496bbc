#include "morrowgate/ShownText.h"

#include <stdio.h>

#include "morrowgate/Utf8.h"

namespace morrowgate {
namespace {

// Characters that print as nothing, or as a blank, or that reorder the text around them: shown
// as their bytes, since a name holding one would otherwise look like another.
bool isInvisible(uint32_t c) {
    return (c >= 0x80 && c <= 0xA0) || c == 0xAD || c == 0x034F || c == 0x061C ||
           (c >= 0x115F && c <= 0x1160) || c == 0x180E || (c >= 0x2000 && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000 ||
           c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
           (c >= 0xFFF0 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE0FFF);
}

void appendEscaped(unsigned char c, std::string* out) {
    if (c == '\t') {
        *out += "\\t";
    } else if (c == '\r') {
        *out += "\\r";
    } else if (c == '\n') {
        *out += "\\n";
    } else {
        char escaped[5];
        snprintf(escaped, sizeof(escaped), "\\x%02X", c);
        *out += escaped;
    }
}

}  // namespace

std::string quotedText(std::string_view text, NonAscii nonAscii, size_t maxBytes) {
    const bool cut = text.size() > maxBytes;
    const std::string_view shown = cut ? text.substr(0, maxBytes) : text;
    std::string out = "\"";
    for (size_t i = 0; i < shown.size();) {
        const unsigned char c = static_cast<unsigned char>(shown[i]);
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
            appendEscaped(c, &out);
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        uint32_t codePoint = 0;
        const size_t length = nonAscii == NonAscii::Keep ? utf8SequenceAt(shown, i, &codePoint) : 0;
        if (length == 0 || isInvisible(codePoint)) {
            // Not UTF-8, ASCII wanted, or a character that would hide: byte by byte.
            const size_t end = length == 0 ? i + 1 : i + length;
            for (; i < end; ++i) appendEscaped(static_cast<unsigned char>(shown[i]), &out);
            continue;
        }
        out.append(shown.substr(i, length));
        i += length;
    }
    out += '"';
    if (cut) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace morrowgate
