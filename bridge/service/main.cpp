// The vendor's secure-channel HAL: IRavlinkChannel/default over the device's own
// libRavlinkAPI, started by init (vendor.morrowgate.ravlink-service.rc).
//
// The four functions are looked up in the vendor's library instead of being linked by name: the
// build's module named libRavlinkAPI is the system side's, while the TEE vendor installs its own
// library as libRavlinkAPI.so on the vendor partition, where only a vendor process looks. The
// core takes them as a table (RavlinkFunctions.h).
#define LOG_TAG "RavlinkChannelHal"

#include <android/binder_manager.h>
#include <android/binder_process.h>
#include <dlfcn.h>
#include <log/log.h>
#include <unistd.h>

#include "ChannelCore.h"
#include "NdkChannelService.h"
#include "RavlinkChannelInstance.h"

namespace {

using morrowgate::bridge::ChannelCore;
using morrowgate::bridge::RavlinkFunctions;

constexpr char kVendorLibrary[] = "libRavlinkAPI.so";
// The exit status when the service manager died; init starts the HAL again.
constexpr int kExitServiceManagerDied = 3;

template <typename Function>
bool take(void* library, const char* name, Function* function) {
    *function = reinterpret_cast<Function>(dlsym(library, name));
    if (*function == nullptr) {
        ALOGE("%s has no %s", kVendorLibrary, name);
        return false;
    }
    return true;
}

void onServiceManagerDied(void* /*cookie*/) {
    ALOGE("the service manager died: exiting, for init to start the HAL again with the new one");
    _exit(kExitServiceManagerDied);
}

// The instance lives in the service manager's memory only. A new service manager, which init
// starts when the old one dies, does not know it, and Android 11's init does not restart HALs
// with servicemanager: so the HAL ends with it, and init starts it again to add the instance to
// the new one. A HAL that cannot link serves on and says so.
void exitWithTheServiceManager() {
    // Kept for the process's life, as the death link needs its proxy.
    AIBinder* manager = AServiceManager_checkService("manager");
    if (manager == nullptr) {
        ALOGE("cannot find the service manager's own binder \"manager\": a restarted service "
              "manager will not know this HAL");
        return;
    }
    const binder_status_t linked = AIBinder_linkToDeath(
            manager, AIBinder_DeathRecipient_new(onServiceManagerDied), nullptr);
    if (linked == STATUS_DEAD_OBJECT) {
        onServiceManagerDied(nullptr);
    } else if (linked != STATUS_OK) {
        ALOGE("cannot link to the service manager's death: %d", linked);
    }
}

}  // namespace

int main() {
    void* library = dlopen(kVendorLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        ALOGE("cannot load %s: %s", kVendorLibrary, dlerror());
        return 1;
    }
    RavlinkFunctions channel{};
    if (!take(library, "Ravlink_register_listener", &channel.registerListener) ||
        !take(library, "Ravlink_receive_req", &channel.receiveRequest) ||
        !take(library, "Ravlink_send_resp", &channel.sendResponse) ||
        !take(library, "Ravlink_unregister_listener", &channel.unregisterListener)) {
        return 1;
    }

    // Each registration may hold a binder thread in its receive; ChannelCore::kBinderThreads
    // leaves one more for the unregistration that ends one. libbinder starts pool threads only
    // once the pool is started: without that, the main thread, which joins the pool below,
    // would serve alone, and the first pending receive would leave no thread to end it.
    ABinderProcess_setThreadPoolMaxThreadCount(ChannelCore::kBinderThreads - 1);
    ABinderProcess_startThreadPool();

    auto service = ndk::SharedRefBase::make<morrowgate::bridge::NdkChannelService>(channel);
    const binder_status_t added = AServiceManager_addService(
            service->asBinder().get(), morrowgate::bridge::kRavlinkChannelInstance);
    if (added != STATUS_OK) {
        ALOGE("cannot add %s: %d", morrowgate::bridge::kRavlinkChannelInstance, added);
        return 1;
    }
    exitWithTheServiceManager();
    ABinderProcess_joinThreadPool();
    return 1;  // the pool never lets the main thread go
}
