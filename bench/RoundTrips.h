// A whole request through the secure channel: the secure world's submit and await against a
// started listener, which receives, looks up a system uid and sends, or against a bare echo
// listener made of the channel's four calls alone. Both go through whichever libRavlinkAPI the
// program binds: the host channel's (RoundTripBench.cpp) or the bridge's, over the HAL
// (BridgeRoundTripBench.cpp). All are wall time per round trip; ctx_switches counts the
// process's context switches per round trip.
#pragma once

#include <stdint.h>

#include <benchmark/benchmark.h>

#include "morrowgate/ListenerRecords.h"

namespace bench {

// Reports context switches per iteration over the lifetime of the object.
class SwitchCounter {
public:
    explicit SwitchCounter(benchmark::State& state);
    ~SwitchCounter();

private:
    benchmark::State& mState;
    long mBefore;
};

// A lookup request for a system uid, as the secure world lays it out.
void makeRequest(uint8_t (&request)[LISTENER_BUFFER_SIZE]);

// A started UIDLookupListener answering each request.
void roundTripListener(benchmark::State& state);
// A listener reduced to the channel calls: receive, send the request's bytes back, repeat.
void roundTripChannelEcho(benchmark::State& state);

}  // namespace bench
