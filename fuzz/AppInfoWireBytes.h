// Bytes of IGetClientAppInfo parcels as a peer at API level 30 sends them: the kit's golden
// parcels (tests/support/GoldenParcels.h), so that the fuzzers judge the code by the wire format
// and not by its own writers, and what the fuzzers build parcels from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "GoldenParcels.h"
#include "Hex.h"

namespace morrowgate::fuzz {

using ::morrowgate::testing::kCheckedTokenOffset;

// The interface token's bytes.
inline const std::vector<uint8_t>& interfaceToken() {
    static const std::vector<uint8_t> token =
            ::morrowgate::testing::fromHex(::morrowgate::testing::kTokenHex);
    return token;
}

inline void appendInt32(std::vector<uint8_t>* bytes, int32_t value) {
    uint8_t word[sizeof(value)];
    memcpy(word, &value, sizeof(word));
    bytes->insert(bytes->end(), word, word + sizeof(word));
}

// The int32 at |offset|, if the bytes hold all of it.
inline bool int32At(const std::vector<uint8_t>& bytes, size_t offset, int32_t* value) {
    if (bytes.size() < offset + sizeof(*value)) return false;
    memcpy(value, bytes.data() + offset, sizeof(*value));
    return true;
}

}  // namespace morrowgate::fuzz
