// Stopping while the request thread has committed to a receive but not yet entered it. The
// receive is held at its entry by the executable's own definition (ChannelGate), so the moment
// that stop() cannot observe is produced on purpose rather than by chance.

#include <errno.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <gmock/gmock.h>

#include "ChannelGate.h"
#include "ListenerFixture.h"

namespace morrowgate::testing {
namespace {

using ravlink_host::Call;
using ravlink_host::Outcome;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr std::chrono::nanoseconds kGrace{UIDLookupListener::Impl::StopHandshake::kReceiveGraceNs};
constexpr uint32_t kUnknownCommand = 0x2000;

long long micros(gate::Clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
}

class StopWindowTest : public ListenerTest {
protected:
    void SetUp() override {
        publishService();
        startListener();
    }
    void TearDown() override {
        gate::reset();  // lets a receive still held go on, so that the destruction can end
        if (mDestroyer.joinable()) mDestroyer.join();
    }

    // Lets a request for an unknown command end the pending receive and holds the next one.
    // The held receive's commitment then lies between that return and its entry.
    void holdTheReceiveAfterARequest(gate::Release how) {
        ASSERT_TRUE(ravlink_host::waitForReceivePending(kListenerId, kWait));
        gate::holdReceive(1, how);
        const std::vector<uint8_t> request = requestBytes(kUnknownCommand, 0);
        mUnanswered = ravlink_host::submit(kListenerId, request.data(), request.size());
        ASSERT_TRUE(gate::waitUntilHeld(kWait));
    }

    // Destroys the listener on a thread of its own; the time it began.
    gate::Clock::time_point destroyInTheBackground() {
        const gate::Clock::time_point began = gate::Clock::now();
        mDestroyer = std::thread([this] { mListener.reset(); });
        return began;
    }

