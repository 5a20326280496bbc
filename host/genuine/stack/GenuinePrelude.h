// Force-included into every compile of Android 11's libbinder, libbinder_ndk and servicemanager
// on this host. Their sources rely on what bionic's and libc++'s headers bring in by the way;
// glibc's and libstdc++'s bring in less.
#pragma once

// Debian's linux/stat.h uses __s64 without including its definition.
#include <linux/types.h>

#ifdef __cplusplus
#include <atomic>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>

// IMemory.cpp names the memory orders unqualified, as libc++ lets it.
using std::memory_order_acquire;
using std::memory_order_relaxed;
using std::memory_order_release;
#endif
