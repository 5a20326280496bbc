// The nearest-rank percentile of samples already sorted, as the latency figures report them.
#pragma once

#include <stddef.h>

#include <algorithm>
#include <vector>

namespace morrowgate::testing {

// The smallest sample at or above |fraction| (0 to 1) of |sorted|; a default value when empty.
template <typename T>
T percentile(const std::vector<T>& sorted, double fraction) {
    if (sorted.empty()) return T();
    size_t rank = static_cast<size_t>(fraction * static_cast<double>(sorted.size()) + 0.999999);
    rank = std::min(std::max<size_t>(rank, 1), sorted.size());
    return sorted[rank - 1];
}

}  // namespace morrowgate::testing
