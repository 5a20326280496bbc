// Counting of heap allocations per thread. The binary that links CountingAllocator.cpp replaces
// the malloc family for the whole process; only calls made on a thread while it counts are
// counted, so the benchmark framework's own allocations stay out.
#pragma once

#include <stddef.h>

namespace morrowgate::testing {

// Turns counting on or off for the calling thread.
void countAllocations(bool on);

// Allocations counted on the calling thread so far; never reset, so take differences.
size_t countedAllocations();

}  // namespace morrowgate::testing
