#include "GetAppInfoForTA.h"

#include <binder/IBinder.h>
#include <binder/IServiceManager.h>

#include "morrowgate/ClientAppInfoService.h"
#include "morrowgate/IGetClientAppInfo.h"

using ::android::IBinder;
using ::android::IServiceManager;
using ::android::sp;
using ::android::String16;
using ::com::tarvelon::ostrel::kelmo::api::velmacord::IGetClientAppInfo;
using ::morrowgate::kClientAppInfoServiceName;

GetAppInfoForTA::GetAppInfoForTA() = default;

GetAppInfoForTA::~GetAppInfoForTA() = default;

bool GetAppInfoForTA::Init() {
    return Init(true);
}

bool GetAppInfoForTA::Init(bool waitForService) {
    sp<IBinder> binder;
    {
        sp<IServiceManager> serviceManager = android::defaultServiceManager();
        if (serviceManager != nullptr) {
            const String16 name(kClientAppInfoServiceName);
            binder = waitForService ? serviceManager->getService(name)
                                    : serviceManager->checkService(name);
        }
    }
    // Replaces (and so releases) what was held before, also when nothing was found.
    mService = IGetClientAppInfo::asInterface(binder);
    return mService != nullptr;
}

bool GetAppInfoForTA::getInfo(int uid, std::vector<String16>* packageNames,
                              std::vector<unsigned char>* certificate, bool* ok) {
    // The proxy would dereference a null output; an exported call refuses it instead.
    if (mService == nullptr || packageNames == nullptr || certificate == nullptr || ok == nullptr) {
        return false;
    }
    return mService->request(uid, packageNames, certificate, ok).isOk();
}
