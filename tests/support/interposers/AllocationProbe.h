// Guards against readers that size memory by a count they read. The test executable replaces
// the global operator new to do this.
#pragma once

#include <cstddef>

namespace morrowgate::testing {

// While one lives, a single allocation request above |limit| bytes aborts the process with a
// message naming its size: failing loudly beats letting a reader take gigabytes. Probes nest.
class AllocationProbe {
public:
    explicit AllocationProbe(size_t limit);
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

private:
    const size_t mPreviousLimit;
};

}  // namespace morrowgate::testing
