// The service manager of this host: a registry in the process, with each service behind a
// stand-in for the process boundary (RemoteBinder.h). Its AIDL interface, android.os.
// IServiceManager as libbinder generates it, is a local binder reached through
// IInterface::asBinder(defaultServiceManager()), as on a device; registration notices go out on
// the process's binder thread, as oneway calls from servicemanager would arrive, and so does the
// death notice of that binder when a test kills the service manager.
#define LOG_TAG "ServiceManager"

#include <binder/IServiceManager.h>

#include <android/os/BnServiceManager.h>
#include <android/os/IServiceCallback.h>
#include <log/log.h>
#include <utils/String8.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "BinderThread.h"
#include "DeathNotices.h"
#include "RemoteBinder.h"
#include "hostbinder/HostServiceManager.h"

namespace android {

namespace {

using binder::Status;
using hostbinder::ServiceHost;

// The names a device's service manager accepts.
bool isValidServiceName(const String16& name) {
    constexpr size_t kMaxLength = 127;
    if (name.size() == 0 || name.size() > kMaxLength) {
        return false;
    }
    const char16_t* units = name.string();
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t c = units[i];
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                             (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' || c == u'.' ||
                             c == u'/';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

class AidlServiceManager;

// What a process that a test runs as a program plays, as the test names it in
// MORROWGATE_HOST_GETSERVICE_WAIT: "api30-before-boot" or "api30-after-boot"; no wait otherwise.
hostbinder::GetServiceWait getServiceWaitOfTheEnvironment() {
    const char* setting = getenv("MORROWGATE_HOST_GETSERVICE_WAIT");
    if (setting == nullptr) {
        return hostbinder::GetServiceWait::None;
    }
    if (strcmp(setting, "api30-before-boot") == 0) {
        return hostbinder::GetServiceWait::Api30BeforeBoot;
    }
    if (strcmp(setting, "api30-after-boot") == 0) {
        return hostbinder::GetServiceWait::Api30AfterBoot;
    }
    return hostbinder::GetServiceWait::None;
}

class HostServiceManager final : public IServiceManager {
public:
    HostServiceManager();

    // As API 30's when a test plays its wait (setGetServiceWait): polls, logging each time.
    sp<IBinder> getService(const String16& name) const override {
        sp<IBinder> service = checkService(name);
        hostbinder::GetServiceWait wait;
        uint64_t resets;
        {
            std::lock_guard<std::mutex> guard(mLock);
            wait = mGetServiceWait;
            resets = mResets;
        }
        if (service != nullptr || wait == hostbinder::GetServiceWait::None) {
            return service;
        }
        // sys.boot_completed, read once a call, sets the interval; 5 s of polls in all.
        const std::chrono::milliseconds interval(
                wait == hostbinder::GetServiceWait::Api30BeforeBoot ? 100 : 1000);
        const long polls = std::chrono::milliseconds(5000) / interval;
        const String8 printable(name);
        for (long poll = 0; poll < polls; ++poll) {
            ALOGI("Waiting for service '%s' on '%s'...", printable.string(), "/dev/binder");
            {
                std::unique_lock<std::mutex> lock(mLock);
                if (mChanged.wait_for(lock, interval, [&] { return mResets != resets; })) {
                    return nullptr;  // a reset keeps tests apart
                }
            }
            service = checkService(name);
            if (service != nullptr) {
                return service;
            }
        }
        ALOGW("Service %s didn't start. Returning NULL", printable.string());
        return nullptr;
    }

    sp<IBinder> checkService(const String16& name) const override {
        std::shared_ptr<ServiceHost> host;
        bool killNow = false;
        {
            std::lock_guard<std::mutex> guard(mLock);
            auto it = mServices.find(name);
            if (it == mServices.end()) {
                return nullptr;
            }
            host = it->second.host;
            killNow = mKillAtLookup.erase(name) != 0;
        }
        if (killNow) {
            // A test's doing: the registry is never a const object.
            const_cast<HostServiceManager*>(this)->kill(name);
        }
        return host->proxy();
    }

    status_t addService(const String16& name, const sp<IBinder>& service, bool /*allowIsolated*/,
                        int dumpsysFlags) override {
        if (service == nullptr) {
            ALOGE("addService '%s': null binder", String8(name).string());
            return BAD_VALUE;
        }
        if (!isValidServiceName(name)) {
            ALOGE("addService: invalid service name '%s'", String8(name).string());
            return BAD_VALUE;
        }
        Entry replaced;
        {
            std::lock_guard<std::mutex> guard(mLock);
            Entry& entry = mServices[name];
            replaced = std::move(entry);
            entry = Entry{std::make_shared<ServiceHost>(service), dumpsysFlags};
            notifyLocked(name, entry.host, nullptr);
        }
        mChanged.notify_all();
        // A service registered again replaces the old one, whose process lives on for the
        // clients it already has. |replaced| is released here, outside the lock.
        return OK;
    }

    Vector<String16> listServices(int dumpsysFlags) override {
        Vector<String16> names;
        std::lock_guard<std::mutex> guard(mLock);
        for (const auto& [name, entry] : mServices) {
            if ((entry.dumpsysFlags & dumpsysFlags) != 0) {
                names.add(name);
            }
        }
        return names;
    }

    // As on API 30: it waits with no time limit, and says so once a second.
    sp<IBinder> waitForService(const String16& name) override {
        if (!isValidServiceName(name)) {
            return nullptr;
        }
        std::shared_ptr<ServiceHost> host;
        {
            std::unique_lock<std::mutex> lock(mLock);
            const uint64_t resets = mResets;
            ++mWaiters[name];
            mChanged.notify_all();
            const auto found = [&] { return mServices.count(name) != 0 || mResets != resets; };
            while (!mChanged.wait_for(lock, std::chrono::seconds(1), found)) {
                ALOGW("Waited one second for %s", String8(name).string());
            }
            if (--mWaiters[name] == 0) {
                mWaiters.erase(name);
            }
            auto it = mServices.find(name);
            if (mResets != resets || it == mServices.end()) {
                return nullptr;  // as a device's when the service manager refuses the call
            }
            host = it->second.host;
        }
        return host->proxy();
    }

    // No VINTF manifest on this host.
    bool isDeclared(const String16& /*name*/) override { return false; }

    Status registerForNotifications(const String16& name,
                                    const sp<os::IServiceCallback>& callback) {
        if (!isValidServiceName(name)) {
            return Status::fromExceptionCode(Status::EX_ILLEGAL_ARGUMENT);
        }
        if (callback == nullptr) {
            return Status::fromExceptionCode(Status::EX_NULL_POINTER);
        }
        std::lock_guard<std::mutex> guard(mLock);
        if (mRefusals > 0) {
            --mRefusals;
            return Status::fromExceptionCode(Status::EX_SECURITY,
                                             "SELinux denied find on the service's type");
        }
        mCallbacks[name].push_back(callback);
        // A service that is there already is announced at once.
        if (auto it = mServices.find(name); it != mServices.end()) {
            notifyLocked(name, it->second.host, callback);
        }
        mChanged.notify_all();
        return Status::ok();
    }

    Status unregisterForNotifications(const String16& name,
                                      const sp<os::IServiceCallback>& callback) {
        std::unique_lock<std::mutex> lock(mLock);
        auto it = mCallbacks.find(name);
        if (it == mCallbacks.end()) {
            return Status::fromExceptionCode(Status::EX_ILLEGAL_STATE);
        }
        auto& callbacks = it->second;
        auto found = std::find(callbacks.begin(), callbacks.end(), callback);
        if (found == callbacks.end()) {
            return Status::fromExceptionCode(Status::EX_ILLEGAL_STATE);
        }
        callbacks.erase(found);
        if (callbacks.empty()) {
            mCallbacks.erase(it);
        }
        dropNoticesLocked(callback.get());
        mChanged.notify_all();
        // A notice running on it is over, its release of the service's proxy included, before
        // this returns: the caller may then let go of the proxy last, in an order
        // ThreadSanitizer sees (it cannot see the reference counting inside Debian's libutils).
        mChanged.wait(lock, [&] {
            return mDelivering != callback.get() || hostbinder::onBinderThread();
        });
        return Status::ok();
    }

    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, timeout, condition);
    }

    size_t waitersLocked(const String16& name) const {
        auto it = mWaiters.find(name);
        return it == mWaiters.end() ? 0 : it->second;
    }

    size_t callbacksLocked(const String16& name) const {
        auto it = mCallbacks.find(name);
        return it == mCallbacks.end() ? 0 : it->second.size();
    }

    status_t kill(const String16& name) {
        std::shared_ptr<ServiceHost> host = take(name);
        if (host == nullptr) {
            return NAME_NOT_FOUND;
        }
        host->kill();
        return OK;
    }

    status_t remove(const String16& name) { return take(name) == nullptr ? NAME_NOT_FOUND : OK; }

    void killAtNextLookup(const String16& name) {
        std::lock_guard<std::mutex> guard(mLock);
        mKillAtLookup.insert(name);
    }

    void refuseNotifications(size_t count) {
        std::lock_guard<std::mutex> guard(mLock);
        mRefusals = count;
    }

    // The old interface's binder dies; a new one takes its place, knowing no callback.
    void killServiceManager();

    void setGetServiceWait(hostbinder::GetServiceWait wait) {
        std::lock_guard<std::mutex> guard(mLock);
        mGetServiceWait = wait;
    }

    void reset() {
        std::map<String16, Entry> services;
        std::map<String16, std::vector<sp<os::IServiceCallback>>> callbacks;
        {
            std::lock_guard<std::mutex> guard(mLock);
            services.swap(mServices);
            callbacks.swap(mCallbacks);
            dropNoticesLocked(nullptr);
            mKillAtLookup.clear();
            mRefusals = 0;
            mGetServiceWait = getServiceWaitOfTheEnvironment();
            ++mResets;
        }
        mChanged.notify_all();
        for (auto& [name, entry] : services) {
            entry.host->kill();
        }
    }

protected:
    // The AIDL interface is what a client reaches the service manager through as a binder.
    IBinder* onAsBinder() override;

private:
    struct Entry {
        std::shared_ptr<ServiceHost> host;
        int dumpsysFlags = 0;
    };

    // A registration notice on its way to the binder thread. Its reference to the callback is
    // dropped under mLock, by the delivery or by the callback's unregistration, so that a
    // caller's release after unregisterForNotifications comes after it, in an order
    // ThreadSanitizer sees.
    struct Notice {
        String16 name;
        std::shared_ptr<ServiceHost> host;
        sp<os::IServiceCallback> callback;
    };

    // Queues a registration notice of |host| under |name| for |only|, or for every callback of
    // the name when |only| is null. Delivered on the binder thread to a callback that is still
    // registered then, with the proxy a client of the service gets, alive or dead by then.
    void notifyLocked(const String16& name, const std::shared_ptr<ServiceHost>& host,
                      const sp<os::IServiceCallback>& only) {
        auto it = mCallbacks.find(name);
        if (it == mCallbacks.end()) {
            return;
        }
        mNotices.erase(std::remove_if(mNotices.begin(), mNotices.end(),
                                      [](const std::weak_ptr<Notice>& n) { return n.expired(); }),
                       mNotices.end());
        for (const sp<os::IServiceCallback>& callback : it->second) {
            if (only == nullptr || callback == only) {
                auto notice = std::make_shared<Notice>(Notice{name, host, callback});
                mNotices.push_back(notice);
                hostbinder::postToBinderThread([this, notice] { deliver(*notice); });
            }
        }
    }

    // Drops the references that notices still queued hold on |callback|, or on every callback
    // when it is null.
    void dropNoticesLocked(const os::IServiceCallback* callback) {
        for (const std::weak_ptr<Notice>& queued : mNotices) {
            if (std::shared_ptr<Notice> notice = queued.lock()) {
                if (callback == nullptr || notice->callback.get() == callback) {
                    notice->callback.clear();
                }
            }
        }
    }

    void deliver(Notice& notice) {
        sp<os::IServiceCallback> callback;
        {
            std::lock_guard<std::mutex> guard(mLock);
            callback = std::move(notice.callback);
            if (callback == nullptr) {
                return;  // unregistered since, which dropped the notice's reference
            }
            auto it = mCallbacks.find(notice.name);
            if (it == mCallbacks.end() ||
                std::find(it->second.begin(), it->second.end(), callback) == it->second.end()) {
                callback.clear();
                return;
            }
            mDelivering = callback.get();
        }
        sp<IBinder> proxy = notice.host->proxy();
        callback->onRegistration(String8(notice.name).string(), proxy);
        proxy.clear();
        callback.clear();  // before the delivery is seen to be over, as the proxy is
        std::lock_guard<std::mutex> guard(mLock);
        mDelivering = nullptr;
        mChanged.notify_all();
    }

    // Unregisters |name| and hands back its process, to be released outside the lock.
    std::shared_ptr<ServiceHost> take(const String16& name) {
        std::lock_guard<std::mutex> guard(mLock);
        auto it = mServices.find(name);
        if (it == mServices.end()) {
            return nullptr;
        }
        std::shared_ptr<ServiceHost> host = std::move(it->second.host);
        mServices.erase(it);
        return host;
    }

    sp<AidlServiceManager> newAidl();

    sp<AidlServiceManager> mAidl;  // guarded by mLock once constructed
    std::vector<sp<AidlServiceManager>> mDeadAidl;
    mutable std::mutex mLock;
    // Signalled when a service is added, a waiter or callback comes or goes, a notice has been
    // delivered, or the registry is reset.
    mutable std::condition_variable mChanged;
    std::map<String16, Entry> mServices;
    // Threads in waitForService, by name; a reset sends each of them away with null.
    std::map<String16, size_t> mWaiters;
    std::map<String16, std::vector<sp<os::IServiceCallback>>> mCallbacks;
    // Registration notices queued for the binder thread (Notice).
    std::vector<std::weak_ptr<Notice>> mNotices;
    const os::IServiceCallback* mDelivering = nullptr;  // the callback a notice is running on
    // Names whose next lookup finds the service's process dying (killServiceAtNextLookup).
    mutable std::set<String16> mKillAtLookup;
    size_t mRefusals = 0;
    hostbinder::GetServiceWait mGetServiceWait = getServiceWaitOfTheEnvironment();
    uint64_t mResets = 0;
};

// android.os.IServiceManager over the registry. Its binder lives in this process, so a client's
// interface_cast gets this object and calls it directly: no parcel carries the callbacks.
class AidlServiceManager final : public os::BnServiceManager {
public:
    explicit AidlServiceManager(HostServiceManager* registry) : mRegistry(registry) {}

