// Records, names and byte helpers shared by the UUID tests. Nothing here calls the code under
// test, so expectations built with it stay independent of that code.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "Hex.h"
#include "UIDLookupListener.h"

namespace morrowgate::testing {

// BF90145D-353A-47E1-A7DF-04616F94D779, the namespace the secure world ships with.
constexpr TEEC_UUID kDefaultNamespace = {
        0xBF90145D, 0x353A, 0x47E1, {0xA7, 0xDF, 0x04, 0x61, 0x6F, 0x94, 0xD7, 0x79}};

// A certificate digest as the lookup appends it: hashlib.sha1(b"certificate").hexdigest().
constexpr char kCertificateHex[] = "735ad571c189d7ba84464bf4a9f1d2280175b128";

// One 15-byte package name and the digest: 55 bytes.
inline std::string applicationName55() {
    return std::string("com.example.app") + kCertificateHex;
}

// The longest name the lookup hashes: 17 package names "com.example.a00" to "com.example.a16"
// (255 bytes) and the digest: 295 bytes.
inline std::string applicationName295() {
    std::string name;
    for (int i = 0; i < 17; ++i) {
        char package[16];
        snprintf(package, sizeof(package), "com.example.a%02d", i);
        name += package;
    }
    return name + kCertificateHex;
}

// The in-memory bytes of a record as lowercase hex, for readable comparisons.
inline std::string hexOf(const TEEC_UUID& uuid) {
    return toHex(&uuid, sizeof(uuid), HexLayout::Plain);
}

// A record filled with a byte that no expectation uses, to show what a call left untouched.
inline TEEC_UUID sentinelRecord() {
    TEEC_UUID uuid;
    memset(&uuid, 0xA5, sizeof(uuid));
    return uuid;
}

}  // namespace morrowgate::testing
