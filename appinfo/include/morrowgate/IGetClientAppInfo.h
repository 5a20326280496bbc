// The binder interface of the client-app-info service: given a uid, the service answers with the
// application's package names and the digest of its signing certificate.
//
// Written by hand in the shape the AIDL compiler gives IGetClientAppInfo.aidl (under its
// package path in aidl/ beside this file), so that either end interoperates with a generated
// peer byte for byte.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <binder/Parcel.h>
#include <binder/Status.h>
#include <utils/Errors.h>
#include <utils/String16.h>
#include <utils/StrongPointer.h>

namespace com::tarvelon::ostrel::kelmo::api::velmacord {

class IGetClientAppInfo : public ::android::IInterface {
public:
    static const ::android::String16 descriptor;

    // Null for a null binder; the object itself for a local stub; otherwise a new proxy.
    static ::android::sp<IGetClientAppInfo> asInterface(
            const ::android::sp<::android::IBinder>& obj);

    // Installs the implementation a proxy falls back to when the peer does not know the call.
    // An empty |impl| is refused; a later call replaces (and deletes) the earlier implementation.
    // Not synchronised with calls: install it before calls that may fall back to it.
    static bool setDefaultImpl(std::unique_ptr<IGetClientAppInfo> impl);
    static const std::unique_ptr<IGetClientAppInfo>& getDefaultImpl();

    IGetClientAppInfo();
    virtual ~IGetClientAppInfo();

    virtual const ::android::String16& getInterfaceDescriptor() const;

    // The three pointers must not be null. On input the vectors' sizes tell the service how
    // large the caller's out-arrays are; on an OK status they hold the answer.
    virtual ::android::binder::Status request(int32_t uid,
                                              std::vector<::android::String16>* packageNames,
                                              std::vector<uint8_t>* certificate, bool* ok) = 0;

private:
    static std::unique_ptr<IGetClientAppInfo> default_impl;
};

class BpGetClientAppInfo : public ::android::BpInterface<IGetClientAppInfo> {
public:
    explicit BpGetClientAppInfo(const ::android::sp<::android::IBinder>& remote);
    virtual ~BpGetClientAppInfo();

    ::android::binder::Status request(int32_t uid, std::vector<::android::String16>* packageNames,
                                      std::vector<uint8_t>* certificate, bool* ok) override;
};

// A service derives from this class and implements request().
class BnGetClientAppInfo : public ::android::BnInterface<IGetClientAppInfo> {
public:
    static constexpr uint32_t TRANSACTION_request = ::android::IBinder::FIRST_CALL_TRANSACTION + 0;

    // The largest out-vector sizes a client may ask for. A reply must fit in one binder
    // transaction (1 MiB on a device); every String16 takes at least 8 bytes of it and a byte
    // array at least its length plus a 4-byte count, so larger requests could never be answered.
    static constexpr uint32_t kMaxTransactionBytes = 1024 * 1024;
    static constexpr int32_t kMaxOutPackageNames = kMaxTransactionBytes / 8;
    static constexpr int32_t kMaxOutCertificateBytes = kMaxTransactionBytes - 4;

    BnGetClientAppInfo();
    virtual ~BnGetClientAppInfo();

    ::android::status_t onTransact(uint32_t code, const ::android::Parcel& data,
                                   ::android::Parcel* reply, uint32_t flags = 0) override;
};

}  // namespace com::tarvelon::ostrel::kelmo::api::velmacord
