// The secure channel's receive and unregistration as this test executable defines them. The
// library's calls reach these first (the executable exports them); each notes the time and hands
// on to libRavlinkAPI's own. A receive can be held at its entry: after the listener has committed
// to it, before the channel sees it, which is the moment stop() cannot observe.
#pragma once

#include <chrono>
#include <cstddef>

namespace morrowgate::testing::gate {

using Clock = std::chrono::steady_clock;

enum class Release {
    WhenOpened,      // by open()
    WhenStopBegins,  // as soon as the listener logs "stop", by itself
};

// Holds the |nth| receive from now (1: the next one) at its entry until released as |how| says.
void holdReceive(size_t nth, Release how);
// Waits until the receive is held; false if |timeout| passed first.
bool waitUntilHeld(std::chrono::milliseconds timeout);
void open();

struct Timeline {
    Clock::time_point previousReturn;  // the receive before the held one returned
    Clock::time_point held;            // the held receive was entered
    Clock::time_point forwarded;       // ...and handed on to the channel
    Clock::time_point unregistered;    // the first unregistration since holdReceive()
    bool heldAtUnregistration = false;
};
Timeline timeline();

// Forgets the hold, the release and the timeline.
void reset();

}  // namespace morrowgate::testing::gate
