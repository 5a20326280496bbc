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
    std::string comment = "uid " + std::to_string(identity.uid) +
                          (identity.uidName.empty() ? "" : " (" + identity.uidName + ")") + ", " +
                          uuidText(entry.derived.uuid) + ": ";
    if (identity.system) return comment + "system uid";
    for (size_t i = 0; i < identity.packages.size(); ++i) {
        comment += (i == 0 ? "" : ", ") + commentText(identity.packages[i]);
    }
    return comment + "; certificate SHA-1 " +
           lowerHex(identity.digest.data(), identity.digest.size());
}

// |text| as a C string literal that means its bytes under any compiler: printable ASCII as it
// is, save '"', '\\' and '?' (which could begin a trigraph), and every other byte in octal.
std::string cString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\' || c == '?') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            snprintf(escaped, sizeof(escaped), "\\%03o", c);
            out += escaped;
        }
    }
    return out + "\"";
}

// Who an entry is, for a trusted application to log: the uid's name as the table gave it, or
// its number; an app's package names, in the service's order.
std::string entryName(const Identity& identity) {
    if (identity.system) {
        return identity.uidName.empty() ? std::to_string(identity.uid) : identity.uidName;
    }
    std::string names;
    for (size_t i = 0; i < identity.packages.size(); ++i) {
        names += (i == 0 ? "" : ",") + identity.packages[i];
    }
    return names;
}

}  // namespace

std::string cHeader(const CHeaderShape& shape, const std::vector<DerivedEntry>& entries) {
    const std::string upperName = upperCase(shape.name);
    const std::string guard = upperName + "_H";
    std::string out = "/* The UUIDs libMorrowgate_listener answers for the callers listed in " +
                      commentText(shape.source) + ",\n * under the namespace " +
                      uuidText(shape.nameSpace) + "; made by " + shape.madeBy +
                      ".\n * Include it after the header that defines " + shape.type + ". */\n";
    out += "#ifndef " + guard + "\n#define " + guard + "\n\n";
    out += "static const " + shape.type + " " + shape.name + "[] = {\n";
    for (const DerivedEntry& entry : entries) {
        out += "    " + cInitializer(entry.derived.uuid) + ", /* " + entryComment(entry) + " */\n";
    }
    const std::string count = upperName + "_COUNT";
    out += "};\n\n#define " + count + " " + std::to_string(entries.size()) + "\n\n";
    out += "/* Who each entry is: a system uid's name, or an app's package names. */\n";
    out += "static const char *const " + shape.name + "_names[] = {\n";
    for (const DerivedEntry& entry : entries) {
        out += "    " + cString(entryName(entry.identity)) + ",\n";
    }
    out += "};\n\n";
    out += "/* The index of |uuid| in " + shape.name + ", or -1 when it is none of them. */\n";
    out += "static inline int " + shape.name + "_lookup(const " + shape.type + " *uuid)\n{\n";
    out += "    int i;\n"
           "    int k;\n"
           "    for (i = 0; i < " +
           count +
           "; i++) {\n"
           "        const " +
           shape.type + " *entry = &" + shape.name +
           "[i];\n"
           "        if (entry->timeLow != uuid->timeLow || entry->timeMid != uuid->timeMid ||\n"
           "            entry->timeHiAndVersion != uuid->timeHiAndVersion)\n"
           "            continue;\n"
           "        for (k = 0; k < 8; k++) {\n"
           "            if (entry->clockSeqAndNode[k] != uuid->clockSeqAndNode[k])\n"
           "                break;\n"
           "        }\n"
           "        if (k == 8)\n"
           "            return i;\n"
           "    }\n"
           "    return -1;\n"
           "}\n\n";
    out += "#endif /* " + guard + " */\n";
    return out;
}

}  // namespace morrowgate::tools
