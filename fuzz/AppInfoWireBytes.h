// Bytes of IGetClientAppInfo parcels as a peer at API level 30 sends them, written out here so
// that the fuzzers judge the code by the wire format and not by its own writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace morrowgate::fuzz {

// The interface token: strict-mode policy with the gather bit, unset work source, 'SYST', then
// the descriptor as a String16 (57 units and a terminator, no padding needed).
inline const std::vector<uint8_t>& interfaceToken() {
    static const std::vector<uint8_t> token = [] {
        std::vector<uint8_t> bytes = {0x00, 0x00, 0x00, 0x80, 0xff, 0xff, 0xff, 0xff,
                                      0x54, 0x53, 0x59, 0x53, 0x39, 0x00, 0x00, 0x00};
        for (const char* p = "com.tarvelon.ostrel.kelmo.api.velmacord.IGetClientAppInfo"; *p; ++p) {
            bytes.push_back(static_cast<uint8_t>(*p));
            bytes.push_back(0);
        }
        bytes.push_back(0);
        bytes.push_back(0);
        return bytes;
    }();
    return token;
}

// The part of the token a receiver checks: everything after the first two words.
constexpr size_t kCheckedTokenOffset = 8;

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
