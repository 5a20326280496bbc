// The listener under load and faults: many lives with secure-world threads sending throughout,
// interrupted receives, a dying service, a slow service while stopping. Bounded in count; every
// wait has a generous timeout that only guards against a hang.

#include <errno.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "ListenerFixture.h"
#include "ServiceRegistration.h"
#include "Tally.h"

namespace morrowgate::testing {
namespace {

using ravlink_host::Outcome;

constexpr int kCycles = 2000;
constexpr int kSenders = 3;

class StressTest : public ListenerTest {
protected:
    void SetUp() override {
        mApps->setEntry(10000, appEntry({"com.example.app"}, digestBytes(0)));
        publishService();
        mAppAnswer =
                responseBytes(0, derivedUuid(applicationName({"com.example.app"}, digestBytes(0))));
        mSystemAnswer = responseBytes(0, derivedUuid("1"));
    }

    // What a request for |uid| must get back when answered.
    const std::vector<uint8_t>& answerFor(uint32_t uid) const {
        return uid == 10000 ? mAppAnswer : mSystemAnswer;
    }

    std::vector<uint8_t> mAppAnswer;
    std::vector<uint8_t> mSystemAnswer;
    const std::vector<uint8_t> mRefused = responseBytes(TEEC_ERROR_GENERIC, TEEC_UUID{});
};

// Senders run for the whole test while the listener is started and destroyed over and over,
// each time with an app uid's call held in the service.
// Every request ends answered with the right bytes, the held one refused because the listener
// stopped, unanswered because it was never delivered, or refused at once because no listener
// was registered: none is lost or answered twice.
TEST_F(StressTest, StartStopCyclesWithSendersThroughoutLoseNoAnswer) {
    Tally tally;
    std::atomic<bool> sending{true};
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (uint32_t n = 0; sending.load(); ++n) {
                const uint32_t uid = (n + s) % 2 ? 10000 : 1;
                const std::vector<uint8_t> request = requestBytes(CMD_GET_UUID_FROM_UID, uid);
                const ravlink_host::Reply reply = ravlink_host::sendRequest(
                        kListenerId, request.data(), request.size(), kWait);
                switch (reply.outcome) {
                    case Outcome::Answered:
                        if (reply.response == answerFor(uid)) {
                            ++tally.answered;
                        } else if (uid == 10000 && reply.response == mRefused) {
                            ++tally.refusedStopping;
                        } else {
                            ++tally.wrong;
                        }
                        break;
                    case Outcome::Unanswered:
                        ++(reply.delivered ? tally.deliveredUnanswered : tally.unanswered);
                        break;
                    case Outcome::NoListener:
                        ++tally.noListener;
                        std::this_thread::yield();  // between two lives of the listener
                        break;
                    case Outcome::TimedOut:
                        ++tally.wrong;  // a hang: nothing may be left waiting
                        break;
                }
            }
        });
    }
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        startListener();
        // Stop meets a request in flight: an app uid held in the service, which it refuses at
        // the stop's bound. Requests keep arriving behind it.
        ScriptedAppInfoService::Hold hold = mService->hold();
        ASSERT_TRUE(mService->waitForHeldCalls(1, kWait)) << "cycle " << cycle;
        clearLog();
        mListener.reset();
        releaseAbandonedCall(hold);
    }
    sending = false;
    for (std::thread& sender : senders) sender.join();

    EXPECT_EQ(0u, tally.wrong.load());
    EXPECT_EQ(0u, tally.deliveredUnanswered.load());
    // The held request of each life, and nothing else: the thread takes no other while stopping.
    EXPECT_EQ(static_cast<size_t>(kCycles), tally.refusedStopping.load());
    // Each send the channel recorded answered exactly one request the senders saw answered.
    EXPECT_EQ(ravlink_host::callCount(ravlink_host::Call::Send),
              tally.answered.load() + tally.refusedStopping.load());
    RecordProperty("answered", static_cast<int>(tally.answered.load()));
    RecordProperty("unanswered", static_cast<int>(tally.unanswered.load()));
}

// Interrupted receives come in bursts while requests keep arriving: every request is answered.
TEST_F(StressTest, BurstsOfInterruptedReceivesLoseNoRequest) {
    startListener();
    constexpr int kBursts = 200;
    for (int burst = 0; burst < kBursts; ++burst) {
        for (int i = 0; i < burst % 5 + 1; ++i) ravlink_host::scriptReceiveFailure(-1, EINTR);
        std::vector<ravlink_host::Ticket> tickets;
        for (uint32_t uid : {1u, 10000u, 1u}) {
            const std::vector<uint8_t> request = requestBytes(CMD_GET_UUID_FROM_UID, uid);
            tickets.push_back(ravlink_host::submit(kListenerId, request.data(), request.size()));
        }
        for (size_t i = 0; i < tickets.size(); ++i) {
            const ravlink_host::Reply reply = ravlink_host::await(tickets[i], kWait);
            ASSERT_EQ(Outcome::Answered, reply.outcome) << "burst " << burst;
            EXPECT_EQ(answerFor(i == 1 ? 10000 : 1), reply.response);
        }
        if (burst % 50 == 0) clearLog();
    }
}

