// A TEE Client API header as a host's TEE client library ships one: the GlobalPlatform record and
// result codes, defined without any guard of their own. Written for these tests; it declares
// nothing else of the API.
//
// TEE_CLIENT_API_WRONG_LAYOUT gives the record a layout the listener's wire cannot carry.
#pragma once

#include <stdint.h>

typedef uint32_t TEEC_Result;

typedef struct {
    uint32_t timeLow;
#ifdef TEE_CLIENT_API_WRONG_LAYOUT
    uint32_t timeMid;
#else
    uint16_t timeMid;
#endif
    uint16_t timeHiAndVersion;
    uint8_t clockSeqAndNode[8];
} TEEC_UUID;

#define TEEC_SUCCESS 0x00000000
#define TEEC_ERROR_GENERIC 0xFFFF0000
#define TEEC_ERROR_BAD_PARAMETERS 0xFFFF0006
#define TEEC_ERROR_NOT_SUPPORTED 0xFFFF000A
