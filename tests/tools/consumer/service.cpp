// A client-app-info service built outside the library's tree, on the installed
// morrowgate/IGetClientAppInfo.h and libMorrowgate_listener: registered under the service's name
// with the service manager, it answers one request made through a proxy, which carries the call
// as bytes as a client in another process would. Prints the answer the proxy read back.

// Debian's platform headers use std::unique_ptr and std::numeric_limits without including their
// headers (a device's libc++ pulls them in).
#include <limits>
#include <memory>

#include <stdint.h>
#include <stdio.h>

#include <vector>

#include <binder/IInterface.h>
#include <binder/IServiceManager.h>
#include <binder/Status.h>
#include <utils/String16.h>
#include <utils/String8.h>

#include <morrowgate/ClientAppInfoService.h>
#include <morrowgate/IGetClientAppInfo.h>

using android::sp;
using android::String16;
using android::binder::Status;
using com::tarvelon::ostrel::kelmo::api::velmacord::BnGetClientAppInfo;
using com::tarvelon::ostrel::kelmo::api::velmacord::IGetClientAppInfo;

namespace {

constexpr int32_t kUid = 10000;

class OneAppService : public BnGetClientAppInfo {
public:
    Status request(int32_t uid, std::vector<String16>* packageNames,
                   std::vector<uint8_t>* certificate, bool* ok) override {
        *ok = uid == kUid;
        packageNames->clear();
        certificate->clear();
        if (*ok) {
            packageNames->push_back(String16("com.example.consumer"));
            for (uint8_t i = 0; i < 20; ++i) certificate->push_back(i);
        }
        return Status::ok();
    }
};

int fail(const char* what) {
    fprintf(stderr, "service: %s\n", what);
    return 1;
}

}  // namespace

int main() {
    const String16 name(morrowgate::kClientAppInfoServiceName);
    sp<OneAppService> service = new OneAppService();
    if (android::defaultServiceManager()->addService(name, service) != android::OK) {
        return fail("the service could not be registered");
    }
    sp<IGetClientAppInfo> proxy =
            IGetClientAppInfo::asInterface(android::defaultServiceManager()->getService(name));
    if (proxy == nullptr || IGetClientAppInfo::asBinder(proxy)->localBinder() != nullptr) {
        return fail("the service manager handed out no proxy");
    }
    std::vector<String16> packageNames;
    std::vector<uint8_t> certificate;
    bool ok = false;
    const Status status = proxy->request(kUid, &packageNames, &certificate, &ok);
    if (!status.isOk()) {
        return fail(android::String8(status.toString8()).c_str());
    }
    printf("uid %d: ok %d,", kUid, ok ? 1 : 0);
    for (const String16& packageName : packageNames) {
        printf(" %s", android::String8(packageName).c_str());
    }
    printf(", digest ");
    for (uint8_t byte : certificate) printf("%02x", byte);
    printf("\n");
    return 0;
}
