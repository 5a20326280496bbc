// The C header that morrowgate-uuid --table --format c made at build time from
// data/c-header-table.txt, as AllowedCallersHeader.c, compiled as C, sees it.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// The header's count macro, and the length of its array as the compiler counts it.
size_t allowedCallersCount(void);
size_t allowedCallersArrayLength(void);

// The 16 bytes of entry |index| as they lie in memory.
const unsigned char* allowedCallerBytes(size_t index);

#ifdef __cplusplus
}
#endif
