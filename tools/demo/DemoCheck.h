// Judges the secure world's view of one request: did the listener answer as it must?
#pragma once

#include <string>

#include "DemoPlan.h"
#include "RavlinkHostControl.h"

namespace morrowgate::demo {

struct Verdict {
    bool asExpected;
    std::string problem;  // what went wrong, empty when as expected
};

// Compares the reply byte for byte with what |expected| requires.
Verdict checkReply(const Expectation& expected, const ravlink_host::Reply& reply);

// "TEEC_SUCCESS 0x00000000", "TEEC_ERROR_GENERIC 0xFFFF0000", ...; unnamed codes as
// "unknown status 0x...".
std::string statusText(uint32_t status);

// The status and UUID carried by a 20-byte response.
bool decodeResponse(const std::vector<uint8_t>& bytes, uint32_t* status, TEEC_UUID* uuid);

}  // namespace morrowgate::demo
