// The service manager of this host: a registry in the process, with each service behind a
// stand-in for the process boundary (RemoteBinder.h).
#define LOG_TAG "ServiceManager"

#include <binder/IServiceManager.h>

#include <log/log.h>
#include <utils/String8.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "RemoteBinder.h"
#include "hostbinder/HostServiceManager.h"

namespace android {

namespace {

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

class HostServiceManager final : public IServiceManager {
public:
    sp<IBinder> getService(const String16& name) const override { return checkService(name); }

    sp<IBinder> checkService(const String16& name) const override {
        std::shared_ptr<ServiceHost> host;
        {
            std::lock_guard<std::mutex> guard(mLock);
            auto it = mServices.find(name);
            if (it == mServices.end()) {
                return nullptr;
            }
            host = it->second.host;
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
        }
        mAdded.notify_all();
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

    sp<IBinder> waitForService(const String16& name) override {
        if (!isValidServiceName(name)) {
            return nullptr;
        }
        std::shared_ptr<ServiceHost> host;
        {
            std::unique_lock<std::mutex> lock(mLock);
            const uint64_t resets = mResets;
            ++mWaiters[name];
            mAdded.notify_all();
            mAdded.wait(lock, [&] { return mServices.count(name) != 0 || mResets != resets; });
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

    bool waitForWaiters(const String16& name, size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mLock);
        return mAdded.wait_for(lock, timeout, [&] {
            auto it = mWaiters.find(name);
            return it != mWaiters.end() && it->second >= count;
        });
    }

    // No VINTF manifest on this host.
    bool isDeclared(const String16& /*name*/) override { return false; }

    status_t kill(const String16& name) {
        std::shared_ptr<ServiceHost> host = take(name);
        if (host == nullptr) {
            return NAME_NOT_FOUND;
        }
        host->kill();
        return OK;
    }

    status_t remove(const String16& name) { return take(name) == nullptr ? NAME_NOT_FOUND : OK; }

    void reset() {
        std::map<String16, Entry> services;
        {
            std::lock_guard<std::mutex> guard(mLock);
            services.swap(mServices);
            ++mResets;
        }
        mAdded.notify_all();
        for (auto& [name, entry] : services) {
            entry.host->kill();
        }
    }

protected:
    // Not a binder itself: clients in this process call it directly.
    IBinder* onAsBinder() override { return nullptr; }

private:
    struct Entry {
        std::shared_ptr<ServiceHost> host;
        int dumpsysFlags = 0;
    };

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

    mutable std::mutex mLock;
    // Signalled when a service is added, a waiter comes or the registry is reset.
    std::condition_variable mAdded;
    std::map<String16, Entry> mServices;
    // Threads in waitForService, by name; a reset sends each of them away with null.
    std::map<String16, size_t> mWaiters;
    uint64_t mResets = 0;
};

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

void resetServiceManager() {
    theServiceManager().reset();
}

bool waitForServiceWaiters(const String16& name, size_t count, std::chrono::milliseconds timeout) {
    return theServiceManager().waitForWaiters(name, count, timeout);
}

}  // namespace hostbinder

}  // namespace android
