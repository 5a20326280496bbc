// The C header that morrowgate-uuid --table --format c made at build time from
// data/c-header-table.txt, as AllowedCallersHeader.c, compiled as C, sees it.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// The header's count macro, and the lengths of its arrays as the compiler counts them.
size_t allowedCallersCount(void);
size_t allowedCallersArrayLength(void);
size_t allowedCallerNamesLength(void);

// The 16 bytes of entry |index| as they lie in memory, and its name.
const unsigned char* allowedCallerBytes(size_t index);
const char* allowedCallerName(size_t index);

// What the header's lookup answers for the 16 bytes of a UUID: its entry's index, or -1.
int allowedCallerIndex(const unsigned char* bytes);

#ifdef __cplusplus
}
#endif
