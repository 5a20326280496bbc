#include "morrowgate/IGetClientAppInfo.h"

#include <utility>

#include <binder/Stability.h>

namespace com::tarvelon::ostrel::kelmo::api::velmacord {

using ::android::BAD_TYPE;
using ::android::IBinder;
using ::android::OK;
using ::android::Parcel;
using ::android::sp;
using ::android::status_t;
using ::android::String16;
using ::android::UNEXPECTED_NULL;
using ::android::UNKNOWN_TRANSACTION;
using ::android::binder::Status;

namespace {

// The text lives in static storage, so the descriptor allocates nothing, ever.
const ::android::StaticString16 kDescriptorText(
        u"com.tarvelon.ostrel.kelmo.api.velmacord.IGetClientAppInfo");

// Reads an out-vector size and sizes |out| to it. A negative size, and one whose answer could
// never fit in a reply, both give UNEXPECTED_NULL: the client then sees the same EX_NULL_POINTER
// status for every unusable size, and the service never allocates for a size it cannot return.
template <typename T>
status_t readOutVectorSize(const Parcel& data, int32_t limit, std::vector<T>* out) {
    int32_t size = 0;
    status_t err = data.readInt32(&size);
    if (err != OK) {
        return err;
    }
    if (size < 0 || size > limit) {
        return UNEXPECTED_NULL;
    }
    out->resize(static_cast<size_t>(size));
    return OK;
}

status_t transactRequest(BnGetClientAppInfo* stub, const Parcel& data, Parcel* reply) {
    int32_t uid = 0;
    std::vector<String16> packageNames;
    std::vector<uint8_t> certificate;
    bool ok = false;

    if (!data.checkInterface(stub)) {
        return BAD_TYPE;
    }
    status_t err = data.readInt32(&uid);
    if (err != OK) {
        return err;
    }
    err = readOutVectorSize(data, BnGetClientAppInfo::kMaxOutPackageNames, &packageNames);
    if (err != OK) {
        return err;
    }
    err = readOutVectorSize(data, BnGetClientAppInfo::kMaxOutCertificateBytes, &certificate);
    if (err != OK) {
        return err;
    }

    Status status = stub->request(uid, &packageNames, &certificate, &ok);
    err = status.writeToParcel(reply);
    if (err != OK || !status.isOk()) {
        return err;
    }
    err = reply->writeBool(ok);
    if (err != OK) {
        return err;
    }
    err = reply->writeString16Vector(packageNames);
    if (err != OK) {
        return err;
    }
    return reply->writeByteVector(certificate);
}

// libutils takes a RefBase object deleted outright, as std::unique_ptr deletes, for a misuse: it
// logs an explicit destruction with a call stack and leaks the object's reference-count block.
// A default implementation that the slot lets go of is therefore handed to a strong reference,
// whose release deletes it the counted way.
void releaseCounted(std::unique_ptr<IGetClientAppInfo> owned) {
    sp<IGetClientAppInfo> counted = owned.release();
}

}  // namespace

const String16 IGetClientAppInfo::descriptor(kDescriptorText);

std::unique_ptr<IGetClientAppInfo> IGetClientAppInfo::default_impl;

namespace {

// Defined after default_impl, so destroyed before it at exit: the implementation installed last
// is deleted the counted way too, and default_impl is empty by the time its own destructor runs.
struct DefaultImplRelease {
    ~DefaultImplRelease() {
        auto& slot = const_cast<std::unique_ptr<IGetClientAppInfo>&>(
                IGetClientAppInfo::getDefaultImpl());
        releaseCounted(std::move(slot));
    }
} gDefaultImplRelease;

}  // namespace

IGetClientAppInfo::IGetClientAppInfo() = default;

IGetClientAppInfo::~IGetClientAppInfo() = default;

const String16& IGetClientAppInfo::getInterfaceDescriptor() const {
    return descriptor;
}

sp<IGetClientAppInfo> IGetClientAppInfo::asInterface(const sp<IBinder>& obj) {
    if (obj == nullptr) {
        return nullptr;
    }
    sp<IGetClientAppInfo> local =
            static_cast<IGetClientAppInfo*>(obj->queryLocalInterface(descriptor).get());
    if (local != nullptr) {
        return local;
    }
    return new BpGetClientAppInfo(obj);
}

bool IGetClientAppInfo::setDefaultImpl(std::unique_ptr<IGetClientAppInfo> impl) {
    if (!impl) {
        return false;
    }
    std::unique_ptr<IGetClientAppInfo> previous = std::move(default_impl);
    default_impl = std::move(impl);
    releaseCounted(std::move(previous));
    return true;
}

const std::unique_ptr<IGetClientAppInfo>& IGetClientAppInfo::getDefaultImpl() {
    return default_impl;
}

BpGetClientAppInfo::BpGetClientAppInfo(const sp<IBinder>& remote)
    : ::android::BpInterface<IGetClientAppInfo>(remote) {}

BpGetClientAppInfo::~BpGetClientAppInfo() = default;

Status BpGetClientAppInfo::request(int32_t uid, std::vector<String16>* packageNames,
                                   std::vector<uint8_t>* certificate, bool* ok) {
    Parcel data;
    Parcel reply;

    // writeVectorSize refuses a size above INT32_MAX with BAD_VALUE before anything is sent.
    status_t err = data.writeInterfaceToken(getInterfaceDescriptor());
    if (err != OK) {
        return Status::fromStatusT(err);
    }
    err = data.writeInt32(uid);
    if (err != OK) {
        return Status::fromStatusT(err);
    }
    err = data.writeVectorSize(*packageNames);
    if (err != OK) {
        return Status::fromStatusT(err);
    }
    err = data.writeVectorSize(*certificate);
    if (err != OK) {
        return Status::fromStatusT(err);
    }

    err = remote()->transact(BnGetClientAppInfo::TRANSACTION_request, data, &reply, 0);
    if (err == UNKNOWN_TRANSACTION && getDefaultImpl()) {
        return getDefaultImpl()->request(uid, packageNames, certificate, ok);
    }
    if (err != OK) {
        return Status::fromStatusT(err);
    }

    Status status;
    err = status.readFromParcel(reply);
    if (err != OK) {
        return Status::fromStatusT(err);
    }
    if (!status.isOk()) {
        return status;
    }
    // What was read before a failed read stays in the out-arguments.
    err = reply.readBool(ok);
    if (err != OK) {
        return Status::fromStatusT(err);
    }
    err = reply.readString16Vector(packageNames);
    if (err != OK) {
        return Status::fromStatusT(err);
    }
    err = reply.readByteVector(certificate);
    if (err != OK) {
        return Status::fromStatusT(err);
    }
    return Status::ok();
}

BnGetClientAppInfo::BnGetClientAppInfo() {
    ::android::internal::Stability::markCompilationUnit(this);
}

BnGetClientAppInfo::~BnGetClientAppInfo() = default;

status_t BnGetClientAppInfo::onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                                        uint32_t flags) {
    status_t result = code == TRANSACTION_request
                              ? transactRequest(this, data, reply)
                              : ::android::BBinder::onTransact(code, data, reply, flags);
    if (result == UNEXPECTED_NULL) {
        result = Status::fromExceptionCode(Status::EX_NULL_POINTER).writeToParcel(reply);
    }
    return result;
}

}  // namespace com::tarvelon::ostrel::kelmo::api::velmacord
