// The listener object's lifecycle: construction, start(), stop() and destruction.

#include "UIDLookupListener.h"

#include <pthread.h>

#include <vector>

#include "AppInfoWorker.h"
#include "GetAppInfoForTA.h"
#include "ListenerLog.h"
#include "MonotonicWait.h"
#include "RavlinkAPI.h"
#include "morrowgate/ListenerRecords.h"

using morrowgate::AppInfoWorker;

namespace {

void* requestThreadEntry(void* impl) {
    static_cast<UIDLookupListener::Impl*>(impl)->dispatch();
    return nullptr;  // not reached: dispatch() ends the thread
}

}  // namespace

// A request thread that could not be stopped still uses its Impl through a plain pointer, so the
// Impl must not be freed under it.
void UIDLookupListener::Impl::keepForProcessLifetime(std::shared_ptr<Impl> impl) {
    if (!impl || !impl->mThreadStarted) {
        return;
    }
    pthread_detach(impl->mThread);
    impl->mThreadStarted = false;
    static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    static auto* kept = new std::vector<std::shared_ptr<Impl>>();
    pthread_mutex_lock(&lock);
    kept->push_back(std::move(impl));
    pthread_mutex_unlock(&lock);
}

UIDLookupListener::UIDLookupListener(int listenerId)
    : mImpl(std::make_shared<Impl>()), mListenerId(listenerId) {}

// stop() unregisters, joins the request thread, destroys the request lock and releases the
// client; dropping the Impl then frees the stop handshake's lock and condition variable. An Impl
// whose thread could not be stopped is kept instead, with all of that.
UIDLookupListener::~UIDLookupListener() {
    if (mImpl) {
        const int result = mImpl->stop();
        if (result != 0) {
            UIDL_LOGE("%s: failed to stop UIDLookupListener, ret: %d", "~UIDLookupListener",
                      result);
            Impl::keepForProcessLifetime(mImpl);
        }
    }
    mImpl.reset();
}

int UIDLookupListener::start() {
    if (!mImpl) {
        return static_cast<int>(TEEC_ERROR_GENERIC);
    }
    return mImpl->start(mListenerId);
}

int UIDLookupListener::set_service_deadline_ms(int64_t deadlineMs) {
    if (!mImpl) {
        return static_cast<int>(TEEC_ERROR_GENERIC);
    }
    return mImpl->set_service_deadline_ms(deadlineMs);
}

UIDLookupListener::Impl::Impl()
    : mHandle(nullptr),
      mRunning(true),
      mThread(),
      mNotificationLock(),
      mThreadStarted(false),
      mLockInitialised(false),
      mWaitForService(true),
      mStopHandshake(mHandle),
      mServiceDeadlineMs(kDefaultServiceDeadlineMs) {}

// Frees the stop handshake's lock and condition variable, and releases the client if stop() has
// not, as when a host that drives the Impl itself drops it after a failed start(). Unregistering,
// joining the request thread and the worker and destroying mNotificationLock are stop()'s work.
UIDLookupListener::Impl::~Impl() = default;

int UIDLookupListener::Impl::set_service_deadline_ms(int64_t deadlineMs) {
    if (deadlineMs < 1 || deadlineMs > kMaxServiceDeadlineMs) {
        return static_cast<int>(TEEC_ERROR_BAD_PARAMETERS);
    }
    if (mHandle != nullptr) {
        return static_cast<int>(TEEC_ERROR_GENERIC);
    }
    mServiceDeadlineMs = deadlineMs;
    return 0;
}

void UIDLookupListener::Impl::set_wait_for_service(bool wait) {
    mWaitForService = wait;
}

