#include "DaemonEvents.h"

#include <algorithm>

DaemonEvents::DaemonEvents(size_t services) {
    mState.services.resize(services);
}

void DaemonEvents::serviceRegistered(size_t service) {
    std::lock_guard<std::mutex> guard(mLock);
    ++mState.services[service].registrations;
    ++mState.generation;
    mChanged.notify_all();
}

void DaemonEvents::serviceDied(size_t service, uint64_t appearance) {
    std::lock_guard<std::mutex> guard(mLock);
    uint64_t& diedUpTo = mState.services[service].diedUpTo;
    // Notices may come out of order: when appearance 3 is already reported dead, a late notice for
    // 2 leaves the value at 3.
    diedUpTo = std::max(diedUpTo, appearance);
    ++mState.generation;
    mChanged.notify_all();
}

void DaemonEvents::requestStop(const std::string& reason) {
    std::lock_guard<std::mutex> guard(mLock);
    if (!mState.stopping) {
        mState.stopping = true;
        mState.stopReason = reason;
    }
    ++mState.generation;
    mChanged.notify_all();
}

void DaemonEvents::serviceManagerDied() {
    std::lock_guard<std::mutex> guard(mLock);
    if (!mState.stopping) {
        mState.stopping = true;
        mState.stopReason = "the service manager died";
        mState.serviceManagerDied = true;
    }
    ++mState.generation;
    mChanged.notify_all();
}

DaemonEvents::State DaemonEvents::state() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mState;
}

bool DaemonEvents::stopping() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mState.stopping;
}

DaemonEvents::State DaemonEvents::waitForChange(uint64_t generation,
                                                Clock::time_point until) const {
    std::unique_lock<std::mutex> lock(mLock);
    // Once a stop is requested every wait returns at once, whatever generation it is given. The
    // predicate also sends a spurious wakeup back to waiting.
    const auto changed = [&] { return mState.generation != generation || mState.stopping; };
    if (until == Clock::time_point::max()) {
        mChanged.wait(lock, changed);  // a timed wait would overflow converting it
    } else {
        mChanged.wait_until(lock, until, changed);
    }
    return mState;
}
