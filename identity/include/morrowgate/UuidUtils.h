// Name-based SHA-1 UUIDs and their text form, on plain records. The library's exported
// Impl::generate_uuid and its siblings call these; the offline tool links them directly. They
// keep no state, log nothing and need only libcrypto.
#pragma once

#include "morrowgate/TeeClientRecords.h"

namespace morrowgate {

// The UUID of |nameLength| bytes of |name| under |nameSpace|. TEEC_ERROR_BAD_PARAMETERS, with
// |uuid| untouched, when a pointer is null.
TEEC_Result deriveUuid(TEEC_UUID* uuid, const TEEC_UUID* nameSpace, const char* name,
                       unsigned long nameLength);

// Writes the 36-character upper-case text and its NUL. TEEC_ERROR_BAD_PARAMETERS, with the
// buffer untouched, when a pointer is null or |size| is below 37.
TEEC_Result printUuid(const TEEC_UUID* uuid, char* buffer, unsigned long size);

// Reads exactly 32 hex digits, dashes anywhere before the last one, into |uuid|.
// TEEC_ERROR_GENERIC, with |uuid| untouched, for any other text.
TEEC_Result parseUuid(const char* text, TEEC_UUID* uuid);

// Converts exactly 2 * outLength hex digits into |out|, from its first byte on. Returns
// outLength, or 0 on any failure, which may leave a converted prefix written.
unsigned long hexToBin(const char* hex, unsigned long hexLength, unsigned char* out,
                       unsigned long outLength);

}  // namespace morrowgate