int UIDLookupListener::Impl::start(int listenerId) {
    static const char kOperation[] = "start";
    UIDL_LOGD("%s", kOperation);
    if (mHandle != nullptr) {
        UIDL_LOGD("%s: UIDLookupListener has been called and its handle is not NULL.", kOperation);
        return static_cast<int>(TEEC_ERROR_GENERIC);
    }

    if (mGetAppInfo) {
        UIDL_LOGD("%s: GetAppInfo is not null, do nothing.", kOperation);
    } else {
        mGetAppInfo.reset(new GetAppInfoForTA());
        const bool connected = mGetAppInfo->Init(mWaitForService);
        if (!connected) {
            // Served all the same: system uids need no service, app uids are refused.
            UIDL_LOGE("%s: Failed to get service of CalvorinService ret:%d", kOperation, connected);
        }
    }

    const int registered = Ravlink_register_listener(&mHandle, static_cast<uint32_t>(listenerId),
                                                     LISTENER_BUFFER_SIZE, 0);
    if (registered == RAVLINK_REGISTER_FAILED || registered == RAVLINK_ALREADY_REGISTERED) {
        // Whatever the channel left there, nothing is registered.
        mHandle = nullptr;
        if (registered == RAVLINK_REGISTER_FAILED) {
            UIDL_LOGE("Error: listener failed! with ret = %d", registered);
        } else {
            UIDL_LOGE("%s: the listener has been registered.", kOperation);
        }
        return static_cast<int>(TEEC_ERROR_GENERIC);
    }
    UIDL_LOGD("registering listener to Ravlink is done!");

    // After a failed thread creation the lock is still initialised; it is initialised once.
    if (!mLockInitialised) {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&mNotificationLock, &attributes);
        pthread_mutexattr_destroy(&attributes);
        mLockInitialised = true;
    }

    UIDL_LOGD("begin to create a thread!");
    mRunning = true;
    // The worker first: the request thread hands it the first application uid it receives.
    int error = 0;
    mAppInfoWorker = AppInfoWorker::start(mGetAppInfo, &error);
    if (error == 0) {
        error = pthread_create(&mThread, nullptr, requestThreadEntry, this);
    }
    if (error == 0) {
        mThreadStarted = true;
        return 0;
    }
    UIDL_LOGE("Error: Creating a pthread in GP Listener failed! err:%d", error);
    if (mAppInfoWorker) {
        AppInfoWorker::retire(std::move(mAppInfoWorker));
    }
    mRunning = false;
    if (mHandle != nullptr) {
        Ravlink_unregister_listener(mHandle);
        mHandle = nullptr;
    }
    return error;
}

int UIDLookupListener::Impl::stop() {
    static const char kOperation[] = "stop";
    // A lookup under way, or one a receive brings from now on, waits for the service until then
    // at most: a responsive service is still asked, a stuck one holds the stop back no longer.
    const int64_t serviceBound = morrowgate::monotonicNs() + StopHandshake::kReceiveGraceNs;
    const bool registered = mHandle != nullptr;
    bool handling = false;
    if (registered) {
        // Before the first line, so that from that line on the thread commits to no new receive.
        handling = mStopHandshake.beginStop();
        if (mAppInfoWorker) {
            mAppInfoWorker->boundForStop(serviceBound);
        }
    }
    UIDL_LOGD("%s", kOperation);
    if (handling) {
        UIDL_LOGD("%s: waiting for the request being handled", kOperation);
    }
    int result = static_cast<int>(TEEC_ERROR_GENERIC);
    if (registered) {
        mStopHandshake.awaitQuiet();
        const int unregistered = Ravlink_unregister_listener(mHandle);
        mStopHandshake.finishStop(unregistered == 0);
        if (unregistered != 0) {
            if (mAppInfoWorker) {
                mAppInfoWorker->resume();
            }
            UIDL_LOGE("Error: Ravlink_unregister_listener failed! ret:%d", unregistered);
            return unregistered;
        }
        result = 0;
    }
    UIDL_LOGD("unregistering morrowgate listener to Ravlink is done!");
    UIDL_LOGD("begin to call pthread_join!");

    mRunning = false;
    if (mThreadStarted) {
        pthread_join(mThread, nullptr);
        mThreadStarted = false;
    }
    // Never waits for a service call still out; see AppInfoWorker.h for who frees what.
    if (mAppInfoWorker) {
        AppInfoWorker::retire(std::move(mAppInfoWorker));
    }
    AppInfoWorker::releaseReturned();
    if (mLockInitialised) {
        pthread_mutex_destroy(&mNotificationLock);
        mLockInitialised = false;
    }
    mGetAppInfo.reset();
    return result;
}
