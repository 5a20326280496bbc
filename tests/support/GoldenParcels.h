// IGetClientAppInfo's parcels as a peer at API level 30 sends them, written out byte for byte so
// that the tests and the fuzzers judge the code by the wire format and not by its own writers:
// hex in 4-byte words, as Hex.h reads and prints it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "Hex.h"

namespace morrowgate::testing {

// The interface token: the strict-mode policy with the gather bit, an unset work source, 'SYST',
// then the descriptor as a String16 (57 units and a terminator, no padding needed).
inline const std::string kTokenHex =
        "00000080 ffffffff 54535953 39000000"
        "63006f00 6d002e00 74006100 72007600 65006c00 6f006e00 2e006f00 73007400"
        "72006500 6c002e00 6b006500 6c006d00 6f002e00 61007000 69002e00 76006500"
        "6c006d00 61006300 6f007200 64002e00 49004700 65007400 43006c00 69006500"
        "6e007400 41007000 70004900 6e006600 6f000000";

// Where the part of the token a receiver checks begins: after the first two words.
constexpr size_t kCheckedTokenOffset = 8;

// A call for uid 10000 with empty out-vectors: the token, the uid and two zero sizes.
inline const std::string kRequestUid10000Hex = kTokenHex + "10270000 00000000 00000000";

// An OK answer to it: the status, ok = true, the names {kOkReplyPackageName} and the certificate
// bytes of okReplyCertificate().
inline const std::string kOkReplyHex =
        "00000000 01000000 01000000 0f000000"
        "63006f00 6d002e00 65007800 61006d00 70006c00 65002e00 61007000 70000000"
        "14000000 00010203 04050607 08090a0b 0c0d0e0f 10111213";
constexpr char kOkReplyPackageName[] = "com.example.app";
inline std::vector<uint8_t> okReplyCertificate() {
    return ascendingBytes(0, 20);
}

// What a stub answers to an out-vector size it refuses: EX_NULL_POINTER.
inline const std::string kNullPointerReplyHex = "fcffffff 00000000 00000000 00000000";

// EX_SERVICE_SPECIFIC 7 with the message "x".
inline const std::string kServiceSpecificReplyHex = "f8ffffff 01000000 78000000 00000000 07000000";

}  // namespace morrowgate::testing
