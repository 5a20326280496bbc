// Calls BpGetClientAppInfo::request over a remote binder that answers with arbitrary bytes.
//
// Input: byte 0 picks what transact returns (mostly OK; also UNKNOWN_TRANSACTION, which goes to
// the installed default implementation, DEAD_OBJECT, FAILED_TRANSACTION and a positive value).
// Byte 1 sets the caller's out-arguments before the call: bits 0-1 the number of names, bits
// 2-6 the number of certificate bytes, bit 7 ok. Bytes 2-5 are the uid. The rest is the reply.
//
// Invariants: the request on the wire is the token, the uid and the two out-vector sizes, as
// code 1 with flags 0; a failed transact, an unreadable reply status and an error status return
// that failure with the out-arguments untouched; an OK status reads ok, names and certificate in
// that order, returns OK exactly when all three read, and leaves what a reader of those bytes
// finds; nothing is sized beyond what the reply's bytes can hold.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <binder/IBinder.h>
#include <binder/Parcel.h>
#include <binder/Status.h>
#include <utils/String16.h>
#include <utils/String8.h>
#include <utils/StrongPointer.h>

#include "AppInfoWireBytes.h"
#include "FuzzCheck.h"
#include "QuietLog.h"
#include "morrowgate/IGetClientAppInfo.h"

namespace {

using ::android::IBinder;
using ::android::Parcel;
using ::android::sp;
using ::android::status_t;
using ::android::String16;
using ::android::binder::Status;
using ::com::tarvelon::ostrel::kelmo::api::velmacord::IGetClientAppInfo;

constexpr int32_t kDefaultImplError = 4242;

// The outputs of one call, as the caller holds them.
struct Outputs {
    std::vector<String16> names;
    std::vector<uint8_t> certificate;
    bool ok = false;

    bool operator==(const Outputs& other) const {
        return names == other.names && certificate == other.certificate && ok == other.ok;
    }
};

// Answers every transaction with the scripted result and reply bytes, and keeps the request.
class ScriptedRemote : public IBinder {
public:
    ScriptedRemote(status_t result, std::vector<uint8_t> reply)
        : mResult(result), mReply(std::move(reply)) {}

    const String16& getInterfaceDescriptor() const override {
        return IGetClientAppInfo::descriptor;
    }
    bool isBinderAlive() const override { return true; }
    status_t pingBinder() override { return ::android::OK; }
    status_t dump(int, const ::android::Vector<String16>&) override { return ::android::OK; }
    status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        ++transactions;
        lastCode = code;
        lastFlags = flags;
        request.assign(data.data(), data.data() + data.dataSize());
        if (reply != nullptr) reply->setData(mReply.data(), mReply.size());
        return mResult;
    }
    status_t linkToDeath(const sp<DeathRecipient>&, void*, uint32_t) override {
        return ::android::INVALID_OPERATION;
    }
    status_t unlinkToDeath(const ::android::wp<DeathRecipient>&, void*, uint32_t,
                           ::android::wp<DeathRecipient>*) override {
        return ::android::INVALID_OPERATION;
    }
    void attachObject(const void*, void*, void*, object_cleanup_func) override {}
    void* findObject(const void*) const override { return nullptr; }
    void detachObject(const void*) override {}

    int transactions = 0;
    uint32_t lastCode = 0;
    uint32_t lastFlags = 0;
    std::vector<uint8_t> request;

private:
    const status_t mResult;
    const std::vector<uint8_t> mReply;
};

// The fallback for a peer that does not know the call: records what it was handed.
class DefaultAppInfo : public IGetClientAppInfo {
public:
    Status request(int32_t uid, std::vector<String16>* packageNames,
                   std::vector<uint8_t>* certificate, bool* ok) override {
        ++calls;
        lastUid = uid;
        lastNames = packageNames;
        lastCertificate = certificate;
        lastOk = ok;
        return Status::fromServiceSpecificError(kDefaultImplError);
    }

    int calls = 0;
    int32_t lastUid = 0;
    const void* lastNames = nullptr;
    const void* lastCertificate = nullptr;
    const void* lastOk = nullptr;

protected:
    IBinder* onAsBinder() override { return nullptr; }
};

DefaultAppInfo* gDefault = nullptr;

bool sameStatus(const Status& a, const Status& b) {
    return a.exceptionCode() == b.exceptionCode() && a.transactionError() == b.transactionError() &&
           a.serviceSpecificErrorCode() == b.serviceSpecificErrorCode() &&
           a.exceptionMessage() == b.exceptionMessage();
}

bool isTransactionError(const Status& status, status_t error) {
    return status.exceptionCode() == Status::EX_TRANSACTION_FAILED &&
           status.transactionError() == error;
}

status_t transactResult(uint8_t selector) {
    switch (selector % 8) {
        case 4:
            return ::android::UNKNOWN_TRANSACTION;
        case 5:
            return ::android::DEAD_OBJECT;
        case 6:
            return ::android::FAILED_TRANSACTION;
        case 7:
            return 1;
        default:
            return ::android::OK;
    }
}

Outputs initialOutputs(uint8_t selector) {
    Outputs outputs;
    for (int i = 0; i < (selector & 3); ++i) outputs.names.push_back(String16("before.call"));
    outputs.certificate.assign((selector >> 2) & 31, 0xcc);
    outputs.ok = (selector & 0x80) != 0;
    return outputs;
}

