// Prints how long the daemon takes to recover, to stop and to start; judges nothing (not a test).
//   rebuild: from addService of the client-app-info service to the rebuilt listener's receive
//            being pending, in-process, over repeated deaths and comebacks;
//   stop:    from SIGTERM to the exit of the morrowgate_listenerd executable.
// Each is measured twice: with the event |idle| ms after the listener entered its receive, as on
// a device, and at once, when the listener's stop waits out the grace it gives a receive it has
// just committed to (listener/StopHandshake.cpp).
// With the client-app-info service absent and the host's getService waiting as API 30's does at
// boot (a poll every 100 ms, 5 s in all):
//   start:   from run() to the first system uid answered, in-process;
//   stop, as it starts: from SIGTERM, sent as the executable is about to start its listener, to
//            its exit.
// Usage: daemon_latency [rebuilds] [stops] [idle ms, default 50] [starts, default 50]
#include <hostbinder/HostServiceManager.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ListenerDaemon.h"
#include "LogCapture.h"
#include "Percentile.h"
#include "RavlinkHostControl.h"
#include "SampleAppInfoService.h"
#include "ServiceRegistration.h"

namespace morrowgate::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kListenerId = 0x4D47;
constexpr std::chrono::milliseconds kGuard{20000};

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// The sample at |fraction| of the sorted samples (nearest rank).
void report(const char* what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    printf("%-18s runs %4zu  min %8.1f  median %8.1f  p90 %8.1f  p99 %8.1f  max %8.1f us\n", what,
           samples.size(), samples.front(), percentile(samples, 0.5), percentile(samples, 0.9),
           percentile(samples, 0.99), samples.back());
}

bool fail(const char* what) {
    fprintf(stderr, "daemon_latency: %s\n", what);
    return false;
}

bool waitForNewReceive() {
    size_t ended = 0;
    for (const auto& receive : ravlink_host::receives()) ended += receive.pending ? 0 : 1;
    return ravlink_host::waitForReceivePending(kListenerId, kGuard, ended + 1);
}

bool measureRebuilds(int runs, std::chrono::milliseconds idle, const char* what) {
    LogCapture log;
    ravlink_host::reset();
    android::hostbinder::resetServiceManager();
    DaemonSettings settings;
    settings.listenerId = kListenerId;
    ListenerDaemon daemon(settings);
    int status = -1;
    std::thread main([&] { status = daemon.run(); });
    bool ok = log.waitForPrefixCount("listener started", 1, kGuard) && waitForNewReceive();
    std::vector<double> samples;
    for (int i = 0; ok && i < runs; ++i) {
        android::sp<morrowgate::sample::SampleAppInfoService> service =
                new morrowgate::sample::SampleAppInfoService();
        std::this_thread::sleep_for(idle);
        const Clock::time_point added = Clock::now();
        morrowgate::sample::registerSampleService(service);
        ok = log.waitForPrefixCount("listener started", i + 2, kGuard) && waitForNewReceive();
        samples.push_back(micros(Clock::now() - added));
        ok = ok && morrowgate::sample::killSampleService() == android::OK &&
             log.waitForPrefixCount("the client-app-info service died;", i + 1, kGuard);
    }
    daemon.requestStop("measured");
    main.join();
    morrowgate::sample::registerSampleService(new morrowgate::sample::SampleAppInfoService());
    if (!ok || status != 0) return fail("a rebuild did not happen");
    report(what, samples);
    return true;
}

bool measureStops(int runs, std::chrono::milliseconds idle, const char* what) {
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        ChildProcess process(MORROWGATE_LISTENERD, {"--listener-id", "1"});
        if (!process.waitForError("listener started", kGuard)) return fail("no start");
        std::this_thread::sleep_for(idle);
        const Clock::time_point signalled = Clock::now();
        process.signal(SIGTERM);
        const int status = process.wait(kGuard);
        samples.push_back(micros(Clock::now() - signalled));
        if (status != 0) return fail("the stop did not exit 0");
    }
    report(what, samples);
    return true;
}

