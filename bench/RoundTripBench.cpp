// A whole request through the host secure channel: the secure world's submit and await against
// a started listener, which receives, looks up a system uid and sends. Measured next to the
// floor of any in-process channel, a two-thread mutex and condition-variable ping-pong, and next
// to a bare echo listener on the same host channel, which shows what the channel stand-in
// itself costs. All are wall time per round trip; ctx_switches counts the process's context
// switches per round trip.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>

#include "QuietLog.h"
#include "RavlinkAPI.h"
#include "RavlinkHostControl.h"
#include "UIDLookupListener.h"
#include "morrowgate/ListenerRecords.h"

namespace bench {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kListenerId = 0x4D47;
constexpr uint32_t kEchoListenerId = 0x4D48;
constexpr uint32_t kSystemUid = 1000;
constexpr auto kGuard = 10s;  // a failure guard, never a pacing

long contextSwitches() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// Reports context switches per iteration over the lifetime of the object.
class SwitchCounter {
public:
    explicit SwitchCounter(benchmark::State& state) : mState(state), mBefore(contextSwitches()) {}
    ~SwitchCounter() {
        mState.counters["ctx_switches"] =
                benchmark::Counter(static_cast<double>(contextSwitches() - mBefore),
                                   benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& mState;
    long mBefore;
};

void makeRequest(uint8_t (&request)[LISTENER_BUFFER_SIZE]) {
    memset(request, 0, sizeof(request));
    const uint32_t command = CMD_GET_UUID_FROM_UID;
    const uint32_t uid = kSystemUid;
    memcpy(request + offsetof(UIDLookupRequest, cmd_id), &command, sizeof(command));
    memcpy(request + offsetof(UIDLookupRequest, uid), &uid, sizeof(uid));
}

// Sends requests to |listenerId| for as long as the state runs; false after a failed one.
bool roundTrips(benchmark::State& state, uint32_t listenerId) {
    uint8_t request[LISTENER_BUFFER_SIZE];
    makeRequest(request);
    SwitchCounter switches(state);
    for (auto _ : state) {
        ravlink_host::Reply reply =
                ravlink_host::sendRequest(listenerId, request, sizeof(request), kGuard);
        if (reply.outcome != ravlink_host::Outcome::Answered) {
            state.SkipWithError(ravlink_host::toString(reply.outcome));
            return false;
        }
        benchmark::DoNotOptimize(reply.response.data());
    }
    return true;
}

void roundTripListener(benchmark::State& state) {
    // Each run starts from a fresh channel, so the channel's records stay small.
    ravlink_host::reset();
    {
        UIDLookupListener listener(static_cast<int>(kListenerId));
        if (listener.start() != 0) {
            state.SkipWithError("the listener did not start");
        } else if (!ravlink_host::waitForReceivePending(kListenerId, kGuard)) {
            state.SkipWithError("the listener never waited for a request");
        } else {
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
    std::thread echo([handle] {
        uint8_t buffer[LISTENER_BUFFER_SIZE];
        while (Ravlink_receive_req(handle, buffer, sizeof(buffer)) == 0) {
            Ravlink_send_resp(handle, buffer, sizeof(buffer));
        }
    });
    if (ravlink_host::waitForReceivePending(kEchoListenerId, kGuard)) {
        roundTrips(state, kEchoListenerId);
    } else {
        state.SkipWithError("the echo listener never waited for a request");
    }
    Ravlink_unregister_listener(handle);
    echo.join();
    ravlink_host::reset();
}

// The floor: one mutex, a condition variable each way, 20 bytes copied each way.
class PingPong {
public:
    PingPong() : mServer([this] { serve(); }) {}
    ~PingPong() {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mQuit = true;
        }
        mToServer.notify_one();
        mServer.join();
    }

    void roundTrip(const uint8_t (&request)[LISTENER_BUFFER_SIZE],
                   uint8_t (&response)[LISTENER_BUFFER_SIZE]) {
        {
            std::lock_guard<std::mutex> lock(mLock);
            memcpy(mRequest, request, sizeof(mRequest));
            mHasRequest = true;
        }
        mToServer.notify_one();
        std::unique_lock<std::mutex> lock(mLock);
        mToClient.wait(lock, [this] { return mHasResponse; });
        mHasResponse = false;
        memcpy(response, mResponse, sizeof(mResponse));
    }

private:
    void serve() {
        std::unique_lock<std::mutex> lock(mLock);
        for (;;) {
            mToServer.wait(lock, [this] { return mHasRequest || mQuit; });
            if (mQuit) return;
            mHasRequest = false;
            memcpy(mResponse, mRequest, sizeof(mResponse));
            mHasResponse = true;
            lock.unlock();
            mToClient.notify_one();
            lock.lock();
        }
    }

    std::mutex mLock;
    std::condition_variable mToServer;
    std::condition_variable mToClient;
    bool mHasRequest = false;
    bool mHasResponse = false;
    bool mQuit = false;
    uint8_t mRequest[LISTENER_BUFFER_SIZE] = {};
    uint8_t mResponse[LISTENER_BUFFER_SIZE] = {};
    std::thread mServer;  // last: starts once the members it uses exist
};

void roundTripPingPong(benchmark::State& state) {
    PingPong pingPong;
    uint8_t request[LISTENER_BUFFER_SIZE];
    uint8_t response[LISTENER_BUFFER_SIZE];
    makeRequest(request);
    SwitchCounter switches(state);
    for (auto _ : state) {
        pingPong.roundTrip(request, response);
        benchmark::DoNotOptimize(response);
    }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    morrowgate::testing::dropLogLines(morrowgate::testing::DebugLines::Formatted);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RegisterBenchmark("round_trip/project", bench::roundTripListener)->UseRealTime();
    benchmark::RegisterBenchmark("round_trip/channel_echo", bench::roundTripChannelEcho)
            ->UseRealTime();
    benchmark::RegisterBenchmark("round_trip/pingpong", bench::roundTripPingPong)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
