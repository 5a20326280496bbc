/* Compiled as C99 with -pedantic and warnings as errors, as a trusted application's build might:
 * the TEE Client API header first, then the header morrowgate-uuid made. */
#include "TeeClientApi.h"
#include "test_allowed_callers.h"

#include "AllowedCallersHeader.h"

size_t allowedCallersCount(void) {
    return TEST_ALLOWED_CALLERS_COUNT;
}

size_t allowedCallersArrayLength(void) {
    return sizeof(test_allowed_callers) / sizeof(test_allowed_callers[0]);
}

const unsigned char* allowedCallerBytes(size_t index) {
    return (const unsigned char*)&test_allowed_callers[index];
}
