// Timed waits on CLOCK_MONOTONIC for the listener's threads: a wall-clock step must neither
// shorten nor stretch a deadline.
#pragma once

#include <pthread.h>
#include <stdint.h>
#include <time.h>

namespace morrowgate {

constexpr int64_t kNsPerMs = 1000 * 1000;
constexpr int64_t kNsPerSecond = 1000 * kNsPerMs;

inline int64_t monotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

// A condition variable whose timed waits run on CLOCK_MONOTONIC.
inline void initMonotonicCondition(pthread_cond_t* condition) {
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(condition, &attributes);
    pthread_condattr_destroy(&attributes);
}

// Waits on |condition| (made by initMonotonicCondition) until woken or until |deadlineNs| on
// CLOCK_MONOTONIC has passed; callers recheck their predicate and the clock.
inline void waitUntilNs(pthread_cond_t* condition, pthread_mutex_t* lock, int64_t deadlineNs) {
    timespec until;
    until.tv_sec = static_cast<time_t>(deadlineNs / kNsPerSecond);
    until.tv_nsec = static_cast<long>(deadlineNs % kNsPerSecond);
    pthread_cond_timedwait(condition, lock, &until);
}

class Guard {
public:
    explicit Guard(pthread_mutex_t& lock) : mLock(lock) { pthread_mutex_lock(&mLock); }
    ~Guard() { pthread_mutex_unlock(&mLock); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    pthread_mutex_t& mLock;
};

}  // namespace morrowgate
