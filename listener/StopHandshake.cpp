// The stop handshake between stop() and the request thread; the reasoning is in
// UIDLookupListener.h, at UIDLookupListener::Impl::StopHandshake.

#include <pthread.h>
#include <time.h>

#include "ListenerLog.h"
#include "UIDLookupListener.h"

using StopHandshake = UIDLookupListener::Impl::StopHandshake;

namespace {

constexpr int64_t kNsPerSecond = 1000 * 1000 * 1000;

int64_t monotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

class Guard {
public:
    explicit Guard(pthread_mutex_t& lock) : mLock(lock) { pthread_mutex_lock(&mLock); }
    ~Guard() { pthread_mutex_unlock(&mLock); }

private:
    pthread_mutex_t& mLock;
};

}  // namespace

StopHandshake::StopHandshake(void*& handle)
    : mHandle(handle), mStopping(false), mHandling(false), mCommittedNs(0) {
    pthread_mutex_init(&mLock, nullptr);
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&mChanged, &attributes);
    pthread_condattr_destroy(&attributes);
}

StopHandshake::~StopHandshake() {
    pthread_cond_destroy(&mChanged);
    pthread_mutex_destroy(&mLock);
}

void* StopHandshake::commitToReceive() {
    Guard guard(mLock);
    while (mStopping) {
        pthread_cond_wait(&mChanged, &mLock);
    }
    if (mHandle != nullptr) {
        mCommittedNs = monotonicNs();
    }
    return mHandle;
}

void StopHandshake::receiveReturned() {
    Guard guard(mLock);
    mCommittedNs = 0;
    pthread_cond_broadcast(&mChanged);
}

bool StopHandshake::beginRequest() {
    Guard guard(mLock);
    while (mStopping) {
        pthread_cond_wait(&mChanged, &mLock);
    }
    if (mHandle == nullptr) {
        return false;
    }
    mHandling = true;
    return true;
}

void StopHandshake::endRequest() {
    Guard guard(mLock);
    mHandling = false;
    pthread_cond_broadcast(&mChanged);
}

void StopHandshake::beginStop() {
    Guard guard(mLock);
    mStopping = true;
    if (mHandling) {
        UIDL_LOGD("%s: waiting for the request being handled", "stop");
    }
    while (mHandling) {
        pthread_cond_wait(&mChanged, &mLock);
    }
    // From here the thread can only leave a committed receive, never commit anew.
    while (mCommittedNs != 0) {
        const int64_t deadline = mCommittedNs + kReceiveGraceNs;
        if (monotonicNs() >= deadline) {
            break;
        }
        timespec until;
        until.tv_sec = static_cast<time_t>(deadline / kNsPerSecond);
        until.tv_nsec = static_cast<long>(deadline % kNsPerSecond);
        pthread_cond_timedwait(&mChanged, &mLock, &until);
    }
}

void StopHandshake::finishStop(bool unregistered) {
    Guard guard(mLock);
    if (unregistered) {
        mHandle = nullptr;
    }
    mStopping = false;
    pthread_cond_broadcast(&mChanged);
}