void checkRequestBytes(const ScriptedRemote& remote, int32_t uid, const Outputs& before) {
    FUZZ_CHECK(remote.transactions == 1, "%d transactions for one call", remote.transactions);
    FUZZ_CHECK(remote.lastCode == 1 && remote.lastFlags == 0, "sent as code %u flags %u",
               remote.lastCode, remote.lastFlags);
    std::vector<uint8_t> expected = morrowgate::fuzz::interfaceToken();
    morrowgate::fuzz::appendInt32(&expected, uid);
    morrowgate::fuzz::appendInt32(&expected, static_cast<int32_t>(before.names.size()));
    morrowgate::fuzz::appendInt32(&expected, static_cast<int32_t>(before.certificate.size()));
    const size_t skip = morrowgate::fuzz::kCheckedTokenOffset;
    FUZZ_CHECK(remote.request.size() == expected.size() &&
                       memcmp(remote.request.data() + skip, expected.data() + skip,
                              expected.size() - skip) == 0,
               "the request's %zu bytes are not token, uid and sizes", remote.request.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    morrowgate::testing::dropLogLines(morrowgate::testing::DebugLines::AsSet);
    gDefault = new DefaultAppInfo();
    FUZZ_CHECK(IGetClientAppInfo::setDefaultImpl(std::unique_ptr<IGetClientAppInfo>(gDefault)),
               "the default implementation was refused");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 6) return 0;
    const status_t result = transactResult(input[0]);
    const Outputs before = initialOutputs(input[1]);
    int32_t uid;
    memcpy(&uid, input + 2, sizeof(uid));
    const std::vector<uint8_t> replyBytes(input + 6, input + size);

    sp<ScriptedRemote> remote = new ScriptedRemote(result, replyBytes);
    sp<IGetClientAppInfo> proxy = IGetClientAppInfo::asInterface(remote);
    FUZZ_CHECK(proxy != nullptr, "no proxy for a remote binder");

    Outputs outputs = before;
    const int defaultCalls = gDefault->calls;
    const Status status = proxy->request(uid, &outputs.names, &outputs.certificate, &outputs.ok);
    checkRequestBytes(*remote, uid, before);

    if (result == ::android::UNKNOWN_TRANSACTION) {
        FUZZ_CHECK(gDefault->calls == defaultCalls + 1, "the default implementation was not used");
        FUZZ_CHECK(gDefault->lastUid == uid && gDefault->lastNames == &outputs.names &&
                           gDefault->lastCertificate == &outputs.certificate &&
                           gDefault->lastOk == &outputs.ok,
                   "the default implementation got other arguments");
        FUZZ_CHECK(status.serviceSpecificErrorCode() == kDefaultImplError,
                   "the default implementation's status was not returned");
        FUZZ_CHECK(outputs == before, "outputs changed outside the default implementation");
        return 0;
    }
    FUZZ_CHECK(gDefault->calls == defaultCalls, "the default implementation was used for %d",
               result);
    if (result != ::android::OK) {
        FUZZ_CHECK(isTransactionError(status, result), "transact's %d came back as exception %d",
                   result, status.exceptionCode());
        FUZZ_CHECK(outputs == before, "a failed transact changed the outputs");
        return 0;
    }

    // What a reader of the reply's bytes finds, step by step.
    Parcel reply;
    reply.setData(replyBytes.data(), replyBytes.size());
    Status answered;
    const status_t statusRead = answered.readFromParcel(reply);
    if (statusRead != ::android::OK) {
        FUZZ_CHECK(isTransactionError(status, statusRead),
                   "an unreadable status (%d) came back as exception %d", statusRead,
                   status.exceptionCode());
        FUZZ_CHECK(outputs == before, "an unreadable status changed the outputs");
        return 0;
    }
    if (!answered.isOk()) {
        FUZZ_CHECK(sameStatus(status, answered), "the service's status %d came back as %d",
                   answered.exceptionCode(), status.exceptionCode());
        FUZZ_CHECK(outputs == before, "an error status changed the outputs");
        return 0;
    }
    Outputs expected = before;
    status_t err = reply.readBool(&expected.ok);
    if (err == ::android::OK) err = reply.readString16Vector(&expected.names);
    if (err == ::android::OK) err = reply.readByteVector(&expected.certificate);
    if (err == ::android::OK) {
        FUZZ_CHECK(status.isOk(), "a complete answer came back as exception %d",
                   status.exceptionCode());
    } else {
        FUZZ_CHECK(isTransactionError(status, err), "a read error %d came back as exception %d",
                   err, status.exceptionCode());
    }
    FUZZ_CHECK(outputs == expected, "the outputs are not what the reply holds");

    // Nothing sized by a count the bytes cannot back: a name takes 8 bytes at least. A vector
    // may grow to twice what it must hold.
    FUZZ_CHECK(outputs.names.capacity() <=
                       2 * std::max(before.names.capacity(), replyBytes.size() / 8),
               "%zu names reserved from %zu reply bytes", outputs.names.capacity(),
               replyBytes.size());
    FUZZ_CHECK(outputs.certificate.capacity() <=
                       2 * std::max(before.certificate.capacity(), replyBytes.size()),
               "%zu certificate bytes reserved from %zu reply bytes",
               outputs.certificate.capacity(), replyBytes.size());
    return 0;
}
