// The stop handshake between stop() and the request thread; the reasoning is in
// UIDLookupListener.h, at UIDLookupListener::Impl::StopHandshake.

#include <pthread.h>

#include "MonotonicWait.h"
#include "UIDLookupListener.h"

using StopHandshake = UIDLookupListener::Impl::StopHandshake;
using morrowgate::Guard;
using morrowgate::monotonicNs;

StopHandshake::StopHandshake(void*& handle)
    : mHandle(handle), mStopping(false), mHandling(false), mUnregistering(false), mCommittedNs(0) {
    pthread_mutex_init(&mLock, nullptr);
    morrowgate::initMonotonicCondition(&mChanged);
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

bool StopHandshake::receiveReturned(bool delivered) {
    Guard guard(mLock);
    mCommittedNs = 0;
    bool answerable = true;
    if (delivered) {
        // Handling from this moment, so that a stop that has not yet decided to unregister waits
        // for the answer; one that has decided is let finish first.
        while (mUnregistering) {
            pthread_cond_wait(&mChanged, &mLock);
        }
        answerable = mHandle != nullptr;
        mHandling = answerable;
    }
    pthread_cond_broadcast(&mChanged);
    return answerable;
}

void StopHandshake::endRequest() {
    Guard guard(mLock);
    mHandling = false;
    pthread_cond_broadcast(&mChanged);
}

bool StopHandshake::beginStop() {
    Guard guard(mLock);
    mStopping = true;
    return mHandling;
}

void StopHandshake::awaitQuiet() {
    Guard guard(mLock);
    // From here the thread commits to no new receive; the one it has committed to may still
    // bring a request, which it then handles, so both conditions are rechecked on every wake.
    for (;;) {
        if (mHandling) {
            pthread_cond_wait(&mChanged, &mLock);
            continue;
        }
        if (mCommittedNs != 0) {
            const int64_t deadline = mCommittedNs + kReceiveGraceNs;
            if (monotonicNs() < deadline) {
                morrowgate::waitUntilNs(&mChanged, &mLock, deadline);
                continue;
            }
        }
        break;
    }
    mUnregistering = true;
}

void StopHandshake::finishStop(bool unregistered) {
    Guard guard(mLock);
    if (unregistered) {
        mHandle = nullptr;
    }
    mStopping = false;
    mUnregistering = false;
    pthread_cond_broadcast(&mChanged);
}
