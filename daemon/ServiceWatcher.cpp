#include "ServiceWatcher.h"

#include <string.h>

#include <utility>

#include <binder/IServiceManager.h>

#include "DaemonLog.h"
#include "morrowgate/ClientAppInfoService.h"

using ::android::IBinder;
using ::android::sp;
using ::android::status_t;
using ::android::wp;
using ::morrowgate::kClientAppInfoServiceName;

namespace {

// Runs on a binder thread: it only reports, and holds the events rather than the daemon, which
// may be gone by the time a late notice arrives.
class DeathReport : public IBinder::DeathRecipient {
public:
    DeathReport(std::shared_ptr<DaemonEvents> events, uint64_t appearance)
        : mEvents(std::move(events)), mAppearance(appearance) {}

    void binderDied(const wp<IBinder>& /*who*/) override { mEvents->serviceDied(mAppearance); }

private:
    const std::shared_ptr<DaemonEvents> mEvents;
    const uint64_t mAppearance;
};

}  // namespace

ServiceWatcher::ServiceWatcher(std::shared_ptr<DaemonEvents> events,
                               std::chrono::milliseconds retryDelay, std::mutex& binderLock)
    : mEvents(std::move(events)),
      mRetryDelay(retryDelay),
      mBinderLock(binderLock),
      mName(kClientAppInfoServiceName),
      mThread() {}

ServiceWatcher::~ServiceWatcher() {
    if (mThreadStarted) {
        pthread_join(mThread, nullptr);
    }
    std::lock_guard<std::mutex> guard(mBinderLock);
    forgetService();
}

void ServiceWatcher::lookUpNow() {
    std::lock_guard<std::mutex> guard(mBinderLock);
    sp<IBinder> service = android::defaultServiceManager()->checkService(mName);
    if (service == nullptr) {
        DAEMON_LOGI("the client-app-info service %s is not up yet", kClientAppInfoServiceName);
        return;
    }
    watchService(service);
}

bool ServiceWatcher::start() {
    const int error = pthread_create(&mThread, nullptr, threadEntry, this);
    if (error != 0) {
        DAEMON_LOGE("cannot start the thread that watches the client-app-info service: %s",
                    strerror(error));
        return false;
    }
    mThreadStarted = true;
    return true;
}

void* ServiceWatcher::threadEntry(void* watcher) {
    static_cast<ServiceWatcher*>(watcher)->watch();
    return nullptr;
}

void ServiceWatcher::watch() {
    for (;;) {
        if (mService != nullptr) {
            if (!mEvents->waitForDeath(mAppearance)) {
                break;
            }
            std::lock_guard<std::mutex> guard(mBinderLock);
            forgetService();
        }
        DAEMON_LOGI("waiting for the client-app-info service %s", kClientAppInfoServiceName);
        sp<IBinder> service = android::defaultServiceManager()->waitForService(mName);
        if (service == nullptr) {
            if (mEvents->stopping()) {
                break;
            }
            DAEMON_LOGE("the service manager refused to wait for %s; asking again in %lld ms",
                        kClientAppInfoServiceName, static_cast<long long>(mRetryDelay.count()));
        } else {
            std::lock_guard<std::mutex> guard(mBinderLock);
            const bool watching = !mEvents->stopping() && watchService(service);
            service.clear();
            if (watching) {
                continue;
            }
            if (mEvents->stopping()) {
                break;
            }
        }
        if (mEvents->waitForStop(mRetryDelay)) {
            break;
        }
    }
    std::lock_guard<std::mutex> guard(mBinderLock);
    forgetService();
}

bool ServiceWatcher::watchService(const sp<IBinder>& service) {
    const uint64_t appearance = mAppearance + 1;
    sp<IBinder::DeathRecipient> recipient = new DeathReport(mEvents, appearance);
    const status_t linked = service->linkToDeath(recipient);
    if (linked == android::INVALID_OPERATION) {
        // A service in this very process: it cannot die while the daemon lives.
        recipient.clear();
    } else if (linked == android::DEAD_OBJECT) {
        DAEMON_LOGW("the client-app-info service died before it could be watched");
        return false;
    } else if (linked != android::OK) {
        DAEMON_LOGE("cannot watch the client-app-info service: linkToDeath returned %d", linked);
        return false;
    }
    if (recipient != nullptr) {
        DAEMON_LOGI("the client-app-info service is up; watching it for death");
    } else {
        DAEMON_LOGI("the client-app-info service is up, in this process");
    }
    mService = service;
    mRecipient = std::move(recipient);
    mAppearance = appearance;
    mEvents->serviceLinked(appearance);
    return true;
}

void ServiceWatcher::forgetService() {
    if (mRecipient != nullptr) {
        // DEAD_OBJECT once its death was reported; a report still running reaches only the
        // events, which it holds.
        mService->unlinkToDeath(mRecipient);
        mRecipient.clear();
    }
    mService.clear();
}
