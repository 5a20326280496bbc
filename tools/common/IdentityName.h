// The identity unit (Identity.h and UuidUtils.h of identity/include/morrowgate/) for programs
// that hold their identities in std::string: the same names and UUIDs the listener builds, by
// the same code.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <string>
#include <vector>

#include "morrowgate/Identity.h"
#include "morrowgate/TeeClientRecords.h"

namespace morrowgate::tools {

using identity::isAcceptedPackageStringLength;
using identity::kCertificateDigestSize;
using identity::kFirstApplicationUid;
using identity::kFirstRefusedUid;
using identity::NameFault;
using identity::NameResult;
using identity::UidKind;
using identity::uidKind;

using CertificateDigest = std::array<uint8_t, kCertificateDigestSize>;

// The uid's decimal digits, as the listener formats a system uid.
std::string systemName(uint32_t uid);

// The length of the package string the names make, whether or not the listener accepts it.
size_t packageStringLength(const std::vector<std::string>& packages);

// The name the listener hashes for an application with these package names (in the service's
// order) and certificate digest, checked as the listener checks them. On a fault *name is
// empty, and the result says why.
NameResult applicationName(const std::vector<std::string>& packages, const uint8_t* certificate,
                           size_t certificateSize, std::string* name);

// Lowercase hex of any bytes, two digits each.
std::string lowerHex(const uint8_t* bytes, size_t length);

// The UUID of exactly the bytes of |name| under |nameSpace|.
TEEC_UUID deriveUuid(const TEEC_UUID& nameSpace, const std::string& name);

// The UUID's text: 36 upper-case characters.
std::string uuidText(const TEEC_UUID& uuid);

// The record's 16 bytes as they lie in memory, which is how the listener sends them.
std::string wireBytesHex(const TEEC_UUID& uuid);

}  // namespace morrowgate::tools
