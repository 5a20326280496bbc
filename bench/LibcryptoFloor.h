// The derivation written straight on libcrypto, inline so that a benchmark of it pays for
// nothing but the hash calls and the two bit masks.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

namespace bench {

// The 16 UUID bytes of |name| under the 16 namespace bytes at |nameSpace|, with version 5 in
// byte 6 and byte 8 masked to 0x80-0x9F.
inline void deriveOnLibcrypto(const void* nameSpace, const char* name, size_t length,
                              uint8_t out[16]) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA_CTX context;
    SHA1_Init(&context);
    SHA1_Update(&context, nameSpace, 16);
    SHA1_Update(&context, name, length);
    SHA1_Final(digest, &context);
    digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x50);
    digest[8] = static_cast<unsigned char>((digest[8] & 0x1F) | 0x80);
    memcpy(out, digest, 16);
}

// SHA-1 alone over |length| contiguous bytes: one update, no UUID work.
inline void sha1Alone(const void* bytes, size_t length, uint8_t out[SHA_DIGEST_LENGTH]) {
    SHA_CTX context;
    SHA1_Init(&context);
    SHA1_Update(&context, bytes, length);
    SHA1_Final(out, &context);
}

}  // namespace bench