const char kApi30Wait[] = "api30-before-boot";

// How many of |runs| logged API 30's "Waiting for service" lines, when any did.
void reportWaits(int waited, int runs) {
    if (waited > 0) printf("  %d of %d runs waited in getService for the service\n", waited, runs);
}

bool measureStartsWithoutTheService(int runs) {
    LogCapture log;
    std::vector<double> samples;
    int waited = 0;
    for (int i = 0; i < runs; ++i) {
        ravlink_host::reset();
        android::hostbinder::resetServiceManager();
        android::hostbinder::setGetServiceWait(
                android::hostbinder::GetServiceWait::Api30BeforeBoot);
        log.clear();
        DaemonSettings settings;
        settings.listenerId = kListenerId;
        const Clock::time_point began = Clock::now();
        ListenerDaemon daemon(settings);
        int status = -1;
        std::thread main([&] { status = daemon.run(); });
        const uint32_t request[5] = {0x1000, 1000, 0, 0, 0};
        bool ok =
                ravlink_host::waitForReceivePending(kListenerId, kGuard) &&
                ravlink_host::sendRequest(kListenerId, request, sizeof(request), kGuard).outcome ==
                        ravlink_host::Outcome::Answered;
        samples.push_back(micros(Clock::now() - began));
        daemon.requestStop("measured");
        main.join();
        waited += log.countWithPrefix("Waiting for service") > 0 ? 1 : 0;
        if (!ok || status != 0 || ravlink_host::isRegistered(kListenerId)) {
            return fail("a start without the service did not answer, or its stop failed");
        }
    }
    android::hostbinder::resetServiceManager();
    report("start, no service", samples);
    reportWaits(waited, runs);
    return true;
}

bool measureStopsAsItStarts(int runs) {
    setenv("MORROWGATE_HOST_GETSERVICE_WAIT", kApi30Wait, 1);
    std::vector<double> samples;
    int waited = 0;
    bool ok = true;
    for (int i = 0; ok && i < runs; ++i) {
        ChildProcess process(MORROWGATE_LISTENERD, {"--listener-id", "1"});
        // Its next step is the listener's start, whose lookup of the service getService would
        // make wait.
        ok = process.waitForError("the client-app-info service is not up yet", kGuard);
        const Clock::time_point signalled = Clock::now();
        process.signal(SIGTERM);
        ok = ok && process.wait(kGuard) == 0;
        samples.push_back(micros(Clock::now() - signalled));
        ok = ok && process.err().find("stopped: the listener is unregistered") != std::string::npos;
        waited += process.err().find("Waiting for service") != std::string::npos ? 1 : 0;
    }
    unsetenv("MORROWGATE_HOST_GETSERVICE_WAIT");
    if (!ok) return fail("a stop as the daemon started did not exit 0 unregistered");
    report("stop, as it starts", samples);
    reportWaits(waited, runs);
    return true;
}

int runLatency(int argc, char** argv) {
    const int rebuilds = argc > 1 ? atoi(argv[1]) : 50;
    const int stops = argc > 2 ? atoi(argv[2]) : 5;
    const std::chrono::milliseconds idle(argc > 3 ? atoi(argv[3]) : 50);
    const int starts = argc > 4 ? atoi(argv[4]) : 50;
    const std::chrono::milliseconds now(0);
    const bool ok = (rebuilds <= 0 || (measureRebuilds(rebuilds, idle, "rebuild, idle") &&
                                       measureRebuilds(rebuilds, now, "rebuild, at once"))) &&
                    (stops <= 0 || (measureStops(stops, idle, "stop, idle") &&
                                    measureStops(stops, now, "stop, at once"))) &&
                    (starts <= 0 ||
                     (measureStartsWithoutTheService(starts) && measureStopsAsItStarts(starts)));
    android::hostbinder::resetServiceManager();
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace morrowgate::testing

int main(int argc, char** argv) {
    return morrowgate::testing::runLatency(argc, argv);
}