    Status getService(const std::string& name, sp<IBinder>* binder) override {
        return checkService(name, binder);
    }
    Status checkService(const std::string& name, sp<IBinder>* binder) override {
        *binder = mRegistry->checkService(String16(name.c_str()));
        return Status::ok();
    }
    Status addService(const std::string& name, const sp<IBinder>& service, bool allowIsolated,
                      int32_t dumpPriority) override {
        const status_t added =
                mRegistry->addService(String16(name.c_str()), service, allowIsolated, dumpPriority);
        return added == OK ? Status::ok() : Status::fromExceptionCode(Status::EX_ILLEGAL_ARGUMENT);
    }
    Status listServices(int32_t dumpPriority, std::vector<std::string>* names) override {
        names->clear();
        for (const String16& name : mRegistry->listServices(dumpPriority)) {
            names->push_back(String8(name).string());
        }
        return Status::ok();
    }
    Status registerForNotifications(const std::string& name,
                                    const sp<os::IServiceCallback>& callback) override {
        return mRegistry->registerForNotifications(String16(name.c_str()), callback);
    }
    Status unregisterForNotifications(const std::string& name,
                                      const sp<os::IServiceCallback>& callback) override {
        return mRegistry->unregisterForNotifications(String16(name.c_str()), callback);
    }
    Status isDeclared(const std::string& name, bool* declared) override {
        *declared = mRegistry->isDeclared(String16(name.c_str()));
        return Status::ok();
    }
    // Its process's death, as its clients see it (killServiceManager()).
    status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie,
                         uint32_t flags) override {
        return mDeathLink->link(recipient, cookie, flags);
    }
    status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie, uint32_t flags,
                           wp<DeathRecipient>* outRecipient) override {
        return mDeathLink->unlink(recipient, cookie, flags, outRecipient);
    }
    void die() { mDeathLink->serviceDied(wp<IBinder>(this)); }

