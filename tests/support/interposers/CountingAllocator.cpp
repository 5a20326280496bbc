// Replaces the malloc family, forwarding to glibc's own entry points. Built without sanitizers
// only: they own the allocator.

#include "CountingAllocator.h"

#include <errno.h>
#include <malloc.h>
#include <stdlib.h>

extern "C" {
// glibc's internal names for its allocator. Calling these instead of malloc keeps the replacements
// below from calling themselves.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {
thread_local bool tCounting = false;
// Both variables are per thread, so counting needs neither a lock nor an atomic.
thread_local size_t tAllocations = 0;

inline void count() {
    // Runs before the allocation is tried, so a call that fails is counted too.
    if (tCounting) ++tAllocations;
}
}  // namespace

namespace morrowgate::testing {

void countAllocations(bool on) {
    tCounting = on;
}

size_t countedAllocations() {
    return tAllocations;
}

}  // namespace morrowgate::testing

extern "C" {
void* malloc(size_t size) {
    count();
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
    count();
    // The factors go on unmultiplied, so that glibc can still refuse a product that overflows.
    return __libc_calloc(n, size);
}
void* realloc(void* pointer, size_t size) {
    count();
    return __libc_realloc(pointer, size);
}
void* memalign(size_t alignment, size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    count();
    // Failure is reported by the return value, and *out is then left untouched.
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) return ENOMEM;
    *out = pointer;
    return 0;
}
void free(void* pointer) {
    __libc_free(pointer);
}
}  // extern "C"
