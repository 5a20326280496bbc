// Watches one service by its registered name for the daemon's main thread. The service manager
// sends a notice of each registration of the name (registerForNotifications with an
// IServiceCallback); the main thread then looks the name up (checkService) and links to the
// death of what it finds. Notices and deaths arrive on the process's binder thread and only
// report into DaemonEvents; every use and release of the service's binder happens on the main
// thread, so that the release that destroys it comes after every other use.
//
// Threading: the main thread alone calls the members.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <android/os/IServiceCallback.h>
#include <android/os/IServiceManager.h>
#include <binder/IBinder.h>

#include "DaemonEvents.h"

struct WatchedService {
    std::string name;         // as registered with the service manager
    std::string description;  // for log lines: "the client-app-info service"
};

class ServiceWatcher {
public:
    // |index|: the service's number in |events|.
    ServiceWatcher(std::shared_ptr<DaemonEvents> events, size_t index, WatchedService service);
    // stop().
    ~ServiceWatcher();
    ServiceWatcher(const ServiceWatcher&) = delete;
    ServiceWatcher& operator=(const ServiceWatcher&) = delete;

    const WatchedService& service() const { return mWatched; }

    // Asks for the notices, then looks the name up once, since a registration made before may
    // not be noticed. False with *error when the service manager refused: ask again later.
    bool start(std::string* error);
    bool started() const { return mCallback != nullptr; }

    // After a registration notice: looks the name up and watches what it finds when that is not
    // the appearance watched already; a binder that died before it could be linked is left
    // for its next registration.
    void lookUp();
    // After death notices up to appearance |diedUpTo|: true when the one watched died, which
    // is then forgotten.
    bool takeDeath(uint64_t diedUpTo);
    // The appearance watched, or 0 when none is up.
    uint64_t liveAppearance() const { return mService != nullptr ? mAppearances : 0; }

    // Ends the notices and the death watch; a notice already on its way only reaches the events.
    void stop();

private:
    void forget();

    const std::shared_ptr<DaemonEvents> mEvents;
    const size_t mIndex;
    const WatchedService mWatched;
    android::sp<android::os::IServiceManager> mManager;
    android::sp<android::os::IServiceCallback> mCallback;
    android::sp<android::IBinder> mService;
    android::sp<android::IBinder::DeathRecipient> mRecipient;  // null for one in this process
    uint64_t mAppearances = 0;
};

// Watches the service manager itself for death, which stops the daemon (DaemonEvents::
// serviceManagerDied): libbinder keeps a process's first service manager for the process's life,
// so once it has died the daemon gets no notice again, and only a new process reaches the one
// init starts in its place.
class ServiceManagerWatch {
public:
    explicit ServiceManagerWatch(std::shared_ptr<DaemonEvents> events);
    // stop().
    ~ServiceManagerWatch();
    ServiceManagerWatch(const ServiceManagerWatch&) = delete;
    ServiceManagerWatch& operator=(const ServiceManagerWatch&) = delete;

    // Links to its death; logs why it could not. The daemon serves on either way.
    void start();
    void stop();

private:
    const std::shared_ptr<DaemonEvents> mEvents;
    android::sp<android::IBinder> mManager;
    android::sp<android::IBinder::DeathRecipient> mRecipient;
};
