// The daemon stopped by a real SIGTERM, taken as morrowgate_listenerd takes it (StopSignals.h),
// while a client-app-info service holds a call: the lookup is answered at the deadline, system
// uids are answered meanwhile, and the stop does not wait for the call. Its own executable: the
// stop signals are blocked in main(), before any thread exists, as the daemon's main() does.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "DaemonFixture.h"
#include "ScriptedAppInfoService.h"
#include "ServiceRegistration.h"
#include "StopSignals.h"

namespace morrowgate::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kDeadlineMs = 200;
// How much later than the deadline the refusal may come, and how soon the stop must be done.
constexpr std::chrono::milliseconds kAnswerSlack{100};
constexpr std::chrono::milliseconds kStopBound{100};

std::atomic<ListenerDaemon*> gDaemon{nullptr};

class DaemonSignalTest : public DaemonTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(startStopSignalThread([](int signalNumber) {
            if (ListenerDaemon* daemon = gDaemon.load()) {
                daemon->requestStop(signalNumber == SIGTERM ? "SIGTERM received"
                                                            : "SIGINT received");
            }
        }));
    }
    ~DaemonSignalTest() override { gDaemon = nullptr; }
};

long long millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST_F(DaemonSignalTest, HeldServiceCallIsAnsweredAtTheDeadlineAndSigtermStopsAtOnce) {
    android::sp<sample::SampleAppInfoService> apps = new sample::SampleAppInfoService();
    apps->setEntry(kAppUid, appEntry({"com.example.notes"}, digestBytes(0x40)));
    android::sp<ScriptedAppInfoService> service = new ScriptedAppInfoService(
            [apps](int32_t uid, std::vector<android::String16>* packageNames,
                   std::vector<uint8_t>* certificate,
                   bool* ok) { return apps->request(uid, packageNames, certificate, ok); });
    ASSERT_EQ(android::OK, sample::registerSampleService(service));
    DaemonSettings settings = testSettings();
    settings.serviceDeadlineMs = kDeadlineMs;
    startDaemon(settings);
    gDaemon = mDaemon.get();
    waitForListener(1);
    ASSERT_TRUE(logged("listener started; the client-app-info service is up"));

    ScriptedAppInfoService::Hold hold = service->hold();
    const std::vector<uint8_t> request = requestBytes(CMD_GET_UUID_FROM_UID, kAppUid);
    const Clock::time_point sent = Clock::now();
    const ravlink_host::Ticket held =
            ravlink_host::submit(kListenerId, request.data(), request.size());
    ASSERT_TRUE(service->waitForHeldCalls(1, kWait));
    // Meanwhile system uids are answered, each at once.
    EXPECT_EQ(systemAnswer(), lookup(kSystemUid).response);
    EXPECT_EQ(systemAnswer(), lookup(kSystemUid).response);

    const ravlink_host::Reply refused = ravlink_host::await(held, kWait);
    const long long answeredMs = millisecondsSince(sent);
    ASSERT_EQ(ravlink_host::Outcome::Answered, refused.outcome);
    EXPECT_EQ(refusal(), refused.response);
    EXPECT_GE(answeredMs, kDeadlineMs);
    EXPECT_LT(answeredMs, kDeadlineMs + kAnswerSlack.count());
    RecordProperty("refused_after_ms", std::to_string(answeredMs));
    ASSERT_TRUE(ravlink_host::waitForReceivePending(kListenerId, kWait));
    // The call is still out: the next application uid is refused without asking.
    EXPECT_EQ(refusal(), lookup(kAppUid).response);
    EXPECT_EQ(1u, service->callCount());

    const Clock::time_point signalled = Clock::now();
    ASSERT_EQ(0, kill(getpid(), SIGTERM));
    EXPECT_EQ(0, waitForExit());
    const long long stoppedMs = millisecondsSince(signalled);
    EXPECT_LT(stoppedMs, kStopBound.count());
    RecordProperty("stopped_after_ms", std::to_string(stoppedMs));
    printf("held call refused after %lld ms (deadline %lld ms); SIGTERM to run()'s return %lld "
           "ms\n",
           answeredMs, static_cast<long long>(kDeadlineMs), stoppedMs);
    EXPECT_TRUE(logged("stopping: SIGTERM received"));
    EXPECT_FALSE(ravlink_host::isRegistered(kListenerId));

    // Let the abandoned call return before the test ends.
    const char kReturned[] = "get_uuid_from_uid: CalvorinService returned the call for ";
    hold.release();
    EXPECT_TRUE(mLog.waitForPrefixCount(kReturned, 1, kWait));
}

// SIGTERM as the listener starts without the service, where API 30's getService would wait for
// it for 5 s: the daemon's start looks once, so the stop follows at once, with nothing left
// registered and no "Waiting for service" line.
TEST_F(DaemonSignalTest, SigtermAsTheListenerStartsWithoutTheServiceStopsWithoutAWait) {
    mLog.runAtLine("start: Failed to get service of CalvorinService", [this] {
        gDaemon = mDaemon.get();
        kill(getpid(), SIGTERM);
    });
    startDaemon();
    EXPECT_EQ(0, waitForExit());
    EXPECT_TRUE(logged("stopping: SIGTERM received"));
    EXPECT_TRUE(logged("stopped: the listener is unregistered"));
    EXPECT_FALSE(ravlink_host::isRegistered(kListenerId));
    EXPECT_TRUE(mLog.linesWithTag("ServiceManager").empty())
            << ::testing::PrintToString(mLog.linesWithTag("ServiceManager"));
}

}  // namespace
}  // namespace morrowgate::testing

int main(int argc, char** argv) {
    if (!blockStopSignals()) {
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
