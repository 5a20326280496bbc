// What the UUID benchmarks and the peer agreement check hash and print: the project's namespace
// and names of the lengths a lookup meets, plus the byte orders the peers keep a UUID in.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <string>

#include "UIDLookupListener.h"

namespace bench {

using UuidBytes = std::array<uint8_t, 16>;

// A system uid's decimal digits (4), a 15-byte package with its digest (55), and the longest
// application name, a 255-byte package string with its digest (295).
constexpr size_t kNameLengths[] = {4, 55, 295};

// A fixed name of |length| bytes: the digits of uid 9999 for 4, otherwise a package string of
// length - 40 bytes followed by 40 lowercase hex digits, as the lookup builds them.
std::string nameOfLength(size_t length);

// The record's 16 bytes as they lie in memory; for UID_NAMESPACE, the bytes that are hashed.
UuidBytes memoryBytes(const TEEC_UUID& uuid);

// The record as libuuid and Boost hold a UUID: timeLow, timeMid and timeHiAndVersion most
// significant byte first, then the node bytes: the order of the bytes in the text, so that
// their text form equals ours for this array.
UuidBytes bigEndianBytes(const TEEC_UUID& uuid);

// The record the print and parse benchmarks use: the derived UUID of the 55-byte name.
TEEC_UUID sampleRecord();

}  // namespace bench
