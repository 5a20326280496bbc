// Stability marks. At API level 30 a binder's stability travels with it; here it is recorded on
// the binder as an attached object, which is all that a stub's mark needs.
#define LOG_TAG "Stability"

#include <binder/Stability.h>

#include <log/log.h>

#include <cstdint>
#include <string>

#include "StabilityMarks.h"
#include "hostbinder/HostStability.h"

namespace android {

namespace {

// Its address keys the mark among a binder's attached objects.
const char kStabilityObjectId = 0;

// The level itself is stored as the attached pointer's value, so there is nothing to allocate. An
// unmarked binder has no such object: findObject gives null, which reads back as 0, the undeclared
// level. |binder| must not be null; callers check that first.
int32_t recordedStability(IBinder* binder) {
    return static_cast<int32_t>(
            reinterpret_cast<intptr_t>(binder->findObject(&kStabilityObjectId)));
}

}  // namespace

namespace internal {

// Aborts the process when set refuses, as it does for a null binder or one already marked with
// another level. Repeating the same mark passes.
void Stability::markCompilationUnit(IBinder* binder) {
    status_t result = set(binder, kLocalStability, true /*log*/);
    LOG_ALWAYS_FATAL_IF(result != OK, "Only a known binder can be marked");
}

void Stability::markVintf(IBinder* binder) {
    status_t result = set(binder, Level::VINTF, true /*log*/);
    LOG_ALWAYS_FATAL_IF(result != OK, "Only a known binder can be marked VINTF");
}

void Stability::tryMarkCompilationUnit(IBinder* binder) {
    // A binder marked already keeps its mark.
    const status_t ignored = set(binder, kLocalStability, false /*log*/);
    (void)ignored;
}

status_t Stability::set(IBinder* binder, int32_t stability, bool log) {
    if (binder == nullptr) {
        // A null binder already reads as undeclared in get, so asking for that level changes
        // nothing and succeeds.
        if (stability == UNDECLARED) {
            return OK;
        }
        if (log) {
            ALOGE("A null binder cannot be marked with %s", stabilityString(stability).c_str());
        }
        return BAD_TYPE;
    }
    // UNDECLARED is refused here too, so a mark cannot be cleared through this call.
    if (!isDeclaredStability(stability)) {
        if (log) {
            ALOGE("Unknown stability %d", stability);
        }
        return BAD_TYPE;
    }
    const Level current = get(binder);
    if (current == stability) {
        return OK;
    }
    // A binder marked VENDOR (3) that is then asked to become VINTF (63) keeps its 3, and the
    // caller gets BAD_TYPE.
    if (current != UNDECLARED) {
        if (log) {
            ALOGE("Binder marked %s cannot be marked %s", stabilityString(current).c_str(),
                  stabilityString(stability).c_str());
        }
        return BAD_TYPE;
    }
    // No cleanup function is given, since the pointer is only a number, 0x3f for VINTF.
    binder->attachObject(&kStabilityObjectId, reinterpret_cast<void*>(intptr_t{stability}), nullptr,
                         nullptr);
    return OK;
}

Stability::Level Stability::get(IBinder* binder) {
    return binder == nullptr ? UNDECLARED : static_cast<Level>(recordedStability(binder));
}

bool Stability::isDeclaredStability(int32_t stability) {
    // Both namespaces read the same recorded number under their own names, so the two sets of
    // values must agree.
    static_assert(UNDECLARED == hostbinder::kStabilityUndeclared &&
                  VENDOR == hostbinder::kStabilityVendor &&
                  SYSTEM == hostbinder::kStabilitySystem && VINTF == hostbinder::kStabilityVintf);
    // Levels are compared whole, not as bit masks: 0b001111, which joins the vendor and system
    // bits, is refused.
    return stability == VENDOR || stability == SYSTEM || stability == VINTF;
}

std::string Stability::stabilityString(int32_t stability) {
    switch (stability) {
        case UNDECLARED:
            return "undeclared stability";
        case VENDOR:
            return "vendor stability";
        case SYSTEM:
            return "system stability";
        case VINTF:
            return "vintf stability";
    }
    return "unknown stability " + std::to_string(stability);
}

}  // namespace internal

namespace hostbinder {

int32_t stabilityOf(const sp<IBinder>& binder) {
    return binder == nullptr ? kStabilityUndeclared : recordedStability(binder.get());
}

void markLikeWritten(const sp<IBinder>& proxy, const sp<IBinder>& written) {
    int32_t level = stabilityOf(written);
    // A null |written| stays undeclared here, and |proxy| is then left alone. Otherwise |proxy|
    // must not be null, and a mark it already has wins.
    if (level == kStabilityUndeclared && written != nullptr) level = kStabilitySystem;
    if (level != kStabilityUndeclared && stabilityOf(proxy) == kStabilityUndeclared) {
        proxy->attachObject(&kStabilityObjectId, reinterpret_cast<void*>(intptr_t{level}), nullptr,
                            nullptr);
    }
}

}  // namespace hostbinder

}  // namespace android
