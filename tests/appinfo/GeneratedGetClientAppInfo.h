// The classes the platform's aidl compiler generates from IGetClientAppInfo.aidl, kept
// in the namespace morrowgate::testing::aidl_generated so that they live beside the hand-written
// ones. What the generated code includes is included here first, outside that namespace, so that
// only the generated declarations themselves land inside it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <android-base/macros.h>
#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <binder/Parcel.h>
#include <binder/Status.h>
#include <utils/Errors.h>
#include <utils/String16.h>
#include <utils/StrongPointer.h>

namespace morrowgate::testing::aidl_generated {
#include <com/tarvelon/ostrel/kelmo/api/velmacord/BnGetClientAppInfo.h>
#include <com/tarvelon/ostrel/kelmo/api/velmacord/BpGetClientAppInfo.h>
#include <com/tarvelon/ostrel/kelmo/api/velmacord/IGetClientAppInfo.h>
}  // namespace morrowgate::testing::aidl_generated
