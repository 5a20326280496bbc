#include "WireRemote.h"

namespace morrowgate::testing {

using android::OK;
using android::Parcel;
using android::sp;
using android::status_t;

WireRemote::WireRemote(const sp<android::IBinder>& target) : mTarget(target), mScriptedResult(OK) {}

WireRemote::WireRemote(status_t result, Bytes reply)
    : mScriptedResult(result), mScriptedReply(std::move(reply)) {}

std::vector<WireRemote::Transaction> WireRemote::transactions() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mTransactions;
}

const android::String16& WireRemote::getInterfaceDescriptor() const {
    static const android::String16 kNone;
    return mTarget != nullptr ? mTarget->getInterfaceDescriptor() : kNone;
}

bool WireRemote::isBinderAlive() const {
    return true;
}

status_t WireRemote::pingBinder() {
    return OK;
}

status_t WireRemote::dump(int, const android::Vector<android::String16>&) {
    return OK;
}

status_t WireRemote::transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
    Transaction record{code, flags, parcelBytes(data), {}, mScriptedResult};
    if (mTarget != nullptr) {
        Parcel in;
        Parcel out;
        // The target sees only what the bytes hold; anything else the caller's parcel keeps, such
        // as its object table, stays behind.
        setParcelBytes(&in, record.request);
        record.result = mTarget->transact(code, in, &out, flags);
        record.reply = parcelBytes(out);
    } else {
        record.reply = mScriptedReply;
    }
    // For an error the driver carries the status_t alone; the reply's data is dropped.
    if (record.result < 0) {
        record.reply.clear();
    }
    if (reply != nullptr) {
        setParcelBytes(reply, record.reply);
    }
    // Locked only after the target has answered, so a target that calls back in here does not
    // deadlock. Such nested calls are recorded before the outer one.
    std::lock_guard<std::mutex> lock(mLock);
    mTransactions.push_back(record);
    return record.result;
}

status_t WireRemote::linkToDeath(const sp<DeathRecipient>&, void*, uint32_t) {
    return android::INVALID_OPERATION;
}

status_t WireRemote::unlinkToDeath(const android::wp<DeathRecipient>&, void*, uint32_t,
                                   android::wp<DeathRecipient>*) {
    return android::INVALID_OPERATION;
}

void WireRemote::attachObject(const void*, void*, void*, object_cleanup_func) {}

void* WireRemote::findObject(const void*) const {
    return nullptr;
}

void WireRemote::detachObject(const void*) {}

}  // namespace morrowgate::testing
