// TEEC_UUID and the result codes of the GlobalPlatform TEE Client API, as the listener's wire and
// its UUID operations carry them. Installed with UIDLookupListener.h, which includes it.
//
// A host that also uses its TEE client library includes that library's header BEFORE this one;
// this header then takes its definitions (it recognises the header by TEEC_SUCCESS) and checks
// that they are the ones the wire needs. The other order does not compile: the client header
// would define TEEC_UUID a second time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#ifndef TEEC_SUCCESS
typedef uint32_t TEEC_Result;

// GlobalPlatform TEE Client API UUID; multi-byte fields in host byte order.
typedef struct {
    uint32_t timeLow;
    uint16_t timeMid;
    uint16_t timeHiAndVersion;
    uint8_t clockSeqAndNode[8];
} TEEC_UUID;

#define TEEC_SUCCESS 0x00000000u
#define TEEC_ERROR_GENERIC 0xFFFF0000u
#define TEEC_ERROR_BAD_PARAMETERS 0xFFFF0006u
#define TEEC_ERROR_NOT_SUPPORTED 0xFFFF000Au
#endif

// Whoever defined them, the record and the codes are what the listener's wire and exported
// operations carry.
static_assert(std::is_same<TEEC_Result, uint32_t>::value, "TEEC_Result must be uint32_t");
static_assert(sizeof(TEEC_UUID) == 16 && offsetof(TEEC_UUID, timeLow) == 0 &&
                      sizeof(TEEC_UUID::timeLow) == 4 && offsetof(TEEC_UUID, timeMid) == 4 &&
                      sizeof(TEEC_UUID::timeMid) == 2 &&
                      offsetof(TEEC_UUID, timeHiAndVersion) == 6 &&
                      sizeof(TEEC_UUID::timeHiAndVersion) == 2 &&
                      offsetof(TEEC_UUID, clockSeqAndNode) == 8 &&
                      sizeof(TEEC_UUID::clockSeqAndNode) == 8,
              "TEEC_UUID must be the 16-byte GlobalPlatform record: timeLow at 0, timeMid at 4, "
              "timeHiAndVersion at 6, clockSeqAndNode[8] at 8");
static_assert(TEEC_SUCCESS == 0 && TEEC_ERROR_GENERIC == 0xFFFF0000u &&
                      TEEC_ERROR_BAD_PARAMETERS == 0xFFFF0006u &&
                      TEEC_ERROR_NOT_SUPPORTED == 0xFFFF000Au,
              "the TEE Client API result codes must have their GlobalPlatform values");
