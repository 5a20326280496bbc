#include "UuidToolOutput.h"

#include <stdio.h>

namespace morrowgate::tools {

DerivedIdentity deriveIdentity(const UuidToolOptions& options) {
    DerivedIdentity identity;
    if (options.system) {
        identity.name = systemName(options.uid);
    } else {
        // The options were checked as the listener checks an answer, so the name is accepted.
        applicationName(options.packages, options.digest.data(), options.digest.size(),
                        &identity.name);
    }
    identity.uuid = deriveUuid(options.nameSpace, identity.name);
    return identity;
}

std::string plainOutput(const DerivedIdentity& identity) {
    return uuidText(identity.uuid) + "\n";
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[7];
            snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string jsonOutput(const UuidToolOptions& options, const DerivedIdentity& identity) {
    std::string out = "{\"uuid\":" + jsonString(uuidText(identity.uuid)) +
                      ",\"wire_bytes\":" + jsonString(wireBytesHex(identity.uuid)) +
                      ",\"namespace\":" + jsonString(uuidText(options.nameSpace));
    if (options.system) {
        out += ",\"kind\":\"system\",\"uid\":" + std::to_string(options.uid);
    } else {
        out += ",\"kind\":\"application\",\"packages\":[";
        for (size_t i = 0; i < options.packages.size(); ++i) {
            if (i > 0) out += ",";
            out += jsonString(options.packages[i]);
        }
        out += "],\"certificate_digest\":" +
               jsonString(lowerHex(options.digest.data(), options.digest.size()));
    }
    return out + ",\"name\":" + jsonString(identity.name) + "}\n";
}

}  // namespace morrowgate::tools
