// The logic of morrowgate_listenerd: one listener, kept serving while the client-app-info
// service comes and goes.
//
// run() is the daemon's main thread. It builds the listener (constructs and starts it), and
// builds it anew when the service appears after the listener was started without it, or comes
// back after it died, so that the listener's client holds the live service; a death alone never
// tears the listener down, which goes on answering system uids. The watcher thread and death
// notices only report events (DaemonEvents.h); the listener is built and destroyed on the main
// thread alone. requestStop() ends run(): the listener is destroyed (it unregisters, answering
// a request in flight first) and run() returns 0, or 1 when it could not be stopped.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "DaemonEvents.h"
#include "ServiceWatcher.h"
#include "UIDLookupListener.h"

class ListenerDaemon {
public:
    struct Settings {
        int listenerId;
        // Wait before asking the service manager again after it refused.
        std::chrono::milliseconds retryDelay{1000};
    };

    static constexpr int kExitStopped = 0;
    static constexpr int kExitFailed = 1;  // the listener could not be started or stopped

    explicit ListenerDaemon(const Settings& settings);
    // After run() has returned (or if it was never called). Waits for the watcher thread, which
    // may be waiting for the service to appear (see ServiceWatcher.h), and stops a listener
    // that run() left running; one that still cannot be stopped is kept for the rest of the
    // process, since its request thread uses it.
    ~ListenerDaemon();
    ListenerDaemon(const ListenerDaemon&) = delete;
    ListenerDaemon& operator=(const ListenerDaemon&) = delete;

    // Runs the daemon on the calling thread until requestStop(); called once. Returns
    // kExitStopped, or kExitFailed after a listener failed to start or to stop.
    int run();
    // Any thread, any number of times; |reason| is logged.
    void requestStop(const std::string& reason);

private:
    bool startListener();
    bool destroyListener();
    int stop(const std::string& reason);

    const Settings mSettings;
    const std::shared_ptr<DaemonEvents> mEvents;
    // The watcher and the listener's client hold the one proxy this process has of the service.
    // Every use and release of it by the daemon's threads is made under this lock, so that the
    // release that destroys it is ordered after every other use, also for ThreadSanitizer, which
    // cannot see the reference counting inside Debian's libutils.
    std::mutex mBinderLock;
    ServiceWatcher mWatcher;
    std::shared_ptr<UIDLookupListener::Impl> mListener;
    // The appearance of the service that was up when mListener was built; 0 for none.
    uint64_t mBuiltWith = 0;
    uint64_t mDeathsLogged = 0;
};