    ravlink_host::Ticket mUnanswered = 0;
    std::thread mDestroyer;
};

// The entry is held past the grace period: stop() waits the grace out, then unregisters with the
// receive still held, and the late receive fails at once, as the channel must make it.
TEST_F(StopWindowTest, EntryDelayedBeyondTheGraceMeetsTheUnregistrationAndFailsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(holdTheReceiveAfterARequest(gate::Release::WhenOpened));
    const gate::Clock::time_point stopBegan = destroyInTheBackground();
    ASSERT_TRUE(ravlink_host::waitForCalls(Call::Unregistration, 1, kWait));
    gate::open();
    mDestroyer.join();

    const gate::Timeline timeline = gate::timeline();
    EXPECT_TRUE(timeline.heldAtUnregistration);
    // The commitment came after the previous receive returned, and the unregistration no
    // earlier than the grace period after the commitment.
    EXPECT_GE(micros(timeline.unregistered - timeline.previousReturn), micros(kGrace));
    printf("entry held past the grace (%lld us): unregistered %lld us after stop() began, "
           "%lld us after the receive was held\n",
           micros(kGrace), micros(timeline.unregistered - stopBegan),
           micros(timeline.unregistered - timeline.held));

    EXPECT_THAT(ravlink_host::takeViolations(),
                ElementsAre(HasSubstr("Ravlink_receive_req: handle")));
    EXPECT_THAT(lines(), Contains(errorLine(" Ravlink_rcv_req failed: ret value: -1\n")));
    EXPECT_THAT(lines(), Contains(debugLine("Exiting UIDLookupListener::dispatch")));
    EXPECT_EQ(0u, ravlink_host::callCount(Call::Send));
    EXPECT_EQ(Outcome::Unanswered, ravlink_host::await(mUnanswered, kWait).outcome);
}

// The entry is delayed only until stop() has begun, less than the grace period: the receive
// reaches the channel while the listener is still registered, and the unregistration ends it.
TEST_F(StopWindowTest, EntryDelayedLessThanTheGraceReachesTheChannelBeforeTheUnregistration) {
    ASSERT_NO_FATAL_FAILURE(holdTheReceiveAfterARequest(gate::Release::WhenStopBegins));
    const gate::Clock::time_point stopBegan = destroyInTheBackground();
    mDestroyer.join();

    const gate::Timeline timeline = gate::timeline();
    printf("entry delayed until stop() began: forwarded %lld us after the previous receive "
           "returned (grace %lld us); unregistered %lld us after stop() began\n",
           micros(timeline.forwarded - timeline.previousReturn), micros(kGrace),
           micros(timeline.unregistered - stopBegan));
    if (timeline.forwarded - timeline.previousReturn >= kGrace) {
        ravlink_host::takeViolations();
        GTEST_SKIP() << "the request thread was kept off the CPU longer than the grace period, "
                        "so this run cannot show the ordering";
    }
    EXPECT_FALSE(timeline.heldAtUnregistration);
    EXPECT_GT((timeline.unregistered - timeline.forwarded).count(), 0);
    EXPECT_GE(micros(timeline.unregistered - timeline.previousReturn), micros(kGrace));

    // The held receive was pending in the channel when the unregistration woke it.
    const std::vector<ravlink_host::ReceiveRecord> receives = ravlink_host::receives();
    ASSERT_EQ(2u, receives.size());
    EXPECT_EQ(-1, receives[1].result);
    EXPECT_EQ(ECANCELED, receives[1].error);
    EXPECT_THAT(lines(), Contains(errorLine(" Ravlink_rcv_req failed: ret value: -1\n")));
    EXPECT_EQ(Outcome::Unanswered, ravlink_host::await(mUnanswered, kWait).outcome);
    // A receive on the dead handle would be a violation, which the fixture reports.
}

// The held receive, once let go, is interrupted: stop() learns of its return at once rather than
// waiting the grace period out, and the thread ends without another receive.
TEST_F(StopWindowTest, ReceiveInterruptedInTheGracePeriodEndsTheWaitAtOnce) {
    ASSERT_NO_FATAL_FAILURE(holdTheReceiveAfterARequest(gate::Release::WhenStopBegins));
    ravlink_host::scriptReceiveFailure(-1, EINTR);  // met by the held receive
    destroyInTheBackground();
    mDestroyer.join();

    const gate::Timeline timeline = gate::timeline();
    if (timeline.forwarded - timeline.previousReturn >= kGrace) {
        ravlink_host::takeViolations();
        GTEST_SKIP() << "the request thread was kept off the CPU longer than the grace period";
    }
    // The gate lets the receive go at stop()'s first line; a thread that retries before stop()
    // holds it back commits to a third receive, which the grace period then covers.
    if (ravlink_host::callCount(Call::Receive) > 2) {
        GTEST_SKIP() << "the request thread retried before stop() held it back, so this run "
                        "cannot show the ordering";
    }
    // The commitment came after the previous return; waiting the grace out from it would put
    // the unregistration a whole grace period after that return.
    EXPECT_LT(micros(timeline.unregistered - timeline.previousReturn), micros(kGrace));
    EXPECT_THAT(lines(),
                Contains(debugLine(" Ravlink_rcv_req got restartsys, resending the request\n")));
    EXPECT_EQ(2u, ravlink_host::callCount(Call::Receive));
    EXPECT_EQ(Outcome::Unanswered, ravlink_host::await(mUnanswered, kWait).outcome);
}

struct GraceDelivery {
    uint32_t uid;
    std::vector<uint8_t> answer;
    const char* errorLine;  // logged by the lookup, or null
    // An application uid: the gate lets the receive go at stop()'s first line, so the lookup may
    // still ask the service before stop() holds the service's worker back. The request is then
    // answered by the service's answer, or refused while stopping after it asked; either way it
    // is answered before the unregistration.
    std::vector<uint8_t> answerIfAsked;
};

// A request waits in the channel while the receive's entry is held until stop() has begun: the
// receive delivers it in the grace period, and it is answered before the listener unregisters,
// an application uid with a refusal, since the service is not waited for while stopping.
TEST_F(StopWindowTest, RequestDeliveredInTheGracePeriodIsAnsweredBeforeTheUnregistration) {
    mApps->setEntry(10000, appEntry({"com.example.app"}, digestBytes(0)));
    const GraceDelivery cases[] = {
            {1000, responseBytes(0, derivedUuid("1000")), nullptr, {}},
            {10000, responseBytes(TEEC_ERROR_GENERIC, TEEC_UUID{}),
             "get_uuid_from_uid: stopping: uid(10000) refused after 0 ms without an answer from "
             "CalvorinService.",
             responseBytes(0, derivedUuid(applicationName({"com.example.app"}, digestBytes(0))))},
    };
    for (const GraceDelivery& c : cases) {
        SCOPED_TRACE(c.uid);
        if (!mListener) startListener();
        clearLog();  // the gate lets the receive go on at the first "stop" it finds logged
        ASSERT_NO_FATAL_FAILURE(holdTheReceiveAfterARequest(gate::Release::WhenStopBegins));
        const std::vector<uint8_t> request = requestBytes(CMD_GET_UUID_FROM_UID, c.uid);
        const ravlink_host::Ticket ticket =
                ravlink_host::submit(kListenerId, request.data(), request.size());
        destroyInTheBackground();
        mDestroyer.join();

        const gate::Timeline timeline = gate::timeline();
        if (timeline.forwarded - timeline.previousReturn >= kGrace) {
            ravlink_host::takeViolations();
            ravlink_host::await(ticket, kWait);
            GTEST_SKIP() << "the request thread was kept off the CPU longer than the grace "
                            "period, so this run cannot show the ordering";
        }
        const ravlink_host::Reply reply = ravlink_host::await(ticket, kWait);
        ASSERT_EQ(Outcome::Answered, reply.outcome);
        EXPECT_THAT(lines(), Contains(debugLine("received command id = 0x1000")));
        if (c.answerIfAsked.empty() || mService->callCount() == 0) {
            EXPECT_EQ(c.answer, reply.response);
            if (c.errorLine != nullptr) {
                EXPECT_THAT(lines(), Contains(errorLine(c.errorLine)));
            }
            EXPECT_EQ(0u, mService->callCount()) << "the service is not asked while stopping";
        } else {
            EXPECT_EQ(1u, mService->callCount());
            if (reply.response != c.answerIfAsked) {
                EXPECT_EQ(c.answer, reply.response);
                EXPECT_EQ(1u, mLog.countWithPrefix("get_uuid_from_uid: stopping: uid(10000) "
                                                   "refused after "));
            }
        }
        EXPECT_GT((timeline.unregistered - timeline.forwarded).count(), 0);
        EXPECT_EQ(Outcome::Unanswered, ravlink_host::await(mUnanswered, kWait).outcome);
        gate::reset();
    }
}

}  // namespace
}  // namespace morrowgate::testing
