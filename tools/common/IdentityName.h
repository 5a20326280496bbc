// The name the listener hashes for an identity, and the UUID derived from it. The derivation and
// the text form are the library's own operations; only the name is put together here, the same
// way the listener does it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <string>
#include <vector>

#include "UIDLookupListener.h"

namespace morrowgate::tools {

constexpr uint32_t kFirstApplicationUid = 10000;
constexpr uint32_t kFirstRefusedUid = 20000;
constexpr size_t kCertificateDigestSize = 20;
constexpr size_t kMaxPackageStringLength = 255;

using CertificateDigest = std::array<uint8_t, kCertificateDigestSize>;

enum class UidKind { System, Application, Refused };

UidKind uidKind(uint32_t uid);

// The uid's decimal digits, as the listener formats a system uid.
std::string systemName(uint32_t uid);

// The package names joined in order with no separator.
std::string packageString(const std::vector<std::string>& packages);

// The listener answers only package strings of 1 to 255 bytes.
bool isAcceptedPackageStringLength(size_t length);

// The package string followed at once by the digest as 40 lowercase hex digits.
std::string applicationName(const std::string& packageString, const CertificateDigest& digest);

// Lowercase hex of any bytes, two digits each.
std::string lowerHex(const uint8_t* bytes, size_t length);

// generate_uuid over |nameSpace| and exactly the bytes of |name|.
TEEC_UUID deriveUuid(const TEEC_UUID& nameSpace, const std::string& name);

// convert_uuid_to_string: 36 upper-case characters.
std::string uuidText(const TEEC_UUID& uuid);

// The record's 16 bytes as they lie in memory, which is how the listener sends them.
std::string wireBytesHex(const TEEC_UUID& uuid);

}  // namespace morrowgate::tools
