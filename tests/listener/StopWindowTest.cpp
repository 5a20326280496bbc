// Stopping while the request thread has committed to a receive but not yet entered it, or while
// stop() has decided to unregister but not yet done so. The receive and the unregistration are
// held at their entry by the executable's own definitions (ChannelGate), so the moments that one
// thread cannot observe of the other are produced on purpose rather than by chance.

#include <errno.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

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
// waiting the grace period out, and the thread ends without another receive. The gate orders
// both threads, however long either is kept off the CPU: the receive goes on only once stop()
// has logged its first line, by which time it holds new receives back, and the unregistration
// only once the interrupted receive has returned.
TEST_F(StopWindowTest, ReceiveInterruptedInTheGracePeriodEndsTheWaitAtOnce) {
    ASSERT_NO_FATAL_FAILURE(holdTheReceiveAfterARequest(gate::Release::WhenStopBegins));
    ravlink_host::scriptReceiveFailure(-1, EINTR);  // met by the held receive
    gate::holdUnregistration(gate::Release::WhenTheHeldReceiveReturns);
    destroyInTheBackground();
    mDestroyer.join();

    const gate::Timeline timeline = gate::timeline();
    // Waiting the grace out from the commitment, which came before the held receive was
    // entered, would put the unregistration most of a grace period after the return. Sooner
    // than the return it comes only when the grace had run out before the receive went on.
    EXPECT_LT(micros(timeline.unregistered - timeline.heldReturn), micros(kGrace) / 2);
    EXPECT_THAT(lines(),
                Contains(debugLine(" Ravlink_rcv_req got restartsys, resending the request\n")));
    EXPECT_EQ(2u, ravlink_host::callCount(Call::Receive));
    EXPECT_EQ(Outcome::Unanswered, ravlink_host::await(mUnanswered, kWait).outcome);
}

// A request waits in the channel while the receive's entry is held until stop() has begun: the
// receive delivers it in the grace period, and it is answered before the listener unregisters,
// an application uid with the service's answer, which a stop still asks for.
TEST_F(StopWindowTest, RequestDeliveredInTheGracePeriodIsAnsweredBeforeTheUnregistration) {
    mApps->setEntry(10000, appEntry({"com.example.app"}, digestBytes(0)));
    const struct {
        uint32_t uid;
        std::vector<uint8_t> answer;
        size_t serviceCalls;
    } cases[] = {
            {1000, responseBytes(0, derivedUuid("1000")), 0},
            {10000,
             responseBytes(0, derivedUuid(applicationName({"com.example.app"}, digestBytes(0)))),
             1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        if (!mListener) startListener();
        mService->clearCalls();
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
        EXPECT_EQ(c.answer, reply.response);
        EXPECT_THAT(lines(), Contains(debugLine("received command id = 0x1000")));
        EXPECT_EQ(c.serviceCalls, mService->callCount());
        EXPECT_EQ(0u, mLog.countWithPrefix("get_uuid_from_uid: stopping: "));
        EXPECT_GT((timeline.unregistered - timeline.forwarded).count(), 0);
        EXPECT_EQ(Outcome::Unanswered, ravlink_host::await(mUnanswered, kWait).outcome);
        gate::reset();
    }
}

// A request reaches the pending receive after stop() has decided to unregister, before the
// channel has: the thread must learn how the unregistration went before it answers. Unregistered,
// the request can no longer be answered and is dropped, with no send on the dead handle; still
// registered, it is answered, and the listener goes on serving until a later stop().
TEST_F(StopWindowTest, RequestDeliveredWhileUnregisteringWaitsForTheUnregistrationsResult) {
    stopListener();
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the unregistration fails" : "the unregistration succeeds");
        auto impl = std::make_shared<UIDLookupListener::Impl>();
        ASSERT_EQ(0, impl->start(static_cast<int>(kListenerId)));
        ASSERT_TRUE(ravlink_host::waitForReceivePending(kListenerId, kWait));
        ravlink_host::clearRecords();
        clearLog();
        if (fails) ravlink_host::scriptUnregistrationFailure(-5);
        gate::holdUnregistration(gate::Release::WhenOpened);
        int stopped = 0;
        std::thread stopper([&] { stopped = impl->stop(); });
        ASSERT_TRUE(gate::waitUntilUnregistrationHeld(kWait));
        const size_t returns = gate::receiveReturns();
        const std::vector<uint8_t> request = requestBytes(CMD_GET_UUID_FROM_UID, 1000);
        const ravlink_host::Ticket ticket =
                ravlink_host::submit(kListenerId, request.data(), request.size());
        EXPECT_TRUE(gate::waitForReceiveReturns(returns + 1, kWait));
        gate::open();
        stopper.join();

        const ravlink_host::Reply reply = ravlink_host::await(ticket, kWait);
        EXPECT_TRUE(reply.delivered);
        if (fails) {
            EXPECT_EQ(-5, stopped);
            ASSERT_EQ(Outcome::Answered, reply.outcome);
            EXPECT_EQ(responseBytes(0, derivedUuid("1000")), reply.response);
            EXPECT_TRUE(ravlink_host::waitForReceivePending(kListenerId, kWait));
            EXPECT_EQ(0, impl->stop());
        } else {
            EXPECT_EQ(0, stopped);
            EXPECT_EQ(Outcome::Unanswered, reply.outcome);
            EXPECT_THAT(lines(), Contains(debugLine("dropping command id = 0x1000: the listener "
                                                    "has been unregistered")));
            EXPECT_EQ(0u, ravlink_host::callCount(Call::Send));
        }
        EXPECT_FALSE(ravlink_host::isRegistered(kListenerId));
        EXPECT_THAT(ravlink_host::takeViolations(), ::testing::IsEmpty());
        gate::reset();
    }
}

}  // namespace
}  // namespace morrowgate::testing
