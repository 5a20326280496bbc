// Host-only view of ProcessState: what a process asked of its binder thread pool.
#pragma once

#include <cstddef>

namespace android::hostbinder {

// The largest pool the process asked for with setThreadPoolMaxThreadCount (15, libbinder's
// default, until it asks). This host runs one binder thread whatever the size.
size_t threadPoolMaxThreads();

}  // namespace android::hostbinder
