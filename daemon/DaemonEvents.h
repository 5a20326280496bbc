// What the daemon's main thread learns from its other threads: a service it watches was
// registered with the service manager, an appearance of it died, or the daemon is to stop, on
// request or because the service manager itself died.
//
// Services are numbered by the daemon (0 is the client-app-info service). Their appearances are
// numbered from 1 by the main thread as it links each one to death; a death names the appearance
// that died, so a notice that comes late never touches a later appearance.
//
// Threading: every member may be called on any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class DaemonEvents {
public:
    using Clock = std::chrono::steady_clock;

    struct ServiceNotices {
        uint64_t registrations = 0;  // registration notices so far
        uint64_t diedUpTo = 0;       // the latest appearance reported dead
    };

    struct State {
        std::vector<ServiceNotices> services;
        bool stopping = false;
        std::string stopReason;
        bool serviceManagerDied = false;  // what the stop is for
        uint64_t generation = 0;          // grows with every event
    };

    explicit DaemonEvents(size_t services);
    DaemonEvents(const DaemonEvents&) = delete;
    DaemonEvents& operator=(const DaemonEvents&) = delete;

    // A registration notice of service |service| (an index the daemon gave).
    void serviceRegistered(size_t service);
    // A death notice: appearance |appearance| of service |service| died.
    void serviceDied(size_t service, uint64_t appearance);
    // The first reason is kept.
    void requestStop(const std::string& reason);
    // A stop for the service manager's death, unless one was requested before.
    void serviceManagerDied();

    State state() const;
    bool stopping() const;
    // Waits until an event newer than |generation|, a stop request, or |until|
    // (Clock::time_point::max(): no time limit).
    State waitForChange(uint64_t generation, Clock::time_point until) const;

private:
    mutable std::mutex mLock;
    mutable std::condition_variable mChanged;
    State mState;
};
