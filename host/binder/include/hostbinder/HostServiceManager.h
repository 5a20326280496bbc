// Host-only control of the service manager behind android::defaultServiceManager().
//
// On this host every service added with addService counts as living in a process of its own.
// getService and checkService hand its clients a proxy binder that carries each transaction to
// it as bytes: queryLocalInterface on the proxy gives null, the service reads a parcel of its own
// and the client gets a copy of the reply. getService does not wait for a missing service unless
// a test plays API 30's wait (setGetServiceWait); waitForService waits with no time limit, until
// the name is added or resetServiceManager(), and logs "Waited one second for NAME"
// (W/ServiceManager) each second, as API 30's does.
//
// Registration notices: the service manager's AIDL interface (android::os::IServiceManager,
// through interface_cast of IInterface::asBinder(defaultServiceManager())) takes
// registerForNotifications. Each addService of the name, and the registration itself when the
// name is there already, sends the callback onRegistration with the service's proxy, on the
// process's binder thread, like a oneway call; a callback unregistered before its turn gets
// nothing, and unregisterForNotifications returns only once a notice running on it is over.
//
// Death notices: a recipient linked to a proxy (linkToDeath) is told when the service's process
// dies, by killService or resetServiceManager, not by removeService, whose process lives on.
//
// Notices of both kinds are delivered one at a time, in order, on the binder thread of this
// process, started by ProcessState::self()->startThreadPool(), and wait until it exists.
//
// Tests use these calls to play what a device's processes do to each other.
#pragma once

#include <binder/IBinder.h>
#include <utils/Errors.h>
#include <utils/String16.h>

#include <chrono>
#include <cstddef>

namespace android::hostbinder {

// The process of service |name| dies: its proxies answer DEAD_OBJECT from now on (pingBinder
// too, and a call running at that moment), the name is forgotten, and the service object is
// released once calls already inside it return; recipients linked to its proxy get a death
// notice. NAME_NOT_FOUND if no such service.
status_t killService(const String16& name);

// The process that owns |binder| dies, as killService's does: |binder| is a binder of this
// process that a parcel carried to another (a client's token, say), or the proxy a reader got
// for it. Every proxy of it answers DEAD_OBJECT from now on, its recipients get a death notice,
// and a parcel that carries it later is read as a dead proxy. A binder that never crossed dies
// too, for when it does. BAD_VALUE for null; INVALID_OPERATION for a remote binder that is no
// proxy of this host. On this host each binder that crosses is a process of its own.
status_t killProcessOf(const sp<IBinder>& binder);

// Unregisters |name|: getService and checkService give null afterwards. The service lives on,
// and proxies already handed out keep working; nobody gets a death notice. NAME_NOT_FOUND if no
// such service.
status_t removeService(const String16& name);

// The service manager's process dies, and another takes its place at once: the recipients
// linked to its binder (IInterface::asBinder(defaultServiceManager())) get a death notice, its
// notification callbacks are forgotten, and that binder is kept, dead, for the rest of the
// process. On a device no process reaches a service manager again once its own has died
// (libbinder keeps the first for the process's life); here defaultServiceManager() goes on with
// the registry, its services included, under a new binder, so that the tests after it run on.
void killServiceManager();

// Forgets every service, each as if its process had died, and every notification callback, and
// sends every thread waiting in waitForService or getService away with null, as a device's does
// when the service manager refuses the call; getService waits again as the process began (see
// setGetServiceWait). Keeps tests apart.
void resetServiceManager();

// The next checkService or getService of |name| finds the service, and its process dies before
// the proxy is handed out, as when a service dies just after the service manager answered: the
// caller gets a dead proxy (linkToDeath gives DEAD_OBJECT) and the name is forgotten.
void killServiceAtNextLookup(const String16& name);

// The next |count| registerForNotifications calls are refused with EX_SECURITY, as when the
// policy does not let the caller find the service. reset forgets what is left of them.
void refuseNotifications(size_t count);

// How getService treats a name that is not registered.
enum class GetServiceWait {
    None,  // null at once, as checkService
    // API 30's wait, before sys.boot_completed is 1 and after: a poll every 100 ms, or every 1 s,
    // for 5 s in all, each logged "Waiting for service 'NAME' on '/dev/binder'..."
    // (I/ServiceManager) before its pause; the service a poll finds is returned, and after the
    // last, null, logged "Service NAME didn't start. Returning NULL" (W/ServiceManager).
    Api30BeforeBoot,
    Api30AfterBoot,
};
// From the next getService on, until resetServiceManager(). A process starts with None, or with
// what MORROWGATE_HOST_GETSERVICE_WAIT names: api30-before-boot or api30-after-boot.
void setGetServiceWait(GetServiceWait wait);

// Sync point: true once at least |count| threads wait in waitForService(|name|); false if
// |timeout| passed first.
bool waitForServiceWaiters(const String16& name, size_t count, std::chrono::milliseconds timeout);

// Sync point: true once exactly |count| callbacks are registered for notices of |name|; false if
// |timeout| passed first.
bool waitForNotificationCallbacks(const String16& name, size_t count,
                                  std::chrono::milliseconds timeout);

}  // namespace android::hostbinder
