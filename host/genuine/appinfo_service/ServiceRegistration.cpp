// ServiceRegistration.h on the genuine stack. The service manager of Android 11 takes no removal
// of a service from its clients: a service goes away when its process ends, and so it does here.
#include "ServiceRegistration.h"

#include <binder/IServiceManager.h>
#include <signal.h>
#include <unistd.h>
#include <utils/String16.h>

#include "morrowgate/ClientAppInfoService.h"

namespace morrowgate::sample {

android::status_t registerSampleService(
        const android::sp<com::tarvelon::ostrel::kelmo::api::velmacord::BnGetClientAppInfo>&
                service) {
    return android::defaultServiceManager()->addService(
            android::String16(kClientAppInfoServiceName), service);
}

// The process ends as a service that stops does: its binder dies with it.
android::status_t removeSampleService() {
    _exit(0);
}

android::status_t killSampleService() {
    kill(getpid(), SIGKILL);
    pause();
    return android::OK;  // not reached
}

}  // namespace morrowgate::sample
