// The name under which the client-app-info service registers with the service manager, and by
// which the listener's client and morrowgate_listenerd look it up.
#pragma once

namespace morrowgate {

inline constexpr char kClientAppInfoServiceName[] =
        "com.tarvelon.ostrel.kelmo.service.calvorin.GetClientAppInfo";

}  // namespace morrowgate
