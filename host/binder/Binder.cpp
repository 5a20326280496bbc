// IBinder's defaults, BBinder (a binder object living in this process) and BpRefBase (what an
// interface proxy holds its remote binder with).
#define LOG_TAG "Binder"

#include <binder/Binder.h>
#include <binder/IInterface.h>
#include <binder/Parcel.h>

#include <log/log.h>

#include <unistd.h>

#include "AttachedObjects.h"

namespace android {

// ---------------------------------------------------------------------------------------------

IBinder::IBinder() : RefBase() {}

IBinder::~IBinder() {}

sp<IInterface> IBinder::queryLocalInterface(const String16& /*descriptor*/) {
    return nullptr;
}

bool IBinder::checkSubclass(const void* /*subclassID*/) const {
    return false;
}

BBinder* IBinder::localBinder() {
    return nullptr;
}

BpBinder* IBinder::remoteBinder() {
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

// What only some binders need, made on first use.
class BBinder::Extras {
public:
    hostbinder::AttachedObjects mObjects;
};

BBinder::BBinder() : mExtras(nullptr), mReserved0(nullptr) {}

BBinder::~BBinder() {
    delete mExtras.load(std::memory_order_relaxed);
}

BBinder::Extras* BBinder::getOrCreateExtras() {
    Extras* extras = mExtras.load(std::memory_order_acquire);
    if (extras != nullptr) {
        return extras;
    }
    Extras* created = new Extras();
    if (mExtras.compare_exchange_strong(extras, created, std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
        return created;
    }
    delete created;  // another thread won; |extras| now holds its object
    return extras;
}

const String16& BBinder::getInterfaceDescriptor() const {
    static const String16 empty;
    return empty;
}

bool BBinder::isBinderAlive() const {
    return true;
}

status_t BBinder::pingBinder() {
    return NO_ERROR;
}

status_t BBinder::dump(int /*fd*/, const Vector<String16>& /*args*/) {
    return NO_ERROR;
}

status_t BBinder::transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
    data.setDataPosition(0);
    status_t err;
    switch (code) {
        case PING_TRANSACTION:
            err = pingBinder();
            break;
        case EXTENSION_TRANSACTION:
            // No binder of this host has an extension to give.
            err = INVALID_OPERATION;
            break;
        case DEBUG_PID_TRANSACTION:
            err = reply == nullptr ? BAD_VALUE : reply->writeInt32(getDebugPid());
            break;
        default:
            err = onTransact(code, data, reply, flags);
            break;
    }
    // A caller in this process reads the reply from the start.
    if (reply != nullptr) {
        reply->setDataPosition(0);
    }
    return err;
}

status_t BBinder::onTransact(uint32_t code, const Parcel& /*data*/, Parcel* reply,
                             uint32_t /*flags*/) {
    switch (code) {
        case INTERFACE_TRANSACTION:
            return reply == nullptr ? BAD_VALUE : reply->writeString16(getInterfaceDescriptor());
        case DUMP_TRANSACTION:
        case SHELL_COMMAND_TRANSACTION:
            // Both hand over file descriptors, which parcels on this host cannot carry.
            return INVALID_OPERATION;
        case SYSPROPS_TRANSACTION:
            // Nothing in this process caches system properties.
            return NO_ERROR;
        default:
            return UNKNOWN_TRANSACTION;
    }
}

status_t BBinder::linkToDeath(const sp<DeathRecipient>& /*recipient*/, void* /*cookie*/,
                              uint32_t /*flags*/) {
    // A local binder cannot die while its own process watches.
    return INVALID_OPERATION;
}

status_t BBinder::unlinkToDeath(const wp<DeathRecipient>& /*recipient*/, void* /*cookie*/,
                                uint32_t /*flags*/, wp<DeathRecipient>* /*outRecipient*/) {
    return INVALID_OPERATION;
}

void BBinder::attachObject(const void* objectID, void* object, void* cleanupCookie,
                           object_cleanup_func func) {
    getOrCreateExtras()->mObjects.attach(objectID, object, cleanupCookie, func);
}

void* BBinder::findObject(const void* objectID) const {
    Extras* extras = mExtras.load(std::memory_order_acquire);
    return extras == nullptr ? nullptr : extras->mObjects.find(objectID);
}

void BBinder::detachObject(const void* objectID) {
    Extras* extras = mExtras.load(std::memory_order_acquire);
    if (extras != nullptr) {
        extras->mObjects.detach(objectID);
    }
}

BBinder* BBinder::localBinder() {
    return this;
}

pid_t BBinder::getDebugPid() {
    return getpid();
}

// ---------------------------------------------------------------------------------------------

// The proxy keeps its remote binder strongly referenced for as long as the proxy exists.
BpRefBase::BpRefBase(const sp<IBinder>& o) : mRemote(o.get()), mRefs(nullptr), mState(0) {
    if (mRemote != nullptr) {
        mRemote->incStrong(this);
    }
}

BpRefBase::~BpRefBase() {
    if (mRemote != nullptr) {
        mRemote->decStrong(this);
    }
}

void BpRefBase::onFirstRef() {}

void BpRefBase::onLastStrongRef(const void* /*id*/) {}

bool BpRefBase::onIncStrongAttempted(uint32_t flags, const void* /*id*/) {
    return (flags & FIRST_INC_STRONG) != 0;
}

}  // namespace android
