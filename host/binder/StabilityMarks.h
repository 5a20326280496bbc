// Stability marks that the host's process boundary gives the proxies it makes (Stability.cpp).
#pragma once

#include <binder/IBinder.h>

namespace android::hostbinder {

// Marks |proxy| with the stability |written| travels with into another process: its own mark,
// or for an unmarked binder the one writing it into a parcel gives.
void markLikeWritten(const sp<IBinder>& proxy, const sp<IBinder>& written);

}  // namespace android::hostbinder
