// Host-only control of the service manager behind android::defaultServiceManager().
//
// On this host every service added with addService counts as living in a process of its own.
// getService and checkService hand its clients a proxy binder that carries each transaction to
// it as bytes: queryLocalInterface on the proxy gives null, the service reads a parcel of its own
// and the client gets a copy of the reply. getService does not wait for a missing service.
//
// Tests use these calls to play what a device's processes do to each other.
#pragma once

#include <utils/Errors.h>
#include <utils/String16.h>

namespace android::hostbinder {

// The process of service |name| dies: its proxies answer DEAD_OBJECT from now on (pingBinder
// too, and a call running at that moment), the name is forgotten, and the service object is
// released once calls already inside it return. NAME_NOT_FOUND if no such service.
status_t killService(const String16& name);

// Unregisters |name|: getService and checkService give null afterwards. The service lives on,
// and proxies already handed out keep working. NAME_NOT_FOUND if no such service.
status_t removeService(const String16& name);

// Forgets every service, each as if its process had died. Keeps tests apart.
void resetServiceManager();

}  // namespace android::hostbinder
