#include "UuidToolOutput.h"

#include <stdio.h>

namespace morrowgate::tools {

DerivedIdentity deriveIdentity(const TEEC_UUID& nameSpace, const Identity& identity) {
    DerivedIdentity derived;
    if (identity.system) {
        derived.name = systemName(identity.uid);
    } else {
        applicationName(identity.packages, identity.digest.data(), identity.digest.size(),
                        &derived.name);
    }
    derived.uuid = deriveUuid(nameSpace, derived.name);
    return derived;
}

std::string plainOutput(const DerivedIdentity& derived) {
    return uuidText(derived.uuid) + "\n";
}

std::string tableOutput(uint32_t uid, const DerivedIdentity& derived) {
    return std::to_string(uid) + " " + uuidText(derived.uuid) + "\n";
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

std::string jsonOutput(const TEEC_UUID& nameSpace, const Identity& identity,
                       const DerivedIdentity& derived) {
    std::string out = "{\"uuid\":" + jsonString(uuidText(derived.uuid)) +
                      ",\"wire_bytes\":" + jsonString(wireBytesHex(derived.uuid)) +
                      ",\"namespace\":" + jsonString(uuidText(nameSpace));
    out += identity.system ? ",\"kind\":\"system\"" : ",\"kind\":\"application\"";
    if (identity.haveUid) out += ",\"uid\":" + std::to_string(identity.uid);
    if (!identity.system) {
        out += ",\"packages\":[";
        for (size_t i = 0; i < identity.packages.size(); ++i) {
            if (i > 0) out += ",";
            out += jsonString(identity.packages[i]);
        }
        out += "],\"certificate_digest\":" +
               jsonString(lowerHex(identity.digest.data(), identity.digest.size()));
    }
    return out + ",\"name\":" + jsonString(derived.name) + "}\n";
}

}  // namespace morrowgate::tools