    // Lazy services are not played on this host.
    Status registerClientCallback(const std::string& /*name*/, const sp<IBinder>& /*service*/,
                                  const sp<os::IClientCallback>& /*callback*/) override {
        return Status::fromExceptionCode(Status::EX_UNSUPPORTED_OPERATION);
    }
    Status tryUnregisterService(const std::string& /*name*/,
                                const sp<IBinder>& /*service*/) override {
        return Status::fromExceptionCode(Status::EX_UNSUPPORTED_OPERATION);
    }

private:
    // The registry is never destroyed.
    HostServiceManager* const mRegistry;
    const std::shared_ptr<hostbinder::DeathLink> mDeathLink =
            std::make_shared<hostbinder::DeathLink>(false);
};

HostServiceManager::HostServiceManager() : mAidl(newAidl()) {}

sp<AidlServiceManager> HostServiceManager::newAidl() {
    return new AidlServiceManager(this);
}

void HostServiceManager::killServiceManager() {
    sp<AidlServiceManager> dead;
    std::map<String16, std::vector<sp<os::IServiceCallback>>> callbacks;
    {
        std::lock_guard<std::mutex> guard(mLock);
        dead = mAidl;
        // asBinder() handed out raw pointers to it: it is never freed.
        mDeadAidl.push_back(dead);
        mAidl = newAidl();
        callbacks.swap(mCallbacks);
    }
    mChanged.notify_all();
    dead->die();
}

