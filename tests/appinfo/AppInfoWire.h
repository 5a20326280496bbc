// Parcels of IGetClientAppInfo as they cross the wire, for the interface and interop tests.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <utils/String16.h>
#include <utils/String8.h>

#include "WireRemote.h"

namespace morrowgate::testing {

// The interface token for the descriptor (strict-mode word, unset work source, 'SYST', name).
inline const std::string kTokenHex =
        "00000080 ffffffff 54535953 39000000"
        "63006f00 6d002e00 74006100 72007600 65006c00 6f006e00 2e006f00 73007400"
        "72006500 6c002e00 6b006500 6c006d00 6f002e00 61007000 69002e00 76006500"
        "6c006d00 61006300 6f007200 64002e00 49004700 65007400 43006c00 69006500"
        "6e007400 41007000 70004900 6e006600 6f000000";

// A call for uid 10000 with empty out-vectors.
inline const std::string kRequestUid10000Hex = kTokenHex + "10270000 00000000 00000000";

// An OK answer: ok = true, {"com.example.app"}, certificate bytes 0x00..0x13.
inline const std::string kOkReplyHex =
        "00000000 01000000 01000000 0f000000"
        "63006f00 6d002e00 65007800 61006d00 70006c00 65002e00 61007000 70000000"
        "14000000 00010203 04050607 08090a0b 0c0d0e0f 10111213";

// What a stub answers to an out-vector size it refuses.
inline const std::string kNullPointerReplyHex = "fcffffff 00000000 00000000 00000000";

// EX_SERVICE_SPECIFIC 7 with the message "x".
inline const std::string kServiceSpecificReplyHex = "f8ffffff 01000000 78000000 00000000 07000000";

inline std::vector<android::String16> okReplyNames() {
    return {android::String16("com.example.app")};
}

inline std::vector<uint8_t> okReplyCertificate() {
    std::vector<uint8_t> bytes;
    for (uint8_t i = 0; i < 20; ++i) bytes.push_back(i);
    return bytes;
}

// Token for |descriptor| followed by |words|, as a client would send it.
Bytes requestWith(const android::String16& descriptor, const std::vector<int32_t>& words);

}  // namespace morrowgate::testing

namespace android {
// Readable String16 values in GoogleTest failure messages.
inline void PrintTo(const String16& text, std::ostream* os) {
    *os << '"' << String8(text).c_str() << '"';
}
}  // namespace android
