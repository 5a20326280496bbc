#include "UuidInputs.h"

#include <string.h>

#include "Hex.h"
#include "LibcryptoFloor.h"
#include "UuidText.h"

namespace bench {

std::string nameOfLength(size_t length) {
    // Exact only for lengths up to 4; from 5 to 39 the result stays "9999".
    if (length < 40) return std::string("9999").substr(0, length);
    std::string name;
    const size_t packageLength = length - 40;
    const char kPrefix[] = "com.example.";
    for (size_t i = 0; i < packageLength; ++i) {
        // Length 55 leaves 15 package bytes: the 12-character prefix, then i = 12 to 14 give
        // "mno".
        name.push_back(i < sizeof(kPrefix) - 1 ? kPrefix[i] : static_cast<char>('a' + i % 26));
    }
    uint8_t digest[20];
    for (size_t i = 0; i < sizeof(digest); ++i) digest[i] = static_cast<uint8_t>(i * 37 + 11);
    return name + morrowgate::testing::toHex(digest, sizeof(digest),
                                             morrowgate::testing::HexLayout::Plain);
}

UuidBytes memoryBytes(const TEEC_UUID& uuid) {
    UuidBytes bytes;
    memcpy(bytes.data(), &uuid, bytes.size());
    return bytes;
}

UuidBytes bigEndianBytes(const TEEC_UUID& uuid) {
    uint8_t bytes[morrowgate::uuidtext::kByteCount];
    morrowgate::uuidtext::toTextOrder(uuid, bytes);
    UuidBytes array;
    memcpy(array.data(), bytes, array.size());
    return array;
}

TEEC_UUID sampleRecord() {
    const std::string name = nameOfLength(55);
    uint8_t bytes[16];
    deriveOnLibcrypto(&UID_NAMESPACE, name.data(), name.size(), bytes);
    TEEC_UUID uuid;
    memcpy(&uuid, bytes, sizeof(uuid));
    return uuid;
}

}  // namespace bench
