// A client-app-info service that does not return: the lookup's deadline, the refusals while the
// call is out, its late return, a wait for it that sleeps, destruction that waits for it no longer
// than its bound, and what frees the client once it returns. The service holds its calls
// (ScriptedAppInfoService::hold), so every step is a sync point, not a race with a clock.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <time.h>

#include <binder/IServiceManager.h>
#include <gmock/gmock.h>

#include "ListenerFixture.h"
#include "morrowgate/ClientAppInfoService.h"

namespace morrowgate::testing {
namespace {

using ravlink_host::Outcome;
using ::testing::Contains;
using ::testing::IsEmpty;

constexpr uint32_t kGeneric = 0xFFFF0000u;
constexpr int64_t kDeadlineMs = 100;
// Longer than any wait of these tests, so that a lookup or a destruction that waited for a held
// call would be caught waiting.
constexpr int64_t kLongDeadlineMs = 60 * 1000;
const char kZeroText[] = "00000000-0000-0000-0000-000000000000";

// The number in |line| when its text is |before|, a number of milliseconds and |after|; -1 when
// the text is anything else.
long long millisecondsIn(const LogLine& line, const std::string& before, const std::string& after) {
    const std::string& text = line.text;
    if (line.priority != ANDROID_LOG_ERROR || text.size() <= before.size() + after.size() ||
        text.compare(0, before.size(), before) != 0 ||
        text.compare(text.size() - after.size(), after.size(), after) != 0) {
        return -1;
    }
    const std::string digits =
            text.substr(before.size(), text.size() - before.size() - after.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoll(digits);
}

LogLine zeroUuidLine(uint32_t uid) {
    return debugLine("get_uuid_from_uid: uid:" + std::to_string(uid) + " uuid:" + kZeroText);
}

class ServiceDeadlineTest : public ListenerTest {
protected:
    void SetUp() override {
        mApps->setEntry(10000, appEntry({"com.example.app"}, digestBytes(0)));
        mApps->setEntry(10001, appEntry({"com.example.mail"}, digestBytes(1)));
        publishService();
    }

    void startWithDeadline(int64_t deadlineMs) {
        mListener = std::make_unique<UIDLookupListener>(kListenerId);
        ASSERT_EQ(0, mListener->set_service_deadline_ms(deadlineMs));
        ASSERT_EQ(0, mListener->start());
    }

    std::vector<uint8_t> appAnswer(const std::string& package, uint8_t digestFirst) {
        return responseBytes(0, derivedUuid(applicationName({package}, digestBytes(digestFirst))));
    }

    // Destroys the listener on a thread of its own and says whether that finished within
    // kWait. The thread is joined on the way out of the test, so declare a Hold after this.
    bool destroyWithin() {
        std::promise<void> destroyed;
        std::future<void> done = destroyed.get_future();
        mDestroyer = std::thread([this, destroyed = std::move(destroyed)]() mutable {
            mListener.reset();
            destroyed.set_value();
        });
        return done.wait_for(kWait) == std::future_status::ready;
    }
    void TearDown() override {
        if (mDestroyer.joinable()) mDestroyer.join();
    }

    std::thread mDestroyer;
};

// The whole course of one call that does not return, then of a second one.
TEST_F(ServiceDeadlineTest, HeldCallIsRefusedAtTheDeadlineAndAppUidsUntilItReturns) {
    ASSERT_NO_FATAL_FAILURE(startWithDeadline(kDeadlineMs));
    for (int episode = 0; episode < 2; ++episode) {
        SCOPED_TRACE(episode);
        ScriptedAppInfoService::Hold hold = mService->hold();
        clearLog();
        ravlink_host::Reply reply = lookup(10000);
        ASSERT_EQ(Outcome::Answered, reply.outcome);
        EXPECT_EQ(responseBytes(kGeneric, TEEC_UUID{}), reply.response);
        EXPECT_EQ(1u, mService->heldCallCount()) << "answered while the call is still held";
        std::vector<LogLine> logged = lines();
        ASSERT_EQ(5u, logged.size());
        const long long waited = millisecondsIn(
                logged[1], "get_uuid_from_uid: CalvorinService has not answered for uid(10000) in ",
                " ms.");
        EXPECT_GE(waited, kDeadlineMs) << logged[1];
        logged.erase(logged.begin() + 1);
        EXPECT_EQ(loopLines({zeroUuidLine(10000)}), logged);

        // System uids are answered as ever; app uids are refused without asking, one line for
        // all of them.
        clearLog();
        EXPECT_EQ(responseBytes(0, derivedUuid("1000")), lookup(1000).response);
        for (uint32_t uid : {10001u, 10000u, 10001u}) {
            reply = lookup(uid);
            ASSERT_EQ(Outcome::Answered, reply.outcome);
            EXPECT_EQ(responseBytes(kGeneric, TEEC_UUID{}), reply.response) << "uid " << uid;
        }
        EXPECT_EQ(1u, mService->callCount());
        logged = lines();
        ASSERT_EQ(17u, logged.size());
        const long long heldFor =
                millisecondsIn(logged[5],
                               "get_uuid_from_uid: CalvorinService has not returned the call for "
                               "uid(10000) after ",
                               " ms: application uids are refused until it does.");
        EXPECT_GE(heldFor, waited) << logged[5];
        logged.erase(logged.begin() + 5);
        std::vector<LogLine> expected = loopLines(
                {debugLine("get_uuid_from_uid: uid:1000 uuid:" + uuidText(derivedUuid("1000")))});
        for (uint32_t uid : {10001u, 10000u, 10001u}) {
            const std::vector<LogLine> refused = loopLines({zeroUuidLine(uid)});
            expected.insert(expected.end(), refused.begin(), refused.end());
        }
        EXPECT_EQ(expected, logged);

        // The call returns: that is logged, and app uids are asked and answered again.
        clearLog();
        releaseAbandonedCall(hold);
        logged = lines();
        ASSERT_EQ(1u, logged.size());
        EXPECT_GE(millisecondsIn(logged[0],
                                 "get_uuid_from_uid: CalvorinService returned the call for "
                                 "uid(10000) after ",
                                 " ms."),
                  heldFor)
                << logged[0];
        EXPECT_EQ(appAnswer("com.example.mail", 1), lookup(10001).response);
        EXPECT_EQ(appAnswer("com.example.app", 0), lookup(10000).response);
        mService->clearCalls();
    }
}

// A service that answers after a while, within the deadline: the same bytes and lines as one
// that answers at once.
TEST_F(ServiceDeadlineTest, AnswerWithinTheDeadlineIsUsedAsIfAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startWithDeadline(kLongDeadlineMs));
    ScriptedAppInfoService::Hold hold = mService->hold();
    const std::vector<uint8_t> request = requestBytes(CMD_GET_UUID_FROM_UID, 10000);
    clearLog();
    const ravlink_host::Ticket ticket =
            ravlink_host::submit(kListenerId, request.data(), request.size());
    ASSERT_TRUE(mService->waitForHeldCalls(1, kWait));
    hold.release();
    const ravlink_host::Reply reply = ravlink_host::await(ticket, kWait);
    ASSERT_EQ(Outcome::Answered, reply.outcome);
    EXPECT_EQ(appAnswer("com.example.app", 0), reply.response);
    ASSERT_TRUE(mLog.waitForText("finished handling the request and returned 0 ", kWait));
    EXPECT_EQ(loopLines({debugLine("get_uuid_from_uid: uid:10000 uuid:" +
                                   uuidText(derivedUuid(applicationName({"com.example.app"},
                                                                        digestBytes(0)))))}),
              lines());
}

// What a call held in the service meets when the listener is destroyed.
enum class AtDestruction {
    Answered,        // a request waits on it; the service answers as the stop begins
    NeverAnswered,   // a request waits on it; the service never answers
    TimedOut,        // a request waits on it; its deadline ends before the stop's bound
    TimedOutBefore,  // the call timed out before the destruction; no request waits on it
};

struct HeldAtDestruction {
    const char* what;
    AtDestruction course;
    int64_t deadlineMs;
};

// A stop still asks the service and waits for it, for the grace period from its start at most,
// or what remains of the deadline when that is shorter; it never waits for the call itself.
TEST_F(ServiceDeadlineTest, DestructionWaitsForAHeldCallNoLongerThanItsBound) {
    constexpr std::chrono::nanoseconds kGrace{
            UIDLookupListener::Impl::StopHandshake::kReceiveGraceNs};
    constexpr int64_t kShortDeadlineMs = 5;  // shorter than the grace
    static_assert(kShortDeadlineMs * 1000 * 1000 < kGrace.count(), "");
    const HeldAtDestruction cases[] = {
            {"the service answers as the stop begins", AtDestruction::Answered, kLongDeadlineMs},
            {"the service never answers", AtDestruction::NeverAnswered, kLongDeadlineMs},
            {"the deadline ends before the stop's bound", AtDestruction::TimedOut,
             kShortDeadlineMs},
            {"the call timed out before", AtDestruction::TimedOutBefore, kDeadlineMs},
    };
    for (const HeldAtDestruction& c : cases) {
        SCOPED_TRACE(c.what);
        if (mDestroyer.joinable()) mDestroyer.join();
        ASSERT_NO_FATAL_FAILURE(startWithDeadline(c.deadlineMs));
        ScriptedAppInfoService::Hold hold = mService->hold();
        clearLog();
        ravlink_host::Ticket waiting = 0;
        if (c.course == AtDestruction::TimedOutBefore) {
            ASSERT_EQ(responseBytes(kGeneric, TEEC_UUID{}), lookup(10000).response);
        } else {
            const std::vector<uint8_t> request = requestBytes(CMD_GET_UUID_FROM_UID, 10000);
            waiting = ravlink_host::submit(kListenerId, request.data(), request.size());
            ASSERT_TRUE(mService->waitForHeldCalls(1, kWait));
        }
        if (c.course == AtDestruction::Answered) {
            mLog.runAtLine("stop", [&hold] { hold.release(); });
        }
        const std::chrono::steady_clock::time_point stopBegan = std::chrono::steady_clock::now();
        ASSERT_TRUE(destroyWithin()) << "destruction waited for the held call";
        EXPECT_FALSE(ravlink_host::isRegistered(kListenerId));
        if (waiting != 0) {
            const ravlink_host::Reply reply = ravlink_host::await(waiting, kWait);
            const auto answeredAfter = std::chrono::steady_clock::now() - stopBegan;
            ASSERT_EQ(Outcome::Answered, reply.outcome);
            const std::vector<LogLine> logged = lines();
            const auto loggedWith = [&](const std::string& before, const std::string& after) {
                return std::count_if(logged.begin(), logged.end(), [&](const LogLine& l) {
                    return millisecondsIn(l, before, after) >= 0;
                });
            };
            const long stopping =
                    loggedWith("get_uuid_from_uid: stopping: uid(10000) refused after ",
                               " ms without an answer from CalvorinService.");
            const long timedOut = loggedWith(
                    "get_uuid_from_uid: CalvorinService has not answered for uid(10000) in ",
                    " ms.");
            switch (c.course) {
                case AtDestruction::Answered:
                    EXPECT_EQ(appAnswer("com.example.app", 0), reply.response);
                    EXPECT_EQ(0, stopping + timedOut) << ::testing::PrintToString(logged);
                    break;
                case AtDestruction::NeverAnswered:
                    EXPECT_EQ(responseBytes(kGeneric, TEEC_UUID{}), reply.response);
                    EXPECT_EQ(1, stopping) << ::testing::PrintToString(logged);
                    EXPECT_GE(answeredAfter, kGrace)
                            << "refused "
                            << std::chrono::duration_cast<std::chrono::microseconds>(answeredAfter)
                                       .count()
                            << " us after the stop began, before its bound";
                    break;
                case AtDestruction::TimedOut:
                    EXPECT_EQ(responseBytes(kGeneric, TEEC_UUID{}), reply.response);
                    EXPECT_EQ(1, timedOut) << ::testing::PrintToString(logged);
                    EXPECT_EQ(0, stopping);
                    break;
                case AtDestruction::TimedOutBefore:
                    break;
            }
        }
        EXPECT_EQ(c.course == AtDestruction::Answered ? 0u : 1u, mService->heldCallCount());
        EXPECT_THAT(ravlink_host::takeViolations(), IsEmpty());

        if (mDestroyer.joinable()) mDestroyer.join();
        clearLog();
        if (c.course != AtDestruction::Answered) releaseAbandonedCall(hold);
        mService->clearCalls();
    }
}

int64_t nsOn(clockid_t clock) {
    timespec now;
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 * 1000 * 1000 + now.tv_nsec;
}

// The wait for a held call sleeps until the deadline: the request thread's CPU time over it stays
// below a tenth of the time the call is held, a bound that a wait which wakes at once and looks
// at the clock again, as one timed on another clock than its deadline's does, cannot meet, even
// under a sanitizer.
TEST_F(ServiceDeadlineTest, WaitForAHeldCallDoesNotSpin) {
    constexpr int64_t kHeldMs = 400;
    auto impl = std::make_shared<UIDLookupListener::Impl>();
    ASSERT_EQ(0, impl->set_service_deadline_ms(kHeldMs));
    ASSERT_EQ(0, impl->start(static_cast<int>(kListenerId)));
    clockid_t requestThread;
    ASSERT_EQ(0, pthread_getcpuclockid(impl->mThread, &requestThread));
    ScriptedAppInfoService::Hold hold = mService->hold();

    const int64_t cpuBefore = nsOn(requestThread);
    const int64_t sent = nsOn(CLOCK_MONOTONIC);
    EXPECT_EQ(responseBytes(kGeneric, TEEC_UUID{}), lookup(10000).response);
    const int64_t held = nsOn(CLOCK_MONOTONIC) - sent;
    const int64_t cpu = nsOn(requestThread) - cpuBefore;
    EXPECT_GE(held, kHeldMs * 1000 * 1000);
    EXPECT_LT(cpu, held / 10) << "the request thread ran " << cpu / 1000 << " us of the "
                              << held / 1000 << " us it waited for the held call";

    releaseAbandonedCall(hold);
    ASSERT_TRUE(ravlink_host::waitForReceivePending(kListenerId, kWait));
    EXPECT_EQ(0, impl->stop());
}

// A call the listener gave up on keeps its worker, and with it the client and the client's proxy
// of the service, until it returns; the next stop() in the process, of any listener, frees them.
TEST_F(ServiceDeadlineTest, ClientOfAReturnedCallIsFreedByALaterStop) {
    auto impl = std::make_shared<UIDLookupListener::Impl>();
    ASSERT_EQ(0, impl->set_service_deadline_ms(kDeadlineMs));
    ASSERT_EQ(0, impl->start(static_cast<int>(kListenerId)));
    const std::weak_ptr<GetAppInfoForTA> client = impl->mGetAppInfo;
    // The service's proxy in this process, which the client holds: the one a lookup gets now.
    const android::wp<android::IBinder> proxy = android::defaultServiceManager()->checkService(
            android::String16(kClientAppInfoServiceName));
    ASSERT_NE(nullptr, proxy.promote());
    ScriptedAppInfoService::Hold hold = mService->hold();
    EXPECT_EQ(responseBytes(kGeneric, TEEC_UUID{}), lookup(10000).response);
    ASSERT_TRUE(ravlink_host::waitForReceivePending(kListenerId, kWait));
    EXPECT_EQ(0, impl->stop());
    impl.reset();
    releaseAbandonedCall(hold);

    UIDLookupListener::Impl later;
    EXPECT_EQ(static_cast<int>(TEEC_ERROR_GENERIC), later.stop());  // nothing registered
    EXPECT_TRUE(client.expired()) << "the client is still alive";
    EXPECT_TRUE(proxy.promote() == nullptr) << "the proxy of the service is still alive";
}

TEST_F(ServiceDeadlineTest, DeadlineIsSetBeforeStartWithinItsRange) {
    const struct {
        int64_t deadlineMs;
        int result;
    } cases[] = {
            {1, 0},
            {UIDLookupListener::Impl::kDefaultServiceDeadlineMs, 0},
            {UIDLookupListener::Impl::kMaxServiceDeadlineMs, 0},
            {0, static_cast<int>(TEEC_ERROR_BAD_PARAMETERS)},
            {-1, static_cast<int>(TEEC_ERROR_BAD_PARAMETERS)},
            {UIDLookupListener::Impl::kMaxServiceDeadlineMs + 1,
             static_cast<int>(TEEC_ERROR_BAD_PARAMETERS)},
            {INT64_MAX, static_cast<int>(TEEC_ERROR_BAD_PARAMETERS)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deadlineMs);
        UIDLookupListener listener(kListenerId);
        EXPECT_EQ(c.result, listener.set_service_deadline_ms(c.deadlineMs));
        UIDLookupListener::Impl impl;
        EXPECT_EQ(c.result, impl.set_service_deadline_ms(c.deadlineMs));
        EXPECT_EQ(c.result == 0 ? c.deadlineMs : UIDLookupListener::Impl::kDefaultServiceDeadlineMs,
                  impl.mServiceDeadlineMs);
    }
    clearLog();

    // Registered, the request thread reads it: refused, and the one in force stays.
    ASSERT_NO_FATAL_FAILURE(startWithDeadline(kDeadlineMs));
    EXPECT_EQ(static_cast<int>(TEEC_ERROR_GENERIC), mListener->set_service_deadline_ms(1));
    ScriptedAppInfoService::Hold hold = mService->hold();
    clearLog();
    EXPECT_EQ(responseBytes(kGeneric, TEEC_UUID{}), lookup(10000).response);
    EXPECT_GE(millisecondsIn(lines().at(1),
                             "get_uuid_from_uid: CalvorinService has not answered for uid(10000) "
                             "in ",
                             " ms."),
              kDeadlineMs);
    releaseAbandonedCall(hold);
}

}  // namespace
}  // namespace morrowgate::testing
