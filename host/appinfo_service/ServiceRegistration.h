// Puts a client-app-info service (the sample one, or a test's own) under the service's
// registered name with the host's service manager, and takes it away again the two ways a device
// can: unregistered, or dead.
#pragma once

#include <utils/Errors.h>
#include <utils/StrongPointer.h>

#include "SampleAppInfoService.h"
#include "morrowgate/IGetClientAppInfo.h"

namespace morrowgate::sample {

// Registers |service|; its clients then reach it through proxies, as from another process.
android::status_t registerSampleService(
        const android::sp<com::tarvelon::ostrel::kelmo::api::velmacord::BnGetClientAppInfo>&
                service);

// Unregisters it: lookups find nothing, proxies handed out before keep working.
android::status_t removeSampleService();

// Its process dies: every proxy answers DEAD_OBJECT from now on and the name is forgotten.
android::status_t killSampleService();

}  // namespace morrowgate::sample
