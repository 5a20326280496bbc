/*
 * Adapts the identity code's fixed-buffer functions to std::string: each wrapper provides the
 * buffer, lets the shared code fill it and returns the result as a string or value. The naming and
 * hashing rules stay in the called code. A name from systemName or applicationName can go to
 * deriveUuid, whose result uuidText and wireBytesHex show in two different forms.
 */
#include "IdentityName.h"

#include <string.h>

#include "morrowgate/UuidUtils.h"

namespace morrowgate::tools {

std::string systemName(uint32_t uid) {
    char name[identity::kSystemNameSize];
    const size_t length = identity::writeSystemName(uid, name);
    return std::string(name, length);
}

size_t packageStringLength(const std::vector<std::string>& packages) {
    char scratch[identity::kApplicationNameSize];
    identity::PackageString joined(scratch);
    for (const std::string& package : packages) joined.append(package.c_str());
    return joined.length();
}

NameResult applicationName(const std::vector<std::string>& packages, const uint8_t* certificate,
                           size_t certificateSize, std::string* name) {
    char built[identity::kApplicationNameSize];
    const NameResult result = identity::buildApplicationName(
            certificate, certificateSize,
            [&packages](identity::PackageString& joined) {
                for (const std::string& package : packages) joined.append(package.c_str());
            },
            built);
    // The length must drop to 0 together with the text, or assign would read past the end of the
    // empty literal.
    name->assign(result.fault == NameFault::None ? built : "",
                 result.fault == NameFault::None ? result.length : 0);
    return result;
}

std::string lowerHex(const uint8_t* bytes, size_t length) {
    // Three bytes need six characters, so the string gets its full size before the writer fills it
    // in place.
    std::string hex(2 * length, '\0');
    identity::writeLowerHex(bytes, length, &hex[0]);
    return hex;
}

TEEC_UUID deriveUuid(const TEEC_UUID& nameSpace, const std::string& name) {
    TEEC_UUID uuid{};
    // The qualification is needed because this function hides the library's one of the same name.
    morrowgate::deriveUuid(&uuid, &nameSpace, name.data(), name.size());
    return uuid;
}

std::string uuidText(const TEEC_UUID& uuid) {
    char text[identity::kUuidTextSize] = {};
    printUuid(&uuid, text, sizeof(text));
    return text;
}

std::string wireBytesHex(const TEEC_UUID& uuid) {
    uint8_t bytes[sizeof(uuid)];
    // Copies the fields in the host's byte order: on a little-endian machine a timeLow of
    // 0x12345678 starts the hex with "78563412", whereas uuidText prints it as a number.
    memcpy(bytes, &uuid, sizeof(uuid));
    return lowerHex(bytes, sizeof(bytes));
}

}  // namespace morrowgate::tools
