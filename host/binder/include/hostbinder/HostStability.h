// Host-only: what stability a binder has been marked with, so tests can see that a stub marked
// its binder (android::internal::Stability::markCompilationUnit).
#pragma once

#include <binder/IBinder.h>
#include <utils/StrongPointer.h>

#include <cstdint>

namespace android::hostbinder {

// The platform's stability levels.
constexpr int32_t kStabilityUndeclared = 0;
constexpr int32_t kStabilityVendor = 0b000011;
constexpr int32_t kStabilitySystem = 0b001100;
constexpr int32_t kStabilityVintf = 0b111111;

// The level recorded on |binder| (kStabilityUndeclared for an unmarked or null binder). A
// compilation-unit mark on this host records kStabilitySystem, as system libbinder does.
int32_t stabilityOf(const sp<IBinder>& binder);

}  // namespace android::hostbinder
