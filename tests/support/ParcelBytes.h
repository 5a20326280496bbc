// Parcels as the bytes they hold, for expectations written as golden hex ("00000080 ffffffff",
// see Hex.h) and for parcels made from such bytes.
#pragma once

#include <stdexcept>
#include <string_view>

#include <binder/Parcel.h>

#include "Hex.h"

namespace morrowgate::testing {

// The bytes |parcel| holds, in memory order.
inline Bytes parcelBytes(const android::Parcel& parcel) {
    const uint8_t* data = parcel.data();
    return data == nullptr ? Bytes() : Bytes(data, data + parcel.dataSize());
}

// Makes |parcel| hold |bytes| (nothing, for none), positioned at its start. A parcel that cannot
// take them is a fault of the test's own: it throws.
inline void setParcelBytes(android::Parcel* parcel, const Bytes& bytes) {
    if (bytes.empty()) {
        parcel->freeData();
        return;
    }
    if (parcel->setData(bytes.data(), bytes.size()) != android::OK) {
        throw std::runtime_error("Parcel::setData failed");
    }
}

// A parcel holding the bytes |hex| spells.
inline void setParcelHex(android::Parcel* parcel, std::string_view hex) {
    setParcelBytes(parcel, fromHex(hex));
}

}  // namespace morrowgate::testing
