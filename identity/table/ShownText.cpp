/*
 * Quotes text for display on one line, escaping control bytes, quotes and backslashes, and noting
 * the full size when it cuts.
 */
#include "morrowgate/ShownText.h"

#include <stdio.h>

namespace morrowgate {

std::string quotedText(std::string_view text, NonAscii nonAscii, size_t maxBytes) {
    const bool cut = text.size() > maxBytes;
    std::string out = "\"";
    // The limit counts input bytes before escaping, so the output can be longer than maxBytes.
    for (unsigned char c : cut ? text.substr(0, maxBytes) : text) {
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F || c == '"' || c == '\\' ||
                   (c >= 0x80 && nonAscii == NonAscii::Escape)) {
            // Holds a backslash, x, two digits and the NUL; c is unsigned, so 0xFF prints as just
            // FF.
            char escaped[5];
            snprintf(escaped, sizeof(escaped), "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    if (cut) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace morrowgate
