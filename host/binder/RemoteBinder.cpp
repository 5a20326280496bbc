#define LOG_TAG "RemoteBinder"

#include "RemoteBinder.h"

#include <binder/Parcel.h>

#include <utility>
#include <vector>

#include "StabilityMarks.h"
#include "hostbinder/HostServiceManager.h"

namespace android::hostbinder {

namespace {

// What a local binder that crossed to another process keeps of that process: the proxy its
// readers share. Kept for the rest of the process, with the binder it holds: released, it would
// be destroyed on whichever thread dropped the last of the references its readers took on their
// own threads, in an order ThreadSanitizer cannot see (the counting is inside Debian's
// libutils). Guarded by processLock().
struct ProcessSlot {
    sp<IBinder> proxy;
    bool killed = false;
};

// Its address keys the slot among a binder's attached objects.
const char kProcessSlotId = 0;

std::mutex& processLock() {
    static std::mutex* const lock = new std::mutex();
    return *lock;
}

// Every such proxy, so that what is kept for the process stays reachable from it (the binder
// and its proxy keep each other).
std::vector<sp<IBinder>>& keptProxies() {
    static auto* const kept = new std::vector<sp<IBinder>>();
    return *kept;
}

ProcessSlot& slotOf(IBinder* local) {
    auto* slot = static_cast<ProcessSlot*>(local->findObject(&kProcessSlotId));
    if (slot == nullptr) {
        slot = new ProcessSlot();
        local->attachObject(&kProcessSlotId, slot, nullptr, [](const void*, void* object, void*) {
            delete static_cast<ProcessSlot*>(object);
        });
    }
    return *slot;
}

std::shared_ptr<ServiceHost> hostOf(const sp<IBinder>& proxy) {
    return static_cast<RemoteBinder*>(proxy.get())->host();
}

}  // namespace

sp<IBinder> proxyOfProcess(IBinder* local) {
    std::lock_guard<std::mutex> guard(processLock());
    ProcessSlot& slot = slotOf(local);
    if (slot.proxy == nullptr) {
        auto host = std::make_shared<ServiceHost>(slot.killed ? nullptr : sp<IBinder>(local));
        slot.proxy = host->proxy();
        keptProxies().push_back(slot.proxy);
    }
    return slot.proxy;
}

status_t killProcessOf(const sp<IBinder>& binder) {
    std::shared_ptr<ServiceHost> host;
    if (binder == nullptr) {
        return BAD_VALUE;
    } else if (binder->checkSubclass(&RemoteBinder::kSubclassId)) {
        host = hostOf(binder);
    } else if (binder->localBinder() != nullptr) {
        std::lock_guard<std::mutex> guard(processLock());
        ProcessSlot& slot = slotOf(binder.get());
        slot.killed = true;
        if (slot.proxy != nullptr) host = hostOf(slot.proxy);
    } else {
        return INVALID_OPERATION;  // a remote binder of no process this host runs
    }
    if (host != nullptr) {
        host->kill();
    }
    return OK;
}

ServiceHost::ServiceHost(const sp<IBinder>& service) : mService(service) {}

sp<IBinder> ServiceHost::service() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mService;
}

bool ServiceHost::isAlive() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mService != nullptr;
}

void ServiceHost::release(sp<IBinder>* service) const {
    std::lock_guard<std::mutex> guard(mLock);
    service->clear();
}

void ServiceHost::kill() {
    std::shared_ptr<DeathLink> deathLink;
    wp<IBinder> proxy;
    {
        std::lock_guard<std::mutex> guard(mLock);
        mService.clear();
        deathLink = mDeathLink.lock();
        proxy = mProxy;
    }
    // Without a live proxy nobody in the process is linked.
    if (deathLink != nullptr) {
        deathLink->serviceDied(proxy);
    }
}

sp<IBinder> ServiceHost::proxy() {
    std::lock_guard<std::mutex> guard(mLock);
    sp<IBinder> proxy = mProxy.promote();
    if (proxy == nullptr) {
        // A proxy made after the death (a lookup that raced kill()) knows it from the start.
        auto deathLink = std::make_shared<DeathLink>(mService == nullptr);
        mDeathLink = deathLink;
        proxy = new RemoteBinder(shared_from_this(), std::move(deathLink));
        // The stability the service's binder travels with when it is first written to another
        // process, as its own mark or the one writing gives an unmarked binder.
        markLikeWritten(proxy, mService);
        mProxy = proxy;
    }
    return proxy;
}

