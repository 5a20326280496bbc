/*
 * Turns an identity into the name that is hashed and its UUID, then renders the result as plain
 * text, a table line, JSON or C source. deriveIdentity() comes first, since the formatters work
 * from what it returns. Each function hands back a string or struct; nothing here writes to a
 * stream or keeps state between calls. Text taken from an identity or a table's source goes
 * through jsonString() or commentText() before it lands inside JSON or a C comment.
 */
#include "UuidToolOutput.h"

#include <stdio.h>

#include "Wording.h"

namespace morrowgate::tools {

DerivedIdentity deriveIdentity(const TEEC_UUID& nameSpace, const Identity& identity) {
    DerivedIdentity derived;
    // A system identity is named from its uid alone; its packages and digest are not read.
    if (identity.system) {
        derived.name = systemName(identity.uid);
    } else {
        applicationName(identity.packages, identity.digest.data(), identity.digest.size(),
                        &derived.name);
    }
    // The name has to be complete by now, because the UUID is computed from it.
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
    // Read as unsigned so that UTF-8 bytes from 0x80 up are copied unchanged; as negative chars
    // they would pass the c < 0x20 test and be escaped.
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
    // The uid is a bare JSON number, and the key is left out rather than set to null when there is
    // none.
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

std::string cInitializer(const TEEC_UUID& uuid) {
    char fields[40];
    snprintf(fields, sizeof(fields), "{ 0x%08x, 0x%04x, 0x%04x, {", uuid.timeLow, uuid.timeMid,
             uuid.timeHiAndVersion);
    std::string out = fields;
    for (size_t i = 0; i < sizeof(uuid.clockSeqAndNode); ++i) {
        char byte[8];
        // The first byte gets no comma, so the list opens "{ 0x98" and goes on ", 0x1e". The
        // longest piece is 6 characters plus the null.
        snprintf(byte, sizeof(byte), "%s 0x%02x", i == 0 ? "" : ",", uuid.clockSeqAndNode[i]);
        out += byte;
    }
    return out + " } }";
}

namespace {

// |text| as it may stand in a C comment: shown as quoted() shows it, and with no "*/" to end the
// comment early nor "/*" for compilers to warn about.
std::string commentText(const std::string& text) {
    std::string out = quoted(text);
    for (size_t at = 0; (at = out.find_first_of("*/", at)) != std::string::npos; ++at) {
        const bool closes = out.compare(at, 2, "*/") == 0;
        const bool opens = out.compare(at, 2, "/*") == 0;
        if (closes || opens) out.insert(at + 1, "\\");
    }
    return out;
}

// Changes ASCII letters only, whatever the locale, and leaves digits and underscores as they are.
std::string upperCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string entryComment(const DerivedEntry& entry) {
    const Identity& identity = entry.identity;
    std::string comment =
            "uid " + std::to_string(identity.uid) + ", " + uuidText(entry.derived.uuid) + ": ";
    if (identity.system) return comment + "system uid";
    for (size_t i = 0; i < identity.packages.size(); ++i) {
        comment += (i == 0 ? "" : ", ") + commentText(identity.packages[i]);
    }
    return comment + "; certificate SHA-1 " +
           lowerHex(identity.digest.data(), identity.digest.size());
}

}  // namespace

std::string cHeader(const CHeaderShape& shape, const std::vector<DerivedEntry>& entries) {
    const std::string upperName = upperCase(shape.name);
    // An array named my_uuids gives the guard MY_UUIDS_H and the count macro MY_UUIDS_COUNT.
    const std::string guard = upperName + "_H";
    std::string out = "/* The UUIDs libMorrowgate_listener answers for the callers listed in " +
                      commentText(shape.source) + ",\n * under the namespace " +
                      uuidText(shape.nameSpace) + "; made by " + shape.madeBy +
                      ".\n * Include it after the header that defines " + shape.type + ". */\n";
    out += "#ifndef " + guard + "\n#define " + guard + "\n\n";
    out += "static const " + shape.type + " " + shape.name + "[] = {\n";
    for (const DerivedEntry& entry : entries) {
        // The last entry has a comma too, which C allows in an initialiser list.
        out += "    " + cInitializer(entry.derived.uuid) + ", /* " + entryComment(entry) + " */\n";
    }
    out += "};\n\n#define " + upperName + "_COUNT " + std::to_string(entries.size()) +
           "\n\n#endif /* " + guard + " */\n";
    return out;
}

}  // namespace morrowgate::tools
