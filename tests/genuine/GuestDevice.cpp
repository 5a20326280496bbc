#include "GuestDevice.h"

#include <android/os/BnServiceCallback.h>
#include <android/os/IServiceManager.h>
#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace morrowgate::testing::guest {

namespace {

struct AndroidId {
    const char* name;
    unsigned value;
};

// The platform's fixed ids by their names (android_filesystem_config.h).
constexpr AndroidId kAndroidIds[] = {
#include "AndroidIds.inc"
};

unsigned androidId(const std::string& name) {
    for (const AndroidId& id : kAndroidIds) {
        if (name == id.name) return id.value;
    }
    ADD_FAILURE() << "no Android id named " << name;
    return 0;
}

struct ServiceSource {
    std::string rcFile;
    std::string name;
};

ServiceSource sourceOf(Service service) {
    switch (service) {
        case Service::ServiceManager:
            return {std::string(MORROWGATE_BINDER_TREE) + "/cmds/servicemanager/servicemanager.rc",
                    "servicemanager"};
        case Service::Hal:
            return {std::string(MORROWGATE_SOURCE_ROOT) +
                            "/bridge/service/vendor.morrowgate.ravlink-service.rc",
                    "vendor.morrowgate.ravlink-service"};
        case Service::Daemon:
            return {std::string(MORROWGATE_SOURCE_ROOT) + "/daemon/morrowgate_listenerd.rc",
                    "morrowgate_listenerd"};
    }
    return {};
}

// A device path's file in the build, and the partition whose libraries the process gets.
bool mapProgram(const std::string& program, std::string* path, bool* vendor) {
    static const std::pair<const char*, const char*> kPartitions[] = {
            {"/system_ext/bin/", "system/bin/"},
            {"/system/bin/", "system/bin/"},
            {"/vendor/bin/", "vendor/bin/"},
    };
    for (const auto& [device, build] : kPartitions) {
        const std::string prefix(device);
        if (program.compare(0, prefix.size(), prefix) == 0) {
            *path = buildPath(build + program.substr(prefix.size()));
            *vendor = prefix == "/vendor/bin/";
            return true;
        }
    }
    return false;
}

std::vector<std::string> environmentFor(bool vendor) {
    // A vendor process finds its own libraries first, then the platform's (libbinder_ndk is
    // LLNDK); a system process never sees the vendor's.
    const std::string libraries = vendor ? buildPath("vendor/lib") + ":" + buildPath("system/lib")
                                         : buildPath("system/lib");
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LD_LIBRARY_PATH=" + libraries};
    if (vendor)
        environment.push_back(std::string("MORROWGATE_SECURE_WORLD_SOCKET=") + kSecureWorldSocket);
    return environment;
}

std::unique_ptr<GuestProcess> launch(Launch how) {
    std::string error;
    auto process = GuestProcess::start(how, &error);
    if (process == nullptr) ADD_FAILURE() << "cannot start " << how.name << ": " << error;
    return process;
}

}  // namespace

std::string buildPath(const std::string& relative) {
    return std::string(MORROWGATE_GUEST_BUILD) + "/" + relative;
}

InitService initServiceOf(Service service) {
    const ServiceSource source = sourceOf(service);
    InitService read;
    std::string error;
    if (!readInitService(source.rcFile, source.name, &read, &error)) ADD_FAILURE() << error;
    return read;
}

uint32_t daemonListenerId() {
    const InitService daemon = initServiceOf(Service::Daemon);
    for (size_t i = 0; i + 1 < daemon.arguments.size(); ++i) {
        if (daemon.arguments[i] == "--listener-id") {
            return static_cast<uint32_t>(std::strtoul(daemon.arguments[i + 1].c_str(), nullptr, 0));
        }
    }
    ADD_FAILURE() << "the daemon's .rc gives no --listener-id";
    return 0;
}

std::unique_ptr<GuestProcess> startService(Service service) {
    const InitService read = initServiceOf(service);
    Launch how;
    how.name = read.name;
    bool vendor = false;
    std::string program;
    if (!mapProgram(read.program, &program, &vendor)) {
        ADD_FAILURE() << read.name << ": no partition for " << read.program;
        return nullptr;
    }
    how.argv.push_back(program);
    how.argv.insert(how.argv.end(), read.arguments.begin(), read.arguments.end());
    how.uid = androidId(read.user);
    for (const std::string& group : read.groups) how.groups.push_back(androidId(group));
    how.environment = environmentFor(vendor);
    return launch(how);
}

std::unique_ptr<GuestProcess> startAppInfoService(const std::string& table) {
    Launch how;
    how.name = "appinfo_service";
    how.argv = {buildPath("system/bin/morrowgate_appinfo_service"), table};
    how.uid = androidId("system");
    how.groups = {androidId("system")};
    how.environment = environmentFor(false);
    return launch(how);
}

bool waitForServiceManager(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (android::ProcessState::self()->getContextObject(nullptr) == nullptr) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

namespace {

class RegistrationWaiter : public android::os::BnServiceCallback {
public:
    android::binder::Status onRegistration(const std::string&,
                                           const android::sp<android::IBinder>& binder) override {
        std::lock_guard<std::mutex> guard(mLock);
        mRegistered.push_back(binder);
        mChanged.notify_all();
        return android::binder::Status::ok();
    }

    // The first registration from |seen| on that is alive and not |previous|.
    android::sp<android::IBinder> wait(std::chrono::steady_clock::time_point deadline,
                                       const android::sp<android::IBinder>& previous) {
        size_t seen = 0;
        std::unique_lock<std::mutex> lock(mLock);
        for (;;) {
            while (seen < mRegistered.size()) {
                android::sp<android::IBinder> binder = mRegistered[seen++];
                lock.unlock();
                const bool fresh = binder != nullptr && binder != previous &&
                                   binder->pingBinder() == android::OK;
                lock.lock();
                if (fresh) return binder;
            }
            if (mChanged.wait_until(lock, deadline) == std::cv_status::timeout &&
                seen == mRegistered.size()) {
                return nullptr;
            }
        }
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<android::sp<android::IBinder>> mRegistered;
};

}  // namespace

android::sp<android::IBinder> waitForRegistration(const std::string& name,
                                                  std::chrono::milliseconds timeout,
                                                  const android::sp<android::IBinder>& previous) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    android::sp<android::os::IServiceManager> manager =
            android::interface_cast<android::os::IServiceManager>(
                    android::IInterface::asBinder(android::defaultServiceManager()));
    android::sp<RegistrationWaiter> waiter = new RegistrationWaiter();
    // A name already registered is sent at once, as the registration notice.
    if (!manager->registerForNotifications(name, waiter).isOk()) {
        ADD_FAILURE() << "the service manager refused notifications of " << name;
        return nullptr;
    }
    android::sp<android::IBinder> found = waiter->wait(deadline, previous);
    manager->unregisterForNotifications(name, waiter);
    return found;
}

}  // namespace morrowgate::testing::guest
