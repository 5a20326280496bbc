// Whole round trips through whichever libRavlinkAPI the program binds (RoundTrips.h).

#include "RoundTrips.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "EchoListener.h"
#include "RavlinkAPI.h"
#include "RavlinkHostControl.h"
#include "UIDLookupListener.h"
#include "morrowgate/ListenerRecords.h"

namespace bench {

namespace {

using namespace std::chrono_literals;

// Each benchmark registers under an id of its own.
constexpr uint32_t kListenerId = 0x4D47;
constexpr uint32_t kEchoListenerId = 0x4D48;
constexpr uint32_t kSystemUid = 1000;
constexpr auto kGuard = 10s;  // a failure guard, never a pacing

// Sends requests to |listenerId| for as long as the state runs; false after a failed one.
bool roundTrips(benchmark::State& state, uint32_t listenerId) {
    uint8_t request[LISTENER_BUFFER_SIZE];
    makeRequest(request);
    // Built after the request is laid out and destroyed on either return, so the count spans the
    // timing loop and is written after a failed run too.
    SwitchCounter switches(state);
    for (auto _ : state) {
        ravlink_host::Reply reply =
                ravlink_host::sendRequest(listenerId, request, sizeof(request), kGuard);
        if (reply.outcome != ravlink_host::Outcome::Answered) {
            // SkipWithError only marks the run as failed; the return is what leaves the loop.
            state.SkipWithError(ravlink_host::toString(reply.outcome));
            return false;
        }
        benchmark::DoNotOptimize(reply.response.data());
    }
    return true;
}

// RUSAGE_SELF covers all the process's threads, so the listener thread's switches count as well as
// the caller's.
long contextSwitches() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

}  // namespace

SwitchCounter::SwitchCounter(benchmark::State& state) : mState(state), mBefore(contextSwitches()) {}

SwitchCounter::~SwitchCounter() {
    // kAvgIterations divides by the iteration count: 4000 switches over 1000 iterations are
    // reported as 4.
    mState.counters["ctx_switches"] = benchmark::Counter(
            static_cast<double>(contextSwitches() - mBefore), benchmark::Counter::kAvgIterations);
}

void makeRequest(uint8_t (&request)[LISTENER_BUFFER_SIZE]) {
    memset(request, 0, sizeof(request));
    const uint32_t command = CMD_GET_UUID_FROM_UID;
    const uint32_t uid = kSystemUid;
    // Copied to the field offsets, since the byte array need not be aligned for a uint32_t. On a
    // little-endian host uid 1000 (0x3E8) lies there as E8 03 00 00.
    memcpy(request + offsetof(UIDLookupRequest, cmd_id), &command, sizeof(command));
    memcpy(request + offsetof(UIDLookupRequest, uid), &uid, sizeof(uid));
}

void roundTripListener(benchmark::State& state) {
    // Each run starts from a fresh channel, so the channel's records stay small.
    ravlink_host::reset();
    {
        // The inner scope destroys the listener before the final reset.
        UIDLookupListener listener(static_cast<int>(kListenerId));
        if (listener.start() != 0) {
            state.SkipWithError("the listener did not start");
        } else if (!ravlink_host::waitForReceivePending(kListenerId, kGuard)) {
            state.SkipWithError("the listener never waited for a request");
        } else {
            // Reached only with a receive pending, so the first timed request does not include the
            // listener's start-up.
            roundTrips(state, kListenerId);
        }
    }
    ravlink_host::reset();
}

// A listener reduced to the channel calls: receive, send the request's bytes back, repeat.
void roundTripChannelEcho(benchmark::State& state) {
    ravlink_host::reset();
    Ravlink_listener_handle handle = nullptr;
    if (Ravlink_register_listener(&handle, kEchoListenerId, LISTENER_BUFFER_SIZE, 0) != 0) {
        state.SkipWithError("the echo listener could not register");
        return;
    }
    std::thread echo(echoRequests, handle);
    if (ravlink_host::waitForReceivePending(kEchoListenerId, kGuard)) {
        roundTrips(state, kEchoListenerId);
    } else {
        state.SkipWithError("the echo listener never waited for a request");
    }
    Ravlink_unregister_listener(handle);
    echo.join();
    ravlink_host::reset();
}

}  // namespace bench
