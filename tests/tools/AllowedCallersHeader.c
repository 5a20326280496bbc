/* Compiled as C99 with -pedantic and warnings as errors, as a trusted application's build might:
 * the TEE Client API header first, then the header morrowgate-uuid made. */
#include <string.h>

#include "TeeClientApi.h"
#include "test_allowed_callers.h"

#include "AllowedCallersHeader.h"

size_t allowedCallersCount(void) {
    return TEST_ALLOWED_CALLERS_COUNT;
}

size_t allowedCallersArrayLength(void) {
    return sizeof(test_allowed_callers) / sizeof(test_allowed_callers[0]);
}

size_t allowedCallerNamesLength(void) {
    return sizeof(test_allowed_callers_names) / sizeof(test_allowed_callers_names[0]);
}

const unsigned char* allowedCallerBytes(size_t index) {
    return (const unsigned char*)&test_allowed_callers[index];
}

const char* allowedCallerName(size_t index) {
    return test_allowed_callers_names[index];
}

int allowedCallerIndex(const unsigned char* bytes) {
    TEEC_UUID uuid;
    memcpy(&uuid, bytes, sizeof(uuid));
    return test_allowed_callers_lookup(&uuid);
}
