#include "morrowgate/UuidUtils.h"

#include <string.h>

// SHA1_Init/Update/Final are the calls that both OpenSSL and a device's BoringSSL provide;
// OpenSSL 3 only marks them deprecated, and BoringSSL ignores this macro.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include "UuidText.h"
#include "morrowgate/HexDigit.h"
#include "morrowgate/Identity.h"

namespace morrowgate {
namespace {

using identity::kUuidTextSize;

constexpr unsigned long kUuidDigits = 2 * uuidtext::kByteCount;

// Converts `count` bytes from 2 * count digits, stopping at the first pair that is not two
// digits. Returns the number of bytes written.
unsigned long convertPairs(const char* hex, unsigned long hexLength, unsigned char* out,
                           unsigned long count) {
    for (unsigned long i = 0; i < count; ++i) {
        if (i >= hexLength / 2) return i;  // the pair would reach past the text
        int high = hexDigitValue(static_cast<unsigned char>(hex[2 * i]));
        int low = hexDigitValue(static_cast<unsigned char>(hex[2 * i + 1]));
        if (high < 0 || low < 0) return i;
        out[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return count;
}

}  // namespace

TEEC_Result deriveUuid(TEEC_UUID* uuid, const TEEC_UUID* nameSpace, const char* name,
                       unsigned long nameLength) {
    if (uuid == nullptr || nameSpace == nullptr || name == nullptr) {
        return TEEC_ERROR_BAD_PARAMETERS;
    }

    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA_CTX context;
    SHA1_Init(&context);
    SHA1_Update(&context, nameSpace, sizeof(*nameSpace));
    SHA1_Update(&context, name, nameLength);
    SHA1_Final(digest, &context);

    // The digest bytes stand in the record's memory as they come, with no conversion of the
    // first three fields: the secure-world side derives the same way.
    unsigned char bytes[sizeof(TEEC_UUID)];
    memcpy(bytes, digest, sizeof(bytes));
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x50);
    // 0x1F rather than RFC 4122's 0x3F keeps the values the secure world already holds.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x1F) | 0x80);
    memcpy(uuid, bytes, sizeof(bytes));
    return TEEC_SUCCESS;
}

TEEC_Result printUuid(const TEEC_UUID* uuid, char* buffer, unsigned long size) {
    if (uuid == nullptr || buffer == nullptr || size < kUuidTextSize) {
        return TEEC_ERROR_BAD_PARAMETERS;
    }
    uint8_t bytes[uuidtext::kByteCount];
    uuidtext::toTextOrder(*uuid, bytes);
    for (size_t i = 0; i < sizeof(bytes); ++i) {
        buffer[uuidtext::kByteOffsets[i]] = kUpperHexDigits[bytes[i] >> 4];
        buffer[uuidtext::kByteOffsets[i] + 1] = kUpperHexDigits[bytes[i] & 0x0F];
    }
    for (unsigned char offset : uuidtext::kDashOffsets) buffer[offset] = '-';
    buffer[kUuidTextSize - 1] = '\0';
    return TEEC_SUCCESS;
}

unsigned long hexToBin(const char* hex, unsigned long hexLength, unsigned char* out,
                       unsigned long outLength) {
    // Twice outLength is below hexLength, written so that neither side can overflow.
    if (outLength < hexLength / 2 + hexLength % 2) return 0;
    if (outLength == 0) return 0;
    if (hex == nullptr || out == nullptr) return 0;
    return convertPairs(hex, hexLength, out, outLength) == outLength ? outLength : 0;
}

TEEC_Result parseUuid(const char* text, TEEC_UUID* uuid) {
    if (text == nullptr || uuid == nullptr || text[0] == '\0') return TEEC_ERROR_GENERIC;

    // Dashes may stand anywhere; exactly 32 digits, and the text ends right after the last.
    char digits[kUuidDigits];
    unsigned long count = 0;
    for (const char* p = text;; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (count == kUuidDigits) {
            if (c != '\0') return TEEC_ERROR_GENERIC;
            break;
        }
        if (c == '-') continue;
        if (hexDigitValue(c) < 0) return TEEC_ERROR_GENERIC;  // also the early NUL
        digits[count++] = static_cast<char>(c);
    }

    uint8_t bytes[uuidtext::kByteCount];
    convertPairs(digits, kUuidDigits, bytes, sizeof(bytes));
    *uuid = uuidtext::fromTextOrder(bytes);
    return TEEC_SUCCESS;
}

}  // namespace morrowgate
