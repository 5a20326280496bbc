/*
 * Forwards to the host's service manager under the one name kClientAppInfoServiceName, returning
 * its status unchanged. Removing and killing take no service argument and go by that name alone,
 * so they must keep using the same constant as registration.
 */
#include "ServiceRegistration.h"

#include <binder/IServiceManager.h>
#include <hostbinder/HostServiceManager.h>
#include <utils/String16.h>

#include "morrowgate/ClientAppInfoService.h"

namespace morrowgate::sample {

android::status_t registerSampleService(
        const android::sp<com::tarvelon::ostrel::kelmo::api::velmacord::BnGetClientAppInfo>&
                service) {
    return android::defaultServiceManager()->addService(
            android::String16(kClientAppInfoServiceName), service);
}

android::status_t removeSampleService() {
    return android::hostbinder::removeService(android::String16(kClientAppInfoServiceName));
}

android::status_t killSampleService() {
    return android::hostbinder::killService(android::String16(kClientAppInfoServiceName));
}

}  // namespace morrowgate::sample
