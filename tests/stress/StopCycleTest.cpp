// Construct, start and destroy at random moments while three secure-world threads send a mix of
// system, application, refused, unknown-command and empty requests. Every answer is compared
// with bytes computed outside the code, every request the listener was given (the channel
// delivered it) and must answer is answered, and by the service's answer for an application uid
// even while a stop runs, for the service answers at once; no call may reach the channel on an
// unregistered handle, and stopping stays quicker than the grace period at the 99th percentile.
// CI runs MORROWGATE_STOP_CYCLES (default 200) cycles; scripts/run-stop-cycles.sh runs 10,000 and
// prints the summary line this test writes.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "ListenerFixture.h"
#include "Percentile.h"
#include "Tally.h"
#include "Traffic.h"

namespace morrowgate::testing {
namespace {

using Clock = std::chrono::steady_clock;
using traffic::Verdict;

constexpr int kSenders = 3;

unsigned long fromEnvironment(const char* name, unsigned long fallback) {
    const char* text = getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    const unsigned long value = strtoul(text, &end, 10);
    if (*end != '\0') {
        ADD_FAILURE() << name << "=" << text << " is not a number; using " << fallback;
        return fallback;
    }
    return value;
}

// The moment of a destruction, relative to the start.
enum class Moment { AtOnce, AfterAnAnswer, ShortlyAfter, Later, kCount };

class StopCycleTest : public ListenerTest {
protected:
    void SetUp() override {
        mApps->setTable(traffic::appTable());
        publishService();
    }
};

TEST_F(StopCycleTest, RandomStopsUnderLoadAnswerRightAndMakeNoCallOnADeadHandle) {
    const unsigned long cycles = fromEnvironment("MORROWGATE_STOP_CYCLES", 200);
    const unsigned long seed = fromEnvironment("MORROWGATE_STOP_SEED", 1);

    Tally tally;
    // Odd while a destruction runs, bumped at its start and its end.
    std::atomic<uint64_t> stops{0};
    std::atomic<bool> sending{true};
    std::vector<std::thread> senders;
    // Stopped and joined on every way out of the test, a failed assertion too.
    struct StopSenders {
        std::atomic<bool>& sending;
        std::vector<std::thread>& senders;
        ~StopSenders() { join(); }
        void join() {
            sending = false;
            for (std::thread& sender : senders) {
                if (sender.joinable()) sender.join();
            }
        }
    } stopSenders{sending, senders};
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            std::mt19937 random(static_cast<uint32_t>(seed * 31 + s));
            std::uniform_int_distribution<size_t> pick(0, traffic::kRequestKinds - 1);
            while (sending.load()) {
                const traffic::Request& request = traffic::kRequests[pick(random)];
                const uint64_t stopsBefore = stops.load();
                const ravlink_host::Reply reply = traffic::send(kListenerId, request, kWait);
                const bool stopOverlapped = stopsBefore % 2 == 1 || stops.load() != stopsBefore;
                const Verdict verdict = traffic::judge(request, reply, stopOverlapped);
                ++tally.sent;
                switch (verdict) {
                    case Verdict::Answered:
                        ++tally.answered;
                        break;
                    case Verdict::RefusedStopping:
                        ++tally.refusedStopping;
                        break;
                    case Verdict::Unanswered:
                        ++tally.unanswered;
                        break;
                    case Verdict::DeliveredUnanswered:
                        ++tally.deliveredUnanswered;
                        break;
                    case Verdict::NoListener:
                        ++tally.noListener;
                        std::this_thread::yield();  // between two lives of the listener
                        break;
                    case Verdict::Wrong:
                        ++tally.wrong;
                        break;
                }
            }
        });
    }

    std::mt19937 random(static_cast<uint32_t>(seed));
    std::uniform_int_distribution<int> moments(0, static_cast<int>(Moment::kCount) - 1);
    std::uniform_int_distribution<int> shortWait(0, 500);     // microseconds
    std::uniform_int_distribution<int> longWait(1000, 8000);  // beyond the grace period, often
    std::vector<long long> stopMicros;
    stopMicros.reserve(cycles);
    for (unsigned long cycle = 0; cycle < cycles; ++cycle) {
        clearLog();
        startListener();
        switch (static_cast<Moment>(moments(random))) {
            case Moment::AtOnce:
                break;
            case Moment::AfterAnAnswer:
                ASSERT_TRUE(ravlink_host::waitForCalls(
                        ravlink_host::Call::Send,
                        ravlink_host::callCount(ravlink_host::Call::Send) + 1, kWait))
                        << "cycle " << cycle;
                break;
            case Moment::ShortlyAfter:
                std::this_thread::sleep_for(std::chrono::microseconds(shortWait(random)));
                break;
            case Moment::Later:
            case Moment::kCount:
                std::this_thread::sleep_for(std::chrono::microseconds(longWait(random)));
                break;
        }
        const Clock::time_point before = Clock::now();
        ++stops;
        mListener.reset();
        ++stops;
        stopMicros.push_back(
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - before)
                        .count());
    }
    stopSenders.join();

    const std::vector<std::string> violations = ravlink_host::takeViolations();
    const size_t lateReceives =
            std::count_if(violations.begin(), violations.end(), [](const std::string& violation) {
                return violation.rfind("Ravlink_receive_req: handle", 0) == 0;
            });
    std::sort(stopMicros.begin(), stopMicros.end());
    const long long graceMicros =
            static_cast<long long>(UIDLookupListener::Impl::StopHandshake::kReceiveGraceNs / 1000);
    const long long p99 = percentile(stopMicros, 0.99);
    char summary[640];
    snprintf(summary, sizeof(summary),
             "stop cycles: %lu (seed %lu, grace %lld us); requests %zu: answered %zu, refused "
             "while stopping %zu, unanswered %zu, delivered and unanswered %zu, no listener %zu, "
             "wrong %zu; channel violations %zu (receives on an unregistered handle %zu); stop "
             "latency us: median %lld, p99 %lld, max %lld",
             cycles, seed, graceMicros, tally.sent.load(), tally.answered.load(),
             tally.refusedStopping.load(), tally.unanswered.load(),
             tally.deliveredUnanswered.load(), tally.noListener.load(), tally.wrong.load(),
             violations.size(), lateReceives, percentile(stopMicros, 0.5), p99,
             stopMicros.empty() ? 0 : stopMicros.back());
    printf("%s\n", summary);
    RecordProperty("summary", summary);

    EXPECT_EQ(0u, tally.wrong.load());
    EXPECT_EQ(0u, tally.refusedStopping.load()) << "application uids refused while stopping";
    EXPECT_EQ(0u, tally.deliveredUnanswered.load());
    EXPECT_THAT(violations, ::testing::IsEmpty());
    EXPECT_GT(tally.answered.load(), 0u);
    // Each send the channel counted answered one request the senders saw answered or refused.
    EXPECT_EQ(ravlink_host::callCount(ravlink_host::Call::Send),
              tally.answered.load() + tally.refusedStopping.load());
    // A stop waits the grace period out only when it meets a receive committed to just before
    // and left without a request or a return meanwhile; most stops see the receive return or
    // find it long pending. One that waited out the grace whenever it met a committed receive,
    // as when the thread's report of the return is lost, puts the 99th percentile above it.
    EXPECT_LT(p99, graceMicros) << "stop latency p99 of " << p99 << " us";
}

}  // namespace
}  // namespace morrowgate::testing
