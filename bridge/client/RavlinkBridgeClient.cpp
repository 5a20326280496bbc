#define LOG_TAG "RavlinkBridge"

#include "RavlinkBridgeClient.h"

#include <binder/Binder.h>
#include <binder/IServiceManager.h>
#include <binder/Status.h>
#include <log/log.h>
#include <utils/String16.h>

#include <errno.h>
#include <string.h>

#include <atomic>
#include <vector>

#include "RavlinkChannelInstance.h"

namespace morrowgate::bridge {

namespace {

using android::sp;
using android::binder::Status;
using vendor::morrowgate::ravlink::IRavlinkChannel;

int failWith(int error) {
    errno = error;
    return -1;
}

}  // namespace

// One HAL process as this client reached it. Held through std::shared_ptr, whose counting
// every thread's use sees, not as a death recipient of its own (HalWatch is the client's).
class RavlinkBridgeClient::Connection {
public:
    Connection(sp<android::IBinder> binder, sp<IRavlinkChannel> hal)
        : mBinder(std::move(binder)), mHal(std::move(hal)) {}

    const sp<android::IBinder>& binder() const { return mBinder; }
    IRavlinkChannel& hal() const { return *mHal; }
    bool dead() const { return mDead.load(); }

    void died() {
        if (!mDead.exchange(true)) {
            ALOGE("%s died; its listeners are gone", kRavlinkChannelInstance);
        }
    }

    // -1 with errno for a call that failed: the transport first, where DEAD_OBJECT is the HAL's
    // death, then the HAL's own refusal.
    int failed(const Status& status) {
        int error = EPROTO;
        if (status.exceptionCode() == Status::EX_TRANSACTION_FAILED) {
            if (status.transactionError() == android::DEAD_OBJECT) {
                died();
                error = EPIPE;
            }
        } else if (status.exceptionCode() == Status::EX_SERVICE_SPECIFIC &&
                   status.serviceSpecificErrorCode() > 0) {
            error = status.serviceSpecificErrorCode();
        }
        return failWith(error);
    }

private:
    const sp<android::IBinder> mBinder;
    const sp<IRavlinkChannel> mHal;
    std::atomic<bool> mDead{false};
};

class RavlinkBridgeClient::HalWatch : public android::IBinder::DeathRecipient {
public:
    explicit HalWatch(RavlinkBridgeClient* client) : mClient(client) {}
    void binderDied(const android::wp<android::IBinder>& who) override { mClient->halDied(who); }

private:
    // Outlives every link: the client undoes its links before it goes (~RavlinkBridgeClient).
    RavlinkBridgeClient* const mClient;
};

RavlinkBridgeClient& RavlinkBridgeClient::forThisProcess() {
    static RavlinkBridgeClient* const client = new RavlinkBridgeClient();
    return *client;
}

RavlinkBridgeClient::RavlinkBridgeClient()
    : mToken(new android::BBinder()), mWatch(new HalWatch(this)) {}

RavlinkBridgeClient::~RavlinkBridgeClient() {
    // Waits for a death notice being delivered; older HALs' links were undone as they went.
    if (mConnection != nullptr) mConnection->binder()->unlinkToDeath(mWatch);
}

void RavlinkBridgeClient::halDied(const android::wp<android::IBinder>& who) {
    std::lock_guard<std::mutex> guard(mLock);
    if (mConnection != nullptr && mConnection->binder().get() == who.unsafe_get()) {
        mConnection->died();
    }
}

std::shared_ptr<RavlinkBridgeClient::Connection> RavlinkBridgeClient::connect() {
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (mConnection != nullptr && !mConnection->dead()) {
            return mConnection;
        }
    }
    sp<android::IBinder> binder = android::defaultServiceManager()->checkService(
            android::String16(kRavlinkChannelInstance));
    std::shared_ptr<Connection> fresh;
    if (binder != nullptr && binder->linkToDeath(mWatch) == android::OK) {
        fresh = std::make_shared<Connection>(binder,
                                             android::interface_cast<IRavlinkChannel>(binder));
    }
    std::shared_ptr<Connection> unlinked;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (fresh == nullptr) {
            if (!mReportedAbsent) {
                ALOGW("%s is not running: registrations fail until it is", kRavlinkChannelInstance);
                mReportedAbsent = true;
            }
            return nullptr;  // none runs, or it died as it was found
        }
        mReportedAbsent = false;
        if (mConnection != nullptr && !mConnection->dead()) {
            unlinked = fresh;  // another thread connected meanwhile
            fresh = mConnection;
        } else {
            unlinked = mConnection;
            mConnection = fresh;
        }
    }
    if (unlinked != nullptr) unlinked->binder()->unlinkToDeath(mWatch);
    return fresh;
}

