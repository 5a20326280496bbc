/*
 * Replaces the global operator new and delete, and checks each plain or nothrow request against
 * one process-wide limit before malloc sees it. A probe's constructor swaps its limit in and its
 * destructor puts the previous one back, so nested probes must end in reverse order of
 * construction.
 */
#include "AllocationProbe.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace morrowgate::testing {

namespace {

// SIZE_MAX while no probe lives.
std::atomic<size_t> gLimit{SIZE_MAX};

void* allocate(size_t size) {
    // A request equal to the limit passes: with a limit of 100, 100 bytes are served and 101
    // abort.
    if (size > gLimit.load(std::memory_order_relaxed)) {
        fprintf(stderr, "AllocationProbe: allocation of %zu bytes, limit %zu\n", size,
                gLimit.load());
        abort();
    }
    // malloc(0) may return null, which operator new would turn into bad_alloc, so an empty request
    // takes one byte.
    return malloc(size == 0 ? 1 : size);
}

}  // namespace

AllocationProbe::AllocationProbe(size_t limit) : mPreviousLimit(gLimit.exchange(limit)) {}

AllocationProbe::~AllocationProbe() {
    gLimit.store(mPreviousLimit);
}

}  // namespace morrowgate::testing

// The replaceable allocation functions, all on malloc/free so that every new meets its delete.
void* operator new(size_t size) {
    void* p = morrowgate::testing::allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* operator new[](size_t size) {
    return operator new(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return morrowgate::testing::allocate(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return morrowgate::testing::allocate(size);
}

void operator delete(void* p) noexcept {
    free(p);
}

void operator delete[](void* p) noexcept {
    free(p);
}

void operator delete(void* p, size_t) noexcept {
    free(p);
}

void operator delete[](void* p, size_t) noexcept {
    free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
    free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
    free(p);
}
