// Parcels as the bytes they hold, written as hex in memory order and in 4-byte groups
// ("00000080 ffffffff").
#pragma once

#include <binder/Parcel.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morrowgate::binder_test {

using Bytes = std::vector<uint8_t>;

// Spaces are ignored; anything else must be hex digits, two per byte.
Bytes hexBytes(std::string_view hex);
std::string hexOf(const Bytes& bytes);

Bytes bytesOf(const android::Parcel& parcel);
// A parcel holding |hex|, positioned at its start.
void setHex(android::Parcel* parcel, std::string_view hex);

}  // namespace morrowgate::binder_test
