#include "ServiceWatcher.h"

#include <utility>

#include <android/os/BnServiceCallback.h>
#include <binder/IInterface.h>
#include <binder/IServiceManager.h>
#include <binder/Status.h>
#include <utils/String16.h>
#include <utils/String8.h>

#include "DaemonLog.h"

using ::android::IBinder;
using ::android::sp;
using ::android::status_t;
using ::android::wp;
using ::android::binder::Status;

namespace {

// Both run on a binder thread: they only report, and hold the events rather than the watcher,
// which may be gone by the time a late notice arrives.
class DeathReport : public IBinder::DeathRecipient {
public:
    DeathReport(std::shared_ptr<DaemonEvents> events, size_t index, uint64_t appearance)
        : mEvents(std::move(events)), mIndex(index), mAppearance(appearance) {}

    void binderDied(const wp<IBinder>& /*who*/) override {
        mEvents->serviceDied(mIndex, mAppearance);
    }

private:
    const std::shared_ptr<DaemonEvents> mEvents;
    const size_t mIndex;
    const uint64_t mAppearance;
};

class ServiceManagerDeathReport : public IBinder::DeathRecipient {
public:
    explicit ServiceManagerDeathReport(std::shared_ptr<DaemonEvents> events)
        : mEvents(std::move(events)) {}

    void binderDied(const wp<IBinder>& /*who*/) override { mEvents->serviceManagerDied(); }

private:
    const std::shared_ptr<DaemonEvents> mEvents;
};

class RegistrationReport : public android::os::BnServiceCallback {
public:
    RegistrationReport(std::shared_ptr<DaemonEvents> events, size_t index)
        : mEvents(std::move(events)), mIndex(index) {}

    // The binder is not kept: the main thread looks the name up itself.
    Status onRegistration(const std::string& /*name*/, const sp<IBinder>& /*binder*/) override {
        mEvents->serviceRegistered(mIndex);
        return Status::ok();
    }

private:
    const std::shared_ptr<DaemonEvents> mEvents;
    const size_t mIndex;
};

}  // namespace

ServiceWatcher::ServiceWatcher(std::shared_ptr<DaemonEvents> events, size_t index,
                               WatchedService service)
    : mEvents(std::move(events)), mIndex(index), mWatched(std::move(service)) {}

ServiceWatcher::~ServiceWatcher() {
    stop();
}

bool ServiceWatcher::start(std::string* error) {
    // The service manager's own interface; the C++ one has no notices on API 30.
    sp<android::os::IServiceManager> manager =
            android::interface_cast<android::os::IServiceManager>(
                    android::IInterface::asBinder(android::defaultServiceManager()));
    if (manager == nullptr) {
        *error = "no service manager";
        return false;
    }
    sp<android::os::IServiceCallback> callback = new RegistrationReport(mEvents, mIndex);
    const Status status = manager->registerForNotifications(mWatched.name, callback);
    if (!status.isOk()) {
        *error = status.toString8().string();
        return false;
    }
    mManager = std::move(manager);
    mCallback = std::move(callback);
    DAEMON_LOGI("watching the registrations of %s", mWatched.name.c_str());
    lookUp();
    if (mService == nullptr) {
        DAEMON_LOGI("%s is not up yet", mWatched.description.c_str());
    }
    return true;
}

void ServiceWatcher::lookUp() {
    sp<IBinder> service = android::defaultServiceManager()->checkService(
            android::String16(mWatched.name.c_str()));
    if (service == nullptr || service == mService) {
        return;  // gone again (its next registration brings a notice), or watched already
    }
    // An appearance replaced by another registration: the new one is what a client gets now.
    forget();
    const uint64_t appearance = mAppearances + 1;
    sp<IBinder::DeathRecipient> recipient = new DeathReport(mEvents, mIndex, appearance);
    const status_t linked = service->linkToDeath(recipient);
    const char* description = mWatched.description.c_str();
    if (linked == android::INVALID_OPERATION) {
        // A service in this very process: it cannot die while the daemon lives.
        recipient.clear();
        DAEMON_LOGI("%s is up, in this process", description);
    } else if (linked == android::DEAD_OBJECT) {
        DAEMON_LOGW("%s died before it could be watched; waiting for its next registration",
                    description);
        return;
    } else if (linked != android::OK) {
        DAEMON_LOGE("cannot watch %s: linkToDeath returned %d", description, linked);
        return;
    } else {
        DAEMON_LOGI("%s is up; watching it for death", description);
    }
    mService = std::move(service);
    mRecipient = std::move(recipient);
    mAppearances = appearance;
}

bool ServiceWatcher::takeDeath(uint64_t diedUpTo) {
    if (mService == nullptr || diedUpTo < mAppearances) {
        return false;
    }
    forget();
    return true;
}

void ServiceWatcher::stop() {
    if (mCallback != nullptr) {
        mManager->unregisterForNotifications(mWatched.name, mCallback);
        mCallback.clear();
        mManager.clear();
    }
    forget();
}

void ServiceWatcher::forget() {
    if (mRecipient != nullptr) {
        // DEAD_OBJECT once its death was reported; a report still running reaches only the
        // events, which it holds.
        mService->unlinkToDeath(mRecipient);
        mRecipient.clear();
    }
    mService.clear();
}

ServiceManagerWatch::ServiceManagerWatch(std::shared_ptr<DaemonEvents> events)
    : mEvents(std::move(events)) {}

ServiceManagerWatch::~ServiceManagerWatch() {
    stop();
}

void ServiceManagerWatch::start() {
    sp<IBinder> manager = android::IInterface::asBinder(android::defaultServiceManager());
    sp<IBinder::DeathRecipient> recipient = new ServiceManagerDeathReport(mEvents);
    const status_t linked = manager->linkToDeath(recipient);
    if (linked == android::DEAD_OBJECT) {
        mEvents->serviceManagerDied();
        return;
    }
    if (linked != android::OK) {
        DAEMON_LOGE("cannot watch the service manager for death: linkToDeath returned %d", linked);
        return;
    }
    mManager = std::move(manager);
    mRecipient = std::move(recipient);
}

void ServiceManagerWatch::stop() {
    if (mRecipient != nullptr) {
        mManager->unlinkToDeath(mRecipient);
        mRecipient.clear();
    }
    mManager.clear();
}