bool RavlinkBridgeClient::find(Ravlink_listener_handle handle, Listener* listener) {
    std::lock_guard<std::mutex> guard(mLock);
    auto it = mListeners.find(reinterpret_cast<uintptr_t>(handle));
    if (it == mListeners.end()) {
        return false;
    }
    *listener = it->second;
    return true;
}

int RavlinkBridgeClient::prepare(Ravlink_listener_handle handle, const void* buf,
                                 Listener* listener) {
    if (!find(handle, listener)) {
        return EBADF;
    }
    if (buf == nullptr) {
        return EINVAL;
    }
    return listener->connection->dead() ? EPIPE : 0;
}

void RavlinkBridgeClient::forget(Ravlink_listener_handle handle) {
    std::lock_guard<std::mutex> guard(mLock);
    mListeners.erase(reinterpret_cast<uintptr_t>(handle));
}

int RavlinkBridgeClient::registerListener(Ravlink_listener_handle* handle, uint32_t listenerId,
                                          uint32_t sbLength, uint32_t flags) {
    if (handle == nullptr || sbLength > INT32_MAX) {
        return failWith(EINVAL);
    }
    uint64_t local;
    {
        std::lock_guard<std::mutex> guard(mLock);
        local = mNextHandle++;
    }
    const auto remote = static_cast<int64_t>(local);
    int32_t result = RAVLINK_REGISTER_FAILED;
    std::shared_ptr<Connection> connection;
    // A HAL that died may not have been noticed yet: its proxy answers DEAD_OBJECT, and the
    // registration goes once more to the HAL that runs now, if one does.
    for (int attempt = 0; attempt < 2; ++attempt) {
        connection = connect();
        if (connection == nullptr) {
            return failWith(ENODEV);
        }
        const Status status = connection->hal().registerListener(
                mToken, remote, static_cast<int32_t>(listenerId), static_cast<int32_t>(sbLength),
                static_cast<int32_t>(flags), &result);
        if (status.isOk()) {
            break;
        }
        const int failed = connection->failed(status);
        const int error = errno;
        if (connection->dead() && attempt == 0) {
            continue;
        }
        if (status.exceptionCode() == Status::EX_TRANSACTION_FAILED && !connection->dead()) {
            // The HAL may have registered it before its reply was lost; it must not stay.
            int32_t ignored;
            connection->hal().unregisterListener(mToken, remote, &ignored);
        }
        errno = error;
        return failed;
    }
    if (result == RAVLINK_REGISTER_FAILED || result == RAVLINK_ALREADY_REGISTERED) {
        return result;
    }
    {
        std::lock_guard<std::mutex> guard(mLock);
        mListeners[local] = Listener{connection, remote};
    }
    *handle = reinterpret_cast<Ravlink_listener_handle>(static_cast<uintptr_t>(local));
    return result;
}

int RavlinkBridgeClient::receive(Ravlink_listener_handle handle, void* buf, uint32_t len) {
    Listener listener;
    if (int error = prepare(handle, buf, &listener); error != 0) {
        return failWith(error);
    }
    std::vector<uint8_t> request;
    const Status status = listener.connection->hal().receive(mToken, listener.remote,
                                                             static_cast<int32_t>(len), &request);
    if (!status.isOk()) {
        return listener.connection->failed(status);
    }
    // The one check of what the HAL sends: exactly the buffer asked for, never more.
    if (request.size() != len) {
        ALOGE("%s sent a request of %zu bytes for a buffer of %u", kRavlinkChannelInstance,
              request.size(), len);
        return failWith(EPROTO);
    }
    if (len != 0) {
        memcpy(buf, request.data(), len);
    }
    return 0;
}

int RavlinkBridgeClient::send(Ravlink_listener_handle handle, const void* buf, uint32_t len) {
    Listener listener;
    if (int error = prepare(handle, buf, &listener); error != 0) {
        return failWith(error);
    }
    const auto* bytes = static_cast<const uint8_t*>(buf);
    const std::vector<uint8_t> response(bytes, bytes + len);
    int32_t result = -1;
    const Status status =
            listener.connection->hal().send(mToken, listener.remote, response, &result);
    if (!status.isOk()) {
        return listener.connection->failed(status);
    }
    return result;
}

int RavlinkBridgeClient::unregisterListener(Ravlink_listener_handle handle) {
    Listener listener;
    if (!find(handle, &listener)) {
        return failWith(EBADF);
    }
    int32_t result = -1;
    if (!listener.connection->dead()) {
        const Status status =
                listener.connection->hal().unregisterListener(mToken, listener.remote, &result);
        if (!status.isOk()) {
            result = listener.connection->failed(status);
        }
    }
    // A registration of a HAL that died ended with it.
    if (listener.connection->dead()) {
        result = 0;
    }
    if (result == 0) {
        forget(handle);
    }
    return result;
}

}  // namespace morrowgate::bridge
