// The process boundary on this host. A service added to the service manager counts as living
// in a process of its own, and so does each other binder that a parcel carries to a reader; its
// clients hold a RemoteBinder, which carries each transaction to the service as bytes (and the
// binder objects among them), as the kernel driver would, and tells the recipients linked to it
// when that process dies (DeathNotices.h).
#pragma once

#include <binder/IBinder.h>
#include <utils/String16.h>

#include <memory>
#include <mutex>

#include "AttachedObjects.h"
#include "DeathNotices.h"

namespace android::hostbinder {

// The process that hosts one service, as its clients see it.
class ServiceHost : public std::enable_shared_from_this<ServiceHost> {
public:
    explicit ServiceHost(const sp<IBinder>& service);

    // The service's binder, or null once the process has died. Hand it back with release().
    sp<IBinder> service() const;
    void release(sp<IBinder>* service) const;
    bool isAlive() const;
    // The process dies: every proxy fails with DEAD_OBJECT from now on, the service object is
    // released once transactions already running on it return, and the recipients linked to
    // the proxy are sent a death notice.
    void kill();
    // The proxy for this process's service. Like a device's, one proxy object serves all of the
    // process's clients while any of them holds it.
    sp<IBinder> proxy();

private:
    // References to the service are dropped under this lock, so whichever drop destroys it comes
    // after every other holder is done with it, also for ThreadSanitizer, which cannot see the
    // reference counting inside Debian's libutils. The service's destructor may thus run under
    // it; nothing else is ever locked first, and a dead service is out of the registry's reach.
    mutable std::mutex mLock;
    sp<IBinder> mService;
    wp<IBinder> mProxy;
    // The live proxy's, which it owns.
    std::weak_ptr<DeathLink> mDeathLink;
};

class RemoteBinder : public IBinder {
public:
    RemoteBinder(std::shared_ptr<ServiceHost> host, std::shared_ptr<DeathLink> deathLink);

    // Asked of the service with INTERFACE_TRANSACTION, and remembered once answered.
    const String16& getInterfaceDescriptor() const override;
    bool isBinderAlive() const override;
    status_t pingBinder() override;
    status_t dump(int fd, const Vector<String16>& args) override;
    status_t transact(uint32_t code, const Parcel& data, Parcel* reply,
                      uint32_t flags = 0) override;
    // Tells a RemoteBinder apart without RTTI: true for &RemoteBinder::kSubclassId.
    bool checkSubclass(const void* subclassId) const override;
    static const char kSubclassId;
    const std::shared_ptr<ServiceHost>& host() const { return mHost; }
    status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                         uint32_t flags = 0) override;
    status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                           uint32_t flags = 0, wp<DeathRecipient>* outRecipient = nullptr) override;
    void attachObject(const void* objectID, void* object, void* cleanupCookie,
                      object_cleanup_func func) override;
    void* findObject(const void* objectID) const override;
    void detachObject(const void* objectID) override;

protected:
    ~RemoteBinder() override;

private:
    const std::shared_ptr<ServiceHost> mHost;
    const std::shared_ptr<DeathLink> mDeathLink;
    AttachedObjects mObjects;
    mutable std::mutex mDescriptorLock;
    mutable bool mHasDescriptor = false;
    mutable String16 mDescriptor;
};

// The proxy of the process that owns the local binder |local|, as a reader in another process
// gets it from a parcel. The same binder always gives the same proxy, so readers may compare
// binders by identity; a process killed by killProcessOf stays dead.
sp<IBinder> proxyOfProcess(IBinder* local);

}  // namespace android::hostbinder
