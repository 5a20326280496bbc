#include "IdentityName.h"

#include <stdio.h>
#include <string.h>

namespace morrowgate::tools {

UidKind uidKind(uint32_t uid) {
    if (uid < kFirstApplicationUid) return UidKind::System;
    if (uid < kFirstRefusedUid) return UidKind::Application;
    return UidKind::Refused;
}

std::string systemName(uint32_t uid) {
    return std::to_string(uid);
}

std::string packageString(const std::vector<std::string>& packages) {
    std::string joined;
    for (const std::string& package : packages) joined += package;
    return joined;
}

bool isAcceptedPackageStringLength(size_t length) {
    return length >= 1 && length <= kMaxPackageStringLength;
}

std::string lowerHex(const uint8_t* bytes, size_t length) {
    std::string hex;
    hex.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) {
        char pair[3];
        snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        hex += pair;
    }
    return hex;
}

std::string applicationName(const std::string& packageString, const CertificateDigest& digest) {
    return packageString + lowerHex(digest.data(), digest.size());
}

TEEC_UUID deriveUuid(const TEEC_UUID& nameSpace, const std::string& name) {
    UIDLookupListener::Impl impl;
    TEEC_UUID uuid{};
    impl.generate_uuid(&uuid, &nameSpace, name.data(), name.size());
    return uuid;
}

std::string uuidText(const TEEC_UUID& uuid) {
    UIDLookupListener::Impl impl;
    TEEC_UUID copy = uuid;
    char text[37] = {};
    impl.convert_uuid_to_string(&copy, text, sizeof(text));
    return text;
}

std::string wireBytesHex(const TEEC_UUID& uuid) {
    uint8_t bytes[sizeof(uuid)];
    memcpy(bytes, &uuid, sizeof(uuid));
    return lowerHex(bytes, sizeof(bytes));
}

}  // namespace morrowgate::tools
