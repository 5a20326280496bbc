// An application's name from the client-app-info service's answer, whose package names arrive in
// UTF-16: each is put into the name in the UTF-8 form the platform's String8 converts it to.
#pragma once

#include <stdint.h>

#include <vector>

#include <utils/String16.h>
#include <utils/String8.h>

#include "morrowgate/Identity.h"

namespace morrowgate::identity {

// buildApplicationName over the service's package names and certificate, as the lookup makes it.
inline NameResult buildApplicationName(const std::vector<android::String16>& packageNames,
                                       const std::vector<uint8_t>& certificate,
                                       char (&name)[kApplicationNameSize]) {
    return buildApplicationName(
            certificate.data(), certificate.size(),
            [&packageNames](PackageString& packages) {
                for (const android::String16& packageName : packageNames) {
                    packages.append(android::String8(packageName).c_str());
                }
            },
            name);
}

}  // namespace morrowgate::identity
