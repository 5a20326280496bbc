// Whole round trips through the secure channel through a vendor HAL (RoundTrips.h): this program
// binds the bridge's libRavlinkAPI.so, so the listener and the bare echo listener both reach
// the simulated channel through the system-side client, the host binder and the HAL's core. The
// echo is the floor of any listener through the same bridge.

#include <stdio.h>
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include "HostChannelService.h"
#include "QuietLog.h"
#include "RoundTrips.h"

int main(int argc, char** argv) {
    morrowgate::testing::dropLogLines(morrowgate::testing::DebugLines::Formatted);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    if (morrowgate::bridge::startHostHal() == nullptr) {
        fprintf(stderr, "the HAL did not start\n");
        return EXIT_FAILURE;
    }
    benchmark::RegisterBenchmark("round_trip/bridge_project", bench::roundTripListener)
            ->UseRealTime();
    benchmark::RegisterBenchmark("round_trip/bridge_echo", bench::roundTripChannelEcho)
            ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