// The service dies while senders run: app uids are refused from then on, system uids still
// answered, and nothing waits forever.
TEST_F(StressTest, ServiceDeathMidRunRefusesAppUidsAndHangsNothing) {
    startListener();
    const std::vector<uint8_t> refused = responseBytes(0xFFFF0000u, TEEC_UUID{});
    std::atomic<bool> dead{false};
    std::atomic<size_t> wrong{0};
    std::atomic<size_t> afterDeath{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (int n = 0; n < 300; ++n) {
                const uint32_t uid = (n + s) % 2 ? 10000 : 1;
                const bool deadBefore = dead.load();
                const std::vector<uint8_t> request = requestBytes(CMD_GET_UUID_FROM_UID, uid);
                const ravlink_host::Reply reply = ravlink_host::sendRequest(
                        kListenerId, request.data(), request.size(), kWait);
                if (reply.outcome != Outcome::Answered) {
                    ++wrong;
                } else if (uid == 1 || !deadBefore) {
                    // Before the death an app uid may get either answer, depending on timing.
                    if (reply.response != answerFor(uid) &&
                        !(uid == 10000 && reply.response == refused)) {
                        ++wrong;
                    }
                } else {
                    ++afterDeath;
                    if (reply.response != refused) ++wrong;
                }
            }
        });
    }
    ASSERT_TRUE(ravlink_host::waitForCalls(ravlink_host::Call::Send, 100, kWait));
    ASSERT_EQ(android::OK, sample::killSampleService());
    dead = true;
    for (std::thread& sender : senders) sender.join();
    EXPECT_EQ(0u, wrong.load());
    EXPECT_GT(afterDeath.load(), 0u);
}

// A service call held while the listener is destroyed: the destruction waits for it no longer
// than its bound, the request is refused on a live handle, and requests queued behind it are never
// delivered, so left unanswered rather than sent on a dead handle.
TEST_F(StressTest, HeldServiceCallDuringStopIsRefusedBeforeUnregistering) {
    for (int round = 0; round < 50; ++round) {
        startListener();
        ScriptedAppInfoService::Hold hold = mService->hold();
        const std::vector<uint8_t> app = requestBytes(CMD_GET_UUID_FROM_UID, 10000);
        const std::vector<uint8_t> system = requestBytes(CMD_GET_UUID_FROM_UID, 1);
        const ravlink_host::Ticket slow = ravlink_host::submit(kListenerId, app.data(), app.size());
        ASSERT_TRUE(mService->waitForHeldCalls(1, kWait));
        const ravlink_host::Ticket queued =
                ravlink_host::submit(kListenerId, system.data(), system.size());

        clearLog();
        mListener.reset();
        EXPECT_EQ(1u, mService->heldCallCount());

        const ravlink_host::Reply slowReply = ravlink_host::await(slow, kWait);
        ASSERT_EQ(Outcome::Answered, slowReply.outcome);
        EXPECT_EQ(mRefused, slowReply.response);
        const ravlink_host::Reply queuedReply = ravlink_host::await(queued, kWait);
        EXPECT_EQ(Outcome::Unanswered, queuedReply.outcome);
        EXPECT_FALSE(queuedReply.delivered);
        EXPECT_FALSE(ravlink_host::isRegistered(kListenerId));
        releaseAbandonedCall(hold);
    }
}

// Destroying a listener whose unregistration fails leaves it serving, with no use after free.
TEST_F(StressTest, FailedUnregistrationAtDestructionKeepsServing) {
    startListener();
    ravlink_host::scriptUnregistrationFailure(3);
    mListener.reset();
    for (int n = 0; n < 200; ++n) {
        const uint32_t uid = n % 2 ? 10000 : 1;
        const ravlink_host::Reply reply = lookup(uid);
        ASSERT_EQ(Outcome::Answered, reply.outcome);
        EXPECT_EQ(answerFor(uid), reply.response);
    }
    // Drop the orphaned registration once its thread waits in a receive, and let it end.
    ASSERT_TRUE(ravlink_host::waitForReceivePending(
            kListenerId, kWait, ravlink_host::callCount(ravlink_host::Call::Send) + 1));
    clearLog();
    ravlink_host::reset();  // the orphaned listener's thread ends; its Impl stays alive
    EXPECT_TRUE(mLog.waitForText("Exiting UIDLookupListener::dispatch", kWait));
}

}  // namespace
}  // namespace morrowgate::testing
