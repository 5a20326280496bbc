// The device the guest suite plays, since no init runs in the guest: its processes started from
// their init scripts' lines (program, arguments, user, groups), each partition's with its own
// library path, and their registrations with the service manager awaited through its
// notifications.
//
// The paths come from the build: MORROWGATE_GUEST_BUILD (build/genuine, whose system/ and
// vendor/ hold each partition's programs and libraries), MORROWGATE_SOURCE_ROOT (the .rc files)
// and MORROWGATE_BINDER_TREE (servicemanager.rc).
//
// Threading: a test's main thread uses it.
#pragma once

#include <binder/IBinder.h>
#include <stdint.h>
#include <utils/StrongPointer.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "GuestProcess.h"
#include "InitScript.h"
#include "SecureWorld.h"

namespace morrowgate::testing::guest {

using namespace std::chrono_literals;

// How long a step that must happen may take in the emulated guest; past it, the step hung.
constexpr std::chrono::milliseconds kStepTimeout = 20s;

constexpr char kHalInstance[] = "vendor.morrowgate.ravlink.IRavlinkChannel/default";
constexpr char kAppInfoServiceName[] =
        "com.tarvelon.ostrel.kelmo.service.calvorin.GetClientAppInfo";
// Where the HAL's simulated secure world listens in the guest's tmpfs.
constexpr char kSecureWorldSocket[] = "/tmp/morrowgate-secure-world.sock";

// A service as its init script starts it.
enum class Service { ServiceManager, Hal, Daemon };

// The process started for |service|, per its .rc, or null with a failure recorded (gtest).
std::unique_ptr<GuestProcess> startService(Service service);
// The sample client-app-info service answering from the table file at |table|. The device's is
// a system service, started by the framework rather than by an .rc: it runs as system.
std::unique_ptr<GuestProcess> startAppInfoService(const std::string& table);

// The .rc line of |service| as read, for the listener id the daemon is given.
InitService initServiceOf(Service service);
// The value of the daemon's --listener-id, as its .rc gives it.
uint32_t daemonListenerId();

// The service manager answers; false when |timeout| passed first. It tells no one when it
// becomes the context manager, so this asks until it answers.
bool waitForServiceManager(std::chrono::milliseconds timeout);

// The binder registered under |name| once it is alive and is not |previous| (a registration
// of a process that died may still be listed); null when |timeout| passed first.
android::sp<android::IBinder> waitForRegistration(
        const std::string& name, std::chrono::milliseconds timeout,
        const android::sp<android::IBinder>& previous = nullptr);

// A path of the build: "system/bin/servicemanager", ...
std::string buildPath(const std::string& relative);

}  // namespace morrowgate::testing::guest
