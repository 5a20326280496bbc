// The client-app-info service's package names, which arrive in UTF-16, as the listener puts them
// into an application's name: each in the UTF-8 form the platform's String8 converts it to.
#pragma once

#include <vector>

#include <utils/String16.h>
#include <utils/String8.h>

#include "Identity.h"

namespace morrowgate::identity {

inline void appendUtf16PackageNames(const std::vector<android::String16>& packageNames,
                                    PackageString& packages) {
    for (const android::String16& packageName : packageNames) {
        packages.append(android::String8(packageName).c_str());
    }
}

}  // namespace morrowgate::identity
