// The answers the guest suite expects, worked out here from the identity rules as the secure
// world's side states them, with libcrypto's SHA-1 and nothing of the project's code: a request
// for a uid, and the 20 bytes its answer must hold.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace morrowgate::testing::guest {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kLookupCommand = 0x1000;

// A 20-byte request: the command, then the uid, little-endian, then zeros.
Bytes lookupRequest(uint32_t uid, uint32_t command = kLookupCommand);

// Status TEEC_SUCCESS and the name-based SHA-1 UUID of |name| under the namespace given as
// 8-4-4-4-12 text, the record's first three fields little-endian as on the device.
Bytes successAnswer(const std::string& namespaceText, const std::string& name);
// A refusal: the status, little-endian, and 16 zero bytes.
Bytes refusal(uint32_t status);

constexpr uint32_t kErrorGeneric = 0xFFFF0000;
constexpr uint32_t kErrorBadParameters = 0xFFFF0006;

// The name an app is hashed under: its package names joined, then its digest as lowercase hex.
std::string appName(const std::vector<std::string>& packages, const Bytes& digest);

}  // namespace morrowgate::testing::guest
