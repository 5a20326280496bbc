// The records exchanged with the secure world through the listener's shared buffer.
// All multi-byte fields are in the device's native (little-endian) byte order.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "morrowgate/TeeClientRecords.h"

// Size of the shared buffer given at registration, and the length of every receive and send.
constexpr uint32_t LISTENER_BUFFER_SIZE = 20;

// The one command the secure world sends: "which UUID names this uid?".
constexpr uint32_t CMD_GET_UUID_FROM_UID = 0x1000;

struct UIDLookupRequest {
    uint32_t cmd_id;
    uint32_t uid;
    uint8_t unused[12];  // never read
};

struct UIDLookupResponse {
    uint32_t status;  // TEEC_Result
    TEEC_UUID uuid;   // exactly as the record lies in memory
};

static_assert(offsetof(UIDLookupRequest, cmd_id) == 0, "cmd_id at offset 0");
static_assert(offsetof(UIDLookupRequest, uid) == 4, "uid at offset 4");
static_assert(sizeof(UIDLookupRequest) == LISTENER_BUFFER_SIZE, "request fills the buffer");
static_assert(offsetof(UIDLookupResponse, status) == 0, "status at offset 0");
static_assert(offsetof(UIDLookupResponse, uuid) == 4, "uuid at offset 4");
static_assert(offsetof(UIDLookupResponse, uuid.timeMid) == 8, "timeMid at offset 8");
static_assert(offsetof(UIDLookupResponse, uuid.timeHiAndVersion) == 10, "timeHi at offset 10");
static_assert(offsetof(UIDLookupResponse, uuid.clockSeqAndNode) == 12, "node at offset 12");
static_assert(sizeof(UIDLookupResponse) == LISTENER_BUFFER_SIZE, "response fills the buffer");
