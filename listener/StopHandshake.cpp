// The stop handshake between stop() and the request thread.
//
// It orders stop() against the request thread so that every request the channel delivers while
// the listener is registered is answered, and no call reaches the secure channel with an
// unregistered handle, as far as the channel's four functions allow.
//
// stop() raises the stopping flag, then waits until no request is being handled and a committed
// receive has had the grace period (below). While the flag is raised the request thread commits
// to no new receive, but the receive it is in may still bring a request: the thread reports the
// receive's return at once, is handling from that moment, and stop() waits for that answer too.
// Only a report made after stop() has decided to unregister waits, to learn whether the
// unregistration succeeded; the thread ends if it did. A delivered request is therefore answered
// on a live handle, and none is answered on a dead one.
//
// Two gaps remain, one at each edge of the receive, since nothing the thread does inside
// Ravlink_receive_req can be seen from outside.
//  - Before it: a receive the thread has committed to (it has read the handle under the lock)
//    but not yet entered looks exactly like one waiting inside, and the unregistration, the only
//    way to wake it, is what a late entry then meets. stop() therefore does not unregister until
//    the thread has been committed for kReceiveGraceNs: only a thread kept off the CPU for longer
//    than that between the two can still enter late, and the channel must then fail that
//    receive at once.
//  - After it: a receive that returns a request at the instant of the unregistration, before the
//    thread could report it, leaves a delivered request that can no longer be answered, and the
//    thread drops it. That takes a request arriving within microseconds of the unregistration of
//    a receive that has waited for longer than the grace period.
//
// kReceiveGraceNs, 20 ms, is about twice the longest gap measured between the commitment and the
// channel's check of the handle: 10.4 ms with the CPUs shared four ways, when the thread waits
// out others' time slices; 2.3 ms at most without that load. A stop pays it only when it comes
// that soon after a commitment and no request ends the receive meanwhile.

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
