// One get_uuid_from_uid call on each path, with the channel's send answered at once
// (tests/support/interposers/ImmediateSend.cpp) and heap allocations counted per lookup
// (tests/support/interposers/CountingAllocator.cpp). On the application path the sample
// service sits behind the host binder's process boundary and answers on the calling thread, so
// its side of the call is counted too; allocs_in_service says how much of the count is the
// service's own request().
//
// A started listener asks the service on its worker thread, under the service deadline; the
// application_wall pair measures that handoff: the lookup through a started listener's worker
// against the same lookup asked on the calling thread, in wall time, since the call runs on
// another thread. Its allocation counters see the calling thread only.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <android/log.h>
#include <benchmark/benchmark.h>

#include "CountingAllocator.h"
#include "GetAppInfoForTA.h"
#include "QuietLog.h"
#include "SampleAppInfoService.h"
#include "ServiceRegistration.h"
#include "UIDLookupListener.h"
#include "morrowgate/ListenerRecords.h"

namespace bench {
namespace {

using morrowgate::sample::SampleAppInfoService;
using morrowgate::testing::countAllocations;
using morrowgate::testing::countedAllocations;

constexpr uint32_t kListenerId = 0x4D47;
constexpr uint32_t kSystemUid = 1000;
constexpr uint32_t kApplicationUid = 10000;

// The sample service, counting what its own request() allocates.
class CountedService : public SampleAppInfoService {
public:
    android::binder::Status request(int32_t uid, std::vector<android::String16>* packageNames,
                                    std::vector<uint8_t>* certificate, bool* ok) override {
        const size_t before = countedAllocations();
        android::binder::Status status =
                SampleAppInfoService::request(uid, packageNames, certificate, ok);
        mAllocations += countedAllocations() - before;
        return status;
    }
    size_t mAllocations = 0;
};

android::sp<CountedService>& service() {
    static auto* held = new android::sp<CountedService>();
    return *held;
}

void makeRequest(uint32_t uid, uint8_t (&request)[LISTENER_BUFFER_SIZE]) {
    memset(request, 0, sizeof(request));
    const uint32_t command = CMD_GET_UUID_FROM_UID;
    memcpy(request + offsetof(UIDLookupRequest, cmd_id), &command, sizeof(command));
    memcpy(request + offsetof(UIDLookupRequest, uid), &uid, sizeof(uid));
}

uint32_t statusOf(const uint8_t (&response)[LISTENER_BUFFER_SIZE]) {
    uint32_t status;
    memcpy(&status, response + offsetof(UIDLookupResponse, status), sizeof(status));
    return status;
}

void measureLookups(benchmark::State& state, UIDLookupListener::Impl& impl, uint32_t uid) {
    uint8_t request[LISTENER_BUFFER_SIZE];
    uint8_t response[LISTENER_BUFFER_SIZE] = {};
    makeRequest(uid, request);
    if (impl.get_uuid_from_uid(request, response) != 0 || statusOf(response) != TEEC_SUCCESS) {
        state.SkipWithError("the lookup was not answered with status 0");
        return;
    }
    const size_t serviceBefore = service()->mAllocations;
    const size_t before = countedAllocations();
    for (auto _ : state) {
        countAllocations(true);
        impl.get_uuid_from_uid(request, response);
        countAllocations(false);
        benchmark::DoNotOptimize(response);
    }
    state.counters["allocs_per_lookup"] = benchmark::Counter(
            static_cast<double>(countedAllocations() - before), benchmark::Counter::kAvgIterations);
    state.counters["allocs_in_service"] =
            benchmark::Counter(static_cast<double>(service()->mAllocations - serviceBefore),
                               benchmark::Counter::kAvgIterations);
}

void lookupSystemUid(benchmark::State& state) {
    UIDLookupListener::Impl impl;
    impl.mHandle = &impl;  // any non-null handle: the immediate send ignores it
    measureLookups(state, impl, kSystemUid);
}

// As on a user build, where debug lines are not loggable: the lookup's own work is then the
// derivation, which the next benchmark measures alone.
void lookupSystemUidQuiet(benchmark::State& state) {
    __android_log_set_minimum_priority(ANDROID_LOG_INFO);
    lookupSystemUid(state);
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
}

// The floor of a system-uid lookup: the derivation of its 4-byte name.
void generateSystemName(benchmark::State& state) {
    UIDLookupListener::Impl impl;
    TEEC_UUID uuid;
    for (auto _ : state) {
        impl.generate_uuid(&uuid, &UID_NAMESPACE, "1000", 4);
        benchmark::DoNotOptimize(uuid);
    }
}

void lookupApplicationUid(benchmark::State& state) {
    UIDLookupListener::Impl impl;
    impl.mHandle = &impl;
    impl.mGetAppInfo = std::make_shared<GetAppInfoForTA>();
    if (!impl.mGetAppInfo->Init()) {
        state.SkipWithError("the sample service was not found");
        return;
    }
    measureLookups(state, impl, kApplicationUid);
}

// The listener as start() leaves it: registered with the host channel, its request thread
// waiting in a receive that nothing ends until stop(), and its worker asking the service.
void lookupApplicationUidThroughTheWorker(benchmark::State& state) {
    UIDLookupListener::Impl impl;
    if (impl.start(static_cast<int>(kListenerId)) != 0 || !impl.mGetAppInfo) {
        state.SkipWithError("the listener could not be started");
        return;
    }
    measureLookups(state, impl, kApplicationUid);
    impl.stop();
}

bool registerService() {
    service() = new CountedService();
    morrowgate::sample::AppInfoEntry entry;
    entry.packageNames.emplace_back(android::String16("com.example.app"));
    entry.certificate.assign(20, 0x11);
    service()->setEntry(static_cast<int32_t>(kApplicationUid), entry);
    return morrowgate::sample::registerSampleService(service()) == android::OK;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    morrowgate::testing::dropLogLines(morrowgate::testing::DebugLines::Formatted);
    if (!bench::registerService()) {
        fprintf(stderr, "lookup_bench: could not register the sample service\n");
        return EXIT_FAILURE;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RegisterBenchmark("get_uuid_from_uid/system/project", bench::lookupSystemUid);
    benchmark::RegisterBenchmark("get_uuid_from_uid/system_quiet/project",
                                 bench::lookupSystemUidQuiet);
    benchmark::RegisterBenchmark("get_uuid_from_uid/system_quiet/generate_uuid",
                                 bench::generateSystemName);
    benchmark::RegisterBenchmark("get_uuid_from_uid/application/project",
                                 bench::lookupApplicationUid);
    benchmark::RegisterBenchmark("get_uuid_from_uid/application_wall/on_calling_thread",
                                 bench::lookupApplicationUid)
            ->UseRealTime();
    benchmark::RegisterBenchmark("get_uuid_from_uid/application_wall/project",
                                 bench::lookupApplicationUidThroughTheWorker)
            ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    morrowgate::sample::removeSampleService();
    return EXIT_SUCCESS;
}
