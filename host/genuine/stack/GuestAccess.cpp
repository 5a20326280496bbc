// The service manager's access checks in a test guest. On a device servicemanager asks the
// loaded SELinux policy whether the caller's context may find, add or list a name, through
// Android's libselinux; Debian's libselinux lacks those calls, and the guest loads no policy.
// So every caller may do everything here, and the policy is checked at build time instead
// (scripts/check-sepolicy.sh). The calling context is taken as on a device: pid and uid from
// the transaction, the security context the driver sent with it.
#include <binder/IPCThreadState.h>

#include "Access.h"

namespace android {

Access::Access() {}

Access::~Access() {}

Access::CallingContext Access::getCallingContext() {
    IPCThreadState* ipc = IPCThreadState::self();
    const char* sid = ipc->getCallingSid();
    return CallingContext{
            .debugPid = ipc->getCallingPid(),
            .uid = ipc->getCallingUid(),
            .sid = sid != nullptr ? std::string(sid) : std::string(),
    };
}

bool Access::canFind(const CallingContext&, const std::string&) {
    return true;
}

bool Access::canAdd(const CallingContext&, const std::string&) {
    return true;
}

bool Access::canList(const CallingContext&) {
    return true;
}

}  // namespace android
