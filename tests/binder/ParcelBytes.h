// Parcels as the bytes they hold, compared as hex in memory order and in 4-byte groups
// ("00000080 ffffffff", see Hex.h).
#pragma once

#include <binder/Parcel.h>

#include <string_view>

#include "Hex.h"

namespace morrowgate::binder_test {

using ::morrowgate::testing::Bytes;
using ::morrowgate::testing::fromHex;
using ::morrowgate::testing::toHex;

Bytes bytesOf(const android::Parcel& parcel);
// A parcel holding |hex|, positioned at its start.
void setHex(android::Parcel* parcel, std::string_view hex);

}  // namespace morrowgate::binder_test
