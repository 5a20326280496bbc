// A long run through the stand-ins: one listener, the host channel, the host binder and the
// sample service, with three secure-world threads sending a mix of requests. It samples the
// process's resident memory as it goes and fails when an answer is wrong or lost, a request
// hangs, the channel records a violation, or memory grows by more than the bound per request.
// scripts/run-soak.sh runs it; CTest runs only a small smoke of it.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "QuietLog.h"
#include "RavlinkHostControl.h"
#include "SampleAppInfoService.h"
#include "ServiceRegistration.h"
#include "Tally.h"
#include "Traffic.h"
#include "UIDLookupListener.h"

namespace morrowgate::testing {
namespace {

constexpr uint32_t kListenerId = 0x4D47;
constexpr std::chrono::milliseconds kGuard{10000};
constexpr int kSenders = 3;
// Runs of 1,000,000 requests grew by 0 kB after the first sample; 0.1 bytes per request leaves
// them about 95 kB of allocator noise. One leaked small allocation per request shows as 32 or
// more, and keeping every channel record as 75.
constexpr double kDefaultMaxGrowth = 0.1;

struct Options {
    unsigned long requests = 1000000;
    unsigned long every = 50000;
    double maxGrowth = kDefaultMaxGrowth;
    bool judgeGrowth = true;
};

void usage(const char* program, FILE* out = stderr, int status = 2) {
    fprintf(out,
            "usage: %s [--requests N] [--every M] [--max-growth BYTES|none]\n"
            "  --requests    requests to send (default 1000000)\n"
            "  --every       sample VmRSS after every M requests (default 50000)\n"
            "  --max-growth  bytes per request that memory may grow from the first sample to\n"
            "                the last (default %.2f); none only reports the growth\n",
            program, kDefaultMaxGrowth);
    exit(status);
}

bool parseCount(const char* text, unsigned long* out) {
    char* end = nullptr;
    *out = strtoul(text, &end, 10);
    return *text != '\0' && *end == '\0' && *out > 0;
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help") usage(argv[0], stdout, 0);
        if (i + 1 >= argc) usage(argv[0]);
        const char* value = argv[++i];
        bool ok = true;
        if (name == "--requests") {
            ok = parseCount(value, &options.requests);
        } else if (name == "--every") {
            ok = parseCount(value, &options.every);
        } else if (name == "--max-growth") {
            if (strcmp(value, "none") == 0) {
                options.judgeGrowth = false;
            } else {
                char* end = nullptr;
                options.maxGrowth = strtod(value, &end);
                ok = *value != '\0' && *end == '\0' && options.maxGrowth >= 0;
            }
        } else {
            ok = false;
        }
        if (!ok) usage(argv[0]);
    }
    if (options.every > options.requests) options.every = options.requests;
    return options;
}

// Resident memory of this process in kB, or -1 if it cannot be read.
long residentKb() {
    FILE* status = fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof(line), status) != nullptr) {
        if (sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
    }
    fclose(status);
    return kb;
}

// Sends |count| requests from |senders| threads at once and waits for all of them.
void sendBatch(unsigned long count, unsigned long batch, Tally& tally) {
    std::vector<std::thread> threads;
    for (int s = 0; s < kSenders; ++s) {
        const unsigned long share =
                count / kSenders + (static_cast<unsigned long>(s) < count % kSenders);
        threads.emplace_back([&tally, share, batch, s] {
            std::mt19937 random(static_cast<uint32_t>(batch * kSenders + s));
            std::uniform_int_distribution<size_t> pick(0, traffic::kRequestKinds - 1);
            for (unsigned long n = 0; n < share; ++n) {
                const traffic::Request& request = traffic::kRequests[pick(random)];
                const ravlink_host::Reply reply = traffic::send(kListenerId, request, kGuard);
                switch (traffic::judge(request, reply)) {
                    case traffic::Verdict::Answered:
                        ++tally.answered;
                        break;
                    case traffic::Verdict::Unanswered:
                        // Nothing stops the listener here: only unknown commands go unanswered.
                        ++(request.answered ? tally.wrong : tally.unanswered);
                        break;
                    case traffic::Verdict::RefusedStopping:  // not judged so: nothing stops
                    case traffic::Verdict::DeliveredUnanswered:
                    case traffic::Verdict::NoListener:
                    case traffic::Verdict::Wrong:
                        ++tally.wrong;
                        break;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
}

int runSoak(int argc, char** argv) {
    const Options options = parse(argc, argv);
    dropLogLines(DebugLines::Formatted);

    android::sp<sample::SampleAppInfoService> service =
            new sample::SampleAppInfoService(traffic::appTable());
    if (sample::registerSampleService(service) != android::OK) {
        fprintf(stderr, "soak: the sample service could not be registered\n");
        return 1;
    }
    auto listener = std::make_unique<UIDLookupListener>(kListenerId);
    if (listener->start() != 0 || !ravlink_host::waitForReceivePending(kListenerId, kGuard)) {
        fprintf(stderr, "soak: the listener did not start\n");
        return 1;
    }

    printf("soak: %lu mixed requests to one listener through the host channel and the host "
           "binder, %d senders\n",
           options.requests, kSenders);
    printf("  %10s  %10s\n", "requests", "VmRSS kB");
    printf("  %10d  %10ld  (listener started)\n", 0, residentKb());
    Tally tally;
    unsigned long sent = 0;
    unsigned long firstSampleAt = 0;
    long firstKb = -1;
    long lastKb = -1;
    const auto began = std::chrono::steady_clock::now();
    for (unsigned long batch = 0; sent < options.requests; ++batch) {
        const unsigned long count = std::min(options.every, options.requests - sent);
        sendBatch(count, batch, tally);
        sent += count;
        lastKb = residentKb();
        if (firstKb < 0) {
            firstKb = lastKb;
            firstSampleAt = sent;
        }
        printf("  %10lu  %10ld\n", sent, lastKb);
        fflush(stdout);
    }
    const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    // A clean stop: the thread waits in its receive.
    ravlink_host::waitForReceivePending(kListenerId, kGuard);
    listener.reset();
    sample::removeSampleService();
    const std::vector<std::string> violations = ravlink_host::violations();

    printf("answered %zu, unanswered (unknown commands, empty requests) %zu, wrong or lost %zu, "
           "channel violations %zu; %.1f s, %.0f requests/s\n",
           tally.answered.load(), tally.unanswered.load(), tally.wrong.load(), violations.size(),
           seconds, static_cast<double>(sent) / seconds);
    for (size_t i = 0; i < violations.size() && i < 5; ++i) {
        printf("  violation: %s\n", violations[i].c_str());
    }
    bool failed = tally.wrong.load() != 0 || !violations.empty() || firstKb < 0 || lastKb < 0;
    if (sent > firstSampleAt) {
        const double growth = static_cast<double>(lastKb - firstKb) * 1024.0 /
                              static_cast<double>(sent - firstSampleAt);
        printf("growth from %lu to %lu requests: %+ld kB, %.4f bytes per request", firstSampleAt,
               sent, lastKb - firstKb, growth);
        if (options.judgeGrowth) {
            printf(" (bound %.2f)%s", options.maxGrowth,
                   growth > options.maxGrowth ? ": TOO MUCH" : "");
            failed |= growth > options.maxGrowth;
        }
        printf("\n");
    }
    printf("%s\n", failed ? "soak: FAILED" : "soak: passed");
    return failed ? 1 : 0;
}

}  // namespace
}  // namespace morrowgate::testing

int main(int argc, char** argv) {
    return morrowgate::testing::runSoak(argc, argv);
}
