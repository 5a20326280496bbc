// The secure channel's receive and unregistration as this test executable defines them. The
// library's calls reach these first (the executable exports them); each notes the time and hands
// on to libRavlinkAPI's own. A receive can be held at its entry: after the listener has committed
// to it, before the channel sees it, which is the moment stop() cannot observe. An unregistration
// can be held at its entry too: after stop() has decided to unregister, before the channel
// unregisters, which is the moment a receive's return must wait out.
#pragma once

#include <chrono>
#include <cstddef>

namespace morrowgate::testing::gate {

using Clock = std::chrono::steady_clock;

enum class Release {
    WhenOpened,                 // by open()
    WhenStopBegins,             // a receive: as soon as the listener logs "stop", by itself
    WhenTheHeldReceiveReturns,  // an unregistration: once the held receive has returned
};

// Holds the |nth| receive from now (1: the next one) at its entry until released as |how| says.
// Forgets an unregistration hold and the timeline.
void holdReceive(size_t nth, Release how);
// Waits until the receive is held; false if |timeout| passed first.
bool waitUntilHeld(std::chrono::milliseconds timeout);
// Holds the next unregistration at its entry until released as |how| says.
void holdUnregistration(Release how);
bool waitUntilUnregistrationHeld(std::chrono::milliseconds timeout);
// Releases what WhenOpened holds.
void open();

// The receives that have returned, counted from the start of the process; and a wait until there
// are |count| of them, false if |timeout| passed first.
size_t receiveReturns();
bool waitForReceiveReturns(size_t count, std::chrono::milliseconds timeout);

struct Timeline {
    Clock::time_point previousReturn;  // the receive before the held one returned
    Clock::time_point held;            // the held receive was entered
    Clock::time_point forwarded;       // ...and handed on to the channel
    Clock::time_point heldReturn;      // ...and returned
    Clock::time_point unregistered;    // the first unregistration since holdReceive() was entered
    bool heldAtUnregistration = false;
};
Timeline timeline();

// Forgets the holds, the releases and the timeline, and lets anything held go on.
void reset();

}  // namespace morrowgate::testing::gate