IBinder* HostServiceManager::onAsBinder() {
    std::lock_guard<std::mutex> guard(mLock);
    return mAidl.get();
}

HostServiceManager& theServiceManager() {
    // Never destroyed: services may still be called while the process exits.
    static sp<HostServiceManager>* const sm = new sp<HostServiceManager>(new HostServiceManager());
    return **sm;
}

}  // namespace

IServiceManager::IServiceManager() {}

IServiceManager::~IServiceManager() {}

const String16& IServiceManager::getInterfaceDescriptor() const {
    static const String16 descriptor("android.os.IServiceManager");
    return descriptor;
}

sp<IServiceManager> defaultServiceManager() {
    return &theServiceManager();
}

namespace hostbinder {

status_t killService(const String16& name) {
    return theServiceManager().kill(name);
}

status_t removeService(const String16& name) {
    return theServiceManager().remove(name);
}

void killServiceAtNextLookup(const String16& name) {
    theServiceManager().killAtNextLookup(name);
}

void refuseNotifications(size_t count) {
    theServiceManager().refuseNotifications(count);
}

void setGetServiceWait(GetServiceWait wait) {
    theServiceManager().setGetServiceWait(wait);
}

void resetServiceManager() {
    theServiceManager().reset();
}

void killServiceManager() {
    theServiceManager().killServiceManager();
}

bool waitForServiceWaiters(const String16& name, size_t count, std::chrono::milliseconds timeout) {
    HostServiceManager& sm = theServiceManager();
    return sm.waitFor([&] { return sm.waitersLocked(name) >= count; }, timeout);
}

bool waitForNotificationCallbacks(const String16& name, size_t count,
                                  std::chrono::milliseconds timeout) {
    HostServiceManager& sm = theServiceManager();
    return sm.waitFor([&] { return sm.callbacksLocked(name) == count; }, timeout);
}

}  // namespace hostbinder

}  // namespace android
