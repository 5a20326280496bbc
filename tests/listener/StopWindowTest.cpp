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

}  // namespace
}  // namespace morrowgate::testing
