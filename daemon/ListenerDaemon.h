// The logic of morrowgate_listenerd: one listener, kept serving while the services it depends on
// come and go, and retried while it cannot be started.
//
// run() is the daemon's main thread and the only one that builds, rebuilds and destroys the
// listener or touches a service's binder. It watches the client-app-info service by its
// registration notices (ServiceWatcher.h), and rebuilds the listener when the service appears
// after the listener was started without it, or comes back after it died, so that the
// listener's client holds the live service; a death alone never tears the listener down, which
// goes on answering system uids. It follows the services it is given (a secure-channel HAL,
// say) the same way: when one comes back after it died, the listener is built anew, for the
// channel's registrations went with it. A listener that cannot be started is tried again after
// a growing delay (RetryDelay.h), or at once when a watched service appears. requestStop() ends
// run(): the listener is destroyed (it answers a request in flight first and unregisters) and
// run() returns 0, or 1 when it could not be stopped, which is also the end of a rebuild whose
// old listener cannot be stopped. The service manager's death ends run() too, with
// kExitServiceManagerDied once the listener is stopped: no notice can come after it, and init
// starts the daemon again, which then reaches the new service manager. Nothing else ends run().
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DaemonEvents.h"
#include "DaemonSettings.h"
#include "RetryDelay.h"
#include "ServiceWatcher.h"
#include "UIDLookupListener.h"

class ListenerDaemon {
public:
    static constexpr int kExitStopped = 0;
    static constexpr int kExitFailed = 1;  // a listener could not be stopped
    static constexpr int kExitServiceManagerDied = 3;

    explicit ListenerDaemon(const DaemonSettings& settings);
    // After run() has returned, or if it was never called. Stops a listener that run() left
    // running; one that still cannot be stopped is kept for the rest of the process, since its
    // request thread uses it.
    ~ListenerDaemon();
    ListenerDaemon(const ListenerDaemon&) = delete;
    ListenerDaemon& operator=(const ListenerDaemon&) = delete;

    // Runs the daemon on the calling thread until requestStop(); called once. Returns
    // kExitStopped, or kExitFailed when a listener could not be stopped.
    int run();
    // Any thread, any number of times; the first |reason| is logged.
    void requestStop(const std::string& reason);

private:
    using Clock = DaemonEvents::Clock;

    struct Watch {
        std::unique_ptr<ServiceWatcher> watcher;
        uint64_t registrationsSeen = 0;
        RetryDelay retry;
        Clock::time_point retryAt;  // when its notices are asked for again, if refused
    };

    void startWatching(Watch& watch);
    // Takes in deaths and registrations, and asks again for notices refused before.
    void takeNotices(const DaemonEvents::State& state);
    // Starts, rebuilds or waits as the services and the retry delay say; false when a listener
    // could not be stopped.
    bool serve();
    void tryToStart();
    bool destroyListener();
    int stop(const std::string& reason);
    std::vector<uint64_t> liveAppearances() const;
    Clock::time_point nextDeadline() const;

    const DaemonSettings mSettings;
    const std::shared_ptr<DaemonEvents> mEvents;
    ServiceManagerWatch mManagerWatch;
    std::vector<Watch> mWatches;
    std::shared_ptr<UIDLookupListener::Impl> mListener;
    // The live appearance of each service when the listener was last built or tried.
    std::vector<uint64_t> mTriedWith;
    RetryDelay mStartRetry;
    Clock::time_point mStartAt;  // the next try of a listener that could not be started
};
