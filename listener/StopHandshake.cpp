#include "StopHandshake.h"

#include <pthread.h>

#include "ListenerLog.h"

namespace stop_handshake {
namespace {

class StateGuard {
public:
    explicit StateGuard(UIDLookupListener::Impl& impl) : mImpl(impl) {
        pthread_mutex_lock(&mImpl.mStateLock);
    }
    ~StateGuard() { pthread_mutex_unlock(&mImpl.mStateLock); }
    void waitWhileStopping() {
        while (mImpl.mStopping) {
            pthread_cond_wait(&mImpl.mStateChanged, &mImpl.mStateLock);
        }
    }

private:
    UIDLookupListener::Impl& mImpl;
};

}  // namespace

void* awaitReceive(UIDLookupListener::Impl& impl) {
    StateGuard guard(impl);
    guard.waitWhileStopping();
    return impl.mHandle;
}

bool beginRequest(UIDLookupListener::Impl& impl) {
    StateGuard guard(impl);
    guard.waitWhileStopping();
    if (impl.mHandle == nullptr) {
        return false;
    }
    impl.mHandling = true;
    return true;
}

void endRequest(UIDLookupListener::Impl& impl) {
    StateGuard guard(impl);
    impl.mHandling = false;
    pthread_cond_broadcast(&impl.mStateChanged);
}

void beginStop(UIDLookupListener::Impl& impl) {
    StateGuard guard(impl);
    impl.mStopping = true;
    if (impl.mHandling) {
        UIDL_LOGD("%s: waiting for the request being handled", "stop");
    }
    while (impl.mHandling) {
        pthread_cond_wait(&impl.mStateChanged, &impl.mStateLock);
    }
}

void finishStop(UIDLookupListener::Impl& impl, bool unregistered) {
    StateGuard guard(impl);
    if (unregistered) {
        impl.mHandle = nullptr;
    }
    impl.mStopping = false;
    pthread_cond_broadcast(&impl.mStateChanged);
}

}  // namespace stop_handshake