const char RemoteBinder::kSubclassId = 0;

RemoteBinder::RemoteBinder(std::shared_ptr<ServiceHost> host, std::shared_ptr<DeathLink> deathLink)
    : mHost(std::move(host)), mDeathLink(std::move(deathLink)) {}

bool RemoteBinder::checkSubclass(const void* subclassId) const {
    return subclassId == &kSubclassId;
}

RemoteBinder::~RemoteBinder() {
    // A notice still queued reaches no one, as a device drops a dead proxy's links with it.
    mDeathLink->close();
}

const String16& RemoteBinder::getInterfaceDescriptor() const {
    {
        std::lock_guard<std::mutex> guard(mDescriptorLock);
        if (mHasDescriptor) {
            return mDescriptor;
        }
    }
    Parcel data;
    Parcel reply;
    String16 descriptor;
    if (const_cast<RemoteBinder*>(this)->transact(INTERFACE_TRANSACTION, data, &reply) ==
                NO_ERROR &&
        reply.readString16(&descriptor) == NO_ERROR) {
        std::lock_guard<std::mutex> guard(mDescriptorLock);
        if (!mHasDescriptor) {
            mDescriptor = descriptor;
            mHasDescriptor = true;
        }
        // Set once and never changed, so the reference stays valid without the lock.
        return mDescriptor;
    }
    static const String16 unknown;
    return unknown;
}

bool RemoteBinder::isBinderAlive() const {
    return mHost->isAlive();
}

status_t RemoteBinder::pingBinder() {
    Parcel data;
    Parcel reply;
    return transact(PING_TRANSACTION, data, &reply);
}

status_t RemoteBinder::dump(int /*fd*/, const Vector<String16>& /*args*/) {
    // A dump hands over a file descriptor, which parcels on this host cannot carry.
    return INVALID_OPERATION;
}

status_t RemoteBinder::transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
    sp<IBinder> service = mHost->service();
    if (service == nullptr) {
        return DEAD_OBJECT;
    }

    // The service reads its own copy of the bytes and writes a reply of its own; nothing else
    // of either side's parcels crosses, but for references to the binder objects in them.
    Parcel request;
    if (status_t err = request.appendFrom(&data, 0, data.dataSize()); err != NO_ERROR) {
        return err;
    }
    request.setDataPosition(0);
    Parcel answer;
    const status_t result = service->transact(code, request, &answer, flags);
    mHost->release(&service);

    if ((flags & FLAG_ONEWAY) != 0) {
        // The driver accepted the call; what the service made of it never comes back.
        return NO_ERROR;
    }
    if (!mHost->isAlive()) {
        return DEAD_OBJECT;  // the process died before it could reply
    }
    // A binder thread sends a negative result, or an error the service set on its reply, as a
    // bare status with no reply data. Positive results travel as ordinary replies.
    if (result < NO_ERROR) {
        return result;
    }
    if (answer.errorCheck() != NO_ERROR) {
        return answer.errorCheck();
    }
    if (reply != nullptr) {
        reply->freeData();
        if (status_t err = reply->appendFrom(&answer, 0, answer.dataSize()); err != NO_ERROR) {
            return err;
        }
        reply->setDataPosition(0);
    }
    return NO_ERROR;
}

status_t RemoteBinder::linkToDeath(const sp<DeathRecipient>& recipient, void* cookie,
                                   uint32_t flags) {
    return mDeathLink->link(recipient, cookie, flags);
}

status_t RemoteBinder::unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie,
                                     uint32_t flags, wp<DeathRecipient>* outRecipient) {
    return mDeathLink->unlink(recipient, cookie, flags, outRecipient);
}

void RemoteBinder::attachObject(const void* objectID, void* object, void* cleanupCookie,
                                object_cleanup_func func) {
    mObjects.attach(objectID, object, cleanupCookie, func);
}

void* RemoteBinder::findObject(const void* objectID) const {
    return mObjects.find(objectID);
}

void RemoteBinder::detachObject(const void* objectID) {
    mObjects.detach(objectID);
}

}  // namespace android::hostbinder
