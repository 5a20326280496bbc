/*
 * Copies a parcel's bytes out and fills a parcel from hex text, so tests can check and set its
 * contents directly; a refused fill throws.
 */
#include "ParcelBytes.h"

#include <stdexcept>

namespace morrowgate::binder_test {

Bytes bytesOf(const android::Parcel& parcel) {
    const uint8_t* data = parcel.data();
    // A null data pointer becomes an empty result, before any pointer arithmetic is done on it.
    return data == nullptr ? Bytes() : Bytes(data, data + parcel.dataSize());
}

void setHex(android::Parcel* parcel, std::string_view hex) {
    const Bytes bytes = fromHex(hex);
    if (parcel->setData(bytes.data(), bytes.size()) != android::OK) {
        throw std::runtime_error("setData failed");
    }
}

}  // namespace morrowgate::binder_test
