// A binder "in another process" for tests: every transaction crosses as bytes, the way the
// driver carries it, either to a local target binder or to a scripted answer. Both directions are
// recorded, so tests can compare what went over the wire.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include <binder/IBinder.h>
#include <binder/Parcel.h>
#include <utils/String16.h>

#include "Hex.h"
#include "ParcelBytes.h"

namespace morrowgate::testing {

class WireRemote : public android::IBinder {
public:
    struct Transaction {
        uint32_t code;
        uint32_t flags;
        Bytes request;
        Bytes reply;
        android::status_t result;
    };

    // Carries calls to |target|, which lives in this process but is reached only through bytes.
    explicit WireRemote(const android::sp<android::IBinder>& target);
    // Answers every call with |result| and, unless |result| is an error, |reply|.
    WireRemote(android::status_t result, Bytes reply);

    std::vector<Transaction> transactions() const;

    const android::String16& getInterfaceDescriptor() const override;
    bool isBinderAlive() const override;
    android::status_t pingBinder() override;
    android::status_t dump(int fd, const android::Vector<android::String16>& args) override;
    android::status_t transact(uint32_t code, const android::Parcel& data, android::Parcel* reply,
                               uint32_t flags = 0) override;
    android::status_t linkToDeath(const android::sp<DeathRecipient>& recipient,
                                  void* cookie = nullptr, uint32_t flags = 0) override;
    android::status_t unlinkToDeath(const android::wp<DeathRecipient>& recipient,
                                    void* cookie = nullptr, uint32_t flags = 0,
                                    android::wp<DeathRecipient>* outRecipient = nullptr) override;
    void attachObject(const void* objectID, void* object, void* cleanupCookie,
                      object_cleanup_func func) override;
    void* findObject(const void* objectID) const override;
    void detachObject(const void* objectID) override;

private:
    const android::sp<android::IBinder> mTarget;
    const android::status_t mScriptedResult;
    const Bytes mScriptedReply;
    mutable std::mutex mLock;
    std::vector<Transaction> mTransactions;
};

}  // namespace morrowgate::testing
