// What the daemon's main thread learns from its other threads: the client-app-info service
// appeared (and is watched for death), it died, or the daemon is to stop.
//
// Appearances are numbered from 1 in the order the watcher linked them to death. A death
// names the appearance that died, so a notice that overtakes the watcher's own report of that
// appearance still counts.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

class DaemonEvents {
public:
    struct State {
        uint64_t linked;    // appearances linked so far
        uint64_t diedUpTo;  // the latest appearance reported dead
        bool alive;         // the latest appearance has not died
        bool stopping;
        std::string stopReason;
        uint64_t generation;  // grows with every event
    };

    DaemonEvents() = default;
    DaemonEvents(const DaemonEvents&) = delete;
    DaemonEvents& operator=(const DaemonEvents&) = delete;

    // The watcher has linked appearance |appearance| to death.
    void serviceLinked(uint64_t appearance);
    // A death notice: appearance |appearance| died. Any thread.
    void serviceDied(uint64_t appearance);
    // Any thread; the first reason is kept.
    void requestStop(const std::string& reason);

    State state() const;
    // The appearance a listener built now finds: the latest while it lives, else 0.
    uint64_t liveAppearance() const;
    // Waits until an event newer than |generation| or a stop request.
    State waitForChange(uint64_t generation) const;

    bool stopping() const;
    // Waits until appearance |appearance| has died (true) or stopping was requested (false).
    bool waitForDeath(uint64_t appearance) const;
    // Waits |delay| unless stopping is requested first; true when stopping.
    bool waitForStop(std::chrono::milliseconds delay) const;

private:
    State stateLocked() const;

    mutable std::mutex mLock;
    mutable std::condition_variable mChanged;
    uint64_t mLinked = 0;
    uint64_t mDiedUpTo = 0;
    bool mStopping = false;
    std::string mStopReason;
    uint64_t mGeneration = 0;
};
