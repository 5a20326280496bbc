#include "DaemonEvents.h"

#include <algorithm>

void DaemonEvents::serviceLinked(uint64_t appearance) {
    std::lock_guard<std::mutex> guard(mLock);
    mLinked = std::max(mLinked, appearance);
    ++mGeneration;
    mChanged.notify_all();
}

void DaemonEvents::serviceDied(uint64_t appearance) {
    std::lock_guard<std::mutex> guard(mLock);
    mDiedUpTo = std::max(mDiedUpTo, appearance);
    ++mGeneration;
    mChanged.notify_all();
}

void DaemonEvents::requestStop(const std::string& reason) {
    std::lock_guard<std::mutex> guard(mLock);
    if (!mStopping) {
        mStopping = true;
        mStopReason = reason;
    }
    ++mGeneration;
    mChanged.notify_all();
}

DaemonEvents::State DaemonEvents::stateLocked() const {
    return State{mLinked, mDiedUpTo, mLinked > mDiedUpTo, mStopping, mStopReason, mGeneration};
}

DaemonEvents::State DaemonEvents::state() const {
    std::lock_guard<std::mutex> guard(mLock);
    return stateLocked();
}

uint64_t DaemonEvents::liveAppearance() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mLinked > mDiedUpTo ? mLinked : 0;
}

DaemonEvents::State DaemonEvents::waitForChange(uint64_t generation) const {
    std::unique_lock<std::mutex> lock(mLock);
    mChanged.wait(lock, [&] { return mGeneration != generation || mStopping; });
    return stateLocked();
}

bool DaemonEvents::stopping() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mStopping;
}

bool DaemonEvents::waitForDeath(uint64_t appearance) const {
    std::unique_lock<std::mutex> lock(mLock);
    mChanged.wait(lock, [&] { return mDiedUpTo >= appearance || mStopping; });
    return !mStopping;
}

bool DaemonEvents::waitForStop(std::chrono::milliseconds delay) const {
    std::unique_lock<std::mutex> lock(mLock);
    return mChanged.wait_for(lock, delay, [&] { return mStopping; });
}
