// Whole round trips through the host secure channel (RoundTrips.h), next to the floor of any
// in-process channel, a two-thread mutex and condition-variable ping-pong, and next to a bare
// echo listener on the same host channel, which shows what the channel stand-in itself costs.

#include <stdlib.h>
#include <string.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>

#include "QuietLog.h"
#include "RoundTrips.h"
#include "morrowgate/ListenerRecords.h"

namespace bench {
namespace {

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
