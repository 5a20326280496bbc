// How a UUID is written: 36 characters, 8-4-4-4-12 hexadecimal digits. The text gives the
// record's first three fields most significant digit first and its node bytes in the order they
// lie. One layout for printing, for parsing and for the build's namespace.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "morrowgate/Identity.h"
#include "morrowgate/TeeClientRecords.h"

namespace morrowgate::uuidtext {

constexpr size_t kLength = 36;
static_assert(identity::kUuidTextSize == kLength + 1, "a UUID's text and its NUL");

// The record as the text shows it: 16 bytes, each two digits.
constexpr size_t kByteCount = 16;
static_assert(sizeof(TEEC_UUID) == kByteCount, "TEEC_UUID must be 16 bytes");

// Where each byte, taken in text order, starts in the text, and where the dashes stand between
// the groups of 8, 4, 4, 4 and 12 digits.
constexpr unsigned char kByteOffsets[kByteCount] = {0,  2,  4,  6,  9,  11, 14, 16,
                                                    19, 21, 24, 26, 28, 30, 32, 34};
constexpr unsigned char kDashOffsets[4] = {8, 13, 18, 23};

constexpr bool isDashOffset(size_t offset) {
    for (unsigned char dash : kDashOffsets) {
        if (offset == dash) return true;
    }
    return false;
}

// The record's bytes in text order.
constexpr void toTextOrder(const TEEC_UUID& uuid, uint8_t (&bytes)[kByteCount]) {
    bytes[0] = static_cast<uint8_t>(uuid.timeLow >> 24);
    bytes[1] = static_cast<uint8_t>(uuid.timeLow >> 16);
    bytes[2] = static_cast<uint8_t>(uuid.timeLow >> 8);
    bytes[3] = static_cast<uint8_t>(uuid.timeLow);
    bytes[4] = static_cast<uint8_t>(uuid.timeMid >> 8);
    bytes[5] = static_cast<uint8_t>(uuid.timeMid);
    bytes[6] = static_cast<uint8_t>(uuid.timeHiAndVersion >> 8);
    bytes[7] = static_cast<uint8_t>(uuid.timeHiAndVersion);
    for (size_t i = 0; i < sizeof(uuid.clockSeqAndNode); ++i) {
        bytes[8 + i] = uuid.clockSeqAndNode[i];
    }
}

// The record whose bytes in text order are |bytes|.
constexpr TEEC_UUID fromTextOrder(const uint8_t (&bytes)[kByteCount]) {
    TEEC_UUID uuid{};
    uuid.timeLow = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                   (uint32_t{bytes[2]} << 8) | bytes[3];
    uuid.timeMid = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    uuid.timeHiAndVersion = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (size_t i = 0; i < sizeof(uuid.clockSeqAndNode); ++i) {
        uuid.clockSeqAndNode[i] = bytes[8 + i];
    }
    return uuid;
}

}  // namespace morrowgate::uuidtext
