// Parcels of IGetClientAppInfo as they cross the wire, for the interface and interop tests; their
// golden bytes are the kit's (GoldenParcels.h).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <utils/String16.h>
#include <utils/String8.h>

#include "GoldenParcels.h"
#include "WireRemote.h"

namespace morrowgate::testing {

inline std::vector<android::String16> okReplyNames() {
    return {android::String16(kOkReplyPackageName)};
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
