/*
 * Writes an interface token and 32-bit words into a parcel, so tests choose counts and sizes
 * freely.
 */
#include "AppInfoWire.h"

#include <binder/Parcel.h>

namespace morrowgate::testing {

Bytes requestWith(const android::String16& descriptor, const std::vector<int32_t>& words) {
    android::Parcel data;
    data.writeInterfaceToken(descriptor);
    for (int32_t word : words) {
        data.writeInt32(word);
    }
    return parcelBytes(data);
}

}  // namespace morrowgate::testing
