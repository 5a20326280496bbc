// Requests from the secure world and their outcomes, the wake of a pending receive, and reset.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "ChannelTestSupport.h"

namespace morrowgate::testing {
namespace {

using ravlink_host::Outcome;
using ravlink_host::Ticket;

// Runs whole exchanges over the one listener the base fixture registers: a request enters from the
// secure-world side, is received through mHandle, is answered, and its outcome comes back through
// a ticket or a blocking send. Where the order matters, both sides run on the test thread; where a
// call has to block, one side moves to a ListenerThread and the test waits on a sync point before
// going on. Results written by such a thread are read only after it has been joined. The
// ravlink_host state is shared by both sides, so sends, receives and settings made earlier in a
// test count later in it.
class ChannelRoundTripTest : public RegisteredListenerTest {
protected:
    void TearDown() override {
        // Unregistering ends the echo listener's pending receive, and with it the thread. It
        // waits until that receive is pending: one about to be made would meet a dead handle.
        if (mEchoListener) {
            // An EXPECT and not an ASSERT, because an early return here would skip the base
            // teardown and leave the pending receive without its wake.
            EXPECT_TRUE(ravlink_host::waitForReceivePending(kChannelListenerId, kGuard));
        }
        // The base teardown has to come first: dropping the thread object before the
        // unregistration would wait for a loop whose receive nothing has ended.
        RegisteredListenerTest::TearDown();
        mEchoListener.reset();
    }

    // A listener loop that answers every request until its receive fails.
    void startEchoListener() {
        // The handle is captured by value, so the loop never reads the fixture's member while the
        // test thread may be using or changing it.
        mEchoListener = std::make_unique<ListenerThread>([handle = mHandle] {
            for (;;) {
                const Received received = receiveOnce(handle);
                // A failed receive is the only way out of the loop, so a test that starts it
                // depends on the unregistration in TearDown.
                if (received.result != 0) return;
                EXPECT_EQ(0, sendBytes(handle, answerTo(received.bytes)));
            }
        });
    }

    // Null unless the test called startEchoListener, which is how TearDown knows whether there is
    // a pending receive to wait for.
    std::unique_ptr<ListenerThread> mEchoListener;
};

TEST_F(ChannelRoundTripTest, ListenerResponseReachesTheWaitingSecureWorld) {
    // Declared before the thread that writes it, so it outlives that thread.
    Received seen;
    ListenerThread listener([&] {
        seen = receiveOnce(mHandle);
        if (seen.result == 0) {
            EXPECT_EQ(0, sendBytes(mHandle, answerTo(seen.bytes)));
        }
    });
    const Bytes request = requestFor(9);
    // Blocks until the answer arrives. Either side may get there first: the request waits in the
    // queue, or the receive waits for the request.
    const ravlink_host::Reply reply =
            ravlink_host::sendRequest(kChannelListenerId, request.data(), request.size(), kGuard);
    // The reply can arrive while the listener thread is still finishing, so the join must come
    // before the checks on seen.
    listener.join();

    EXPECT_EQ(0, seen.result);
    EXPECT_EQ(request, seen.bytes);
    EXPECT_EQ(Outcome::Answered, reply.outcome);
    EXPECT_EQ(answerTo(request), reply.response);
    ASSERT_EQ(1u, ravlink_host::sends().size());
    EXPECT_EQ(answerTo(request), ravlink_host::sends()[0].bytes);
}

TEST_F(ChannelRoundTripTest, ShortRequestArrivesFollowedByZeros) {
    // Eight bytes into a 20-byte buffer: the receive has to supply the remaining 12 as zeros.
    // Nonzero bytes from the buffer's earlier contents would fail the comparison.
    const Bytes request = {0x00, 0x10, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00};
    const Ticket ticket = submitBytes(kChannelListenerId, request);

    const Received received = receiveOnce(mHandle);
    ASSERT_EQ(0, received.result);
    Bytes expected = request;
    expected.resize(kBufferSize, 0);
    EXPECT_EQ(expected, received.bytes);

    EXPECT_EQ(0, sendBytes(mHandle, answerTo(received.bytes)));
    EXPECT_EQ(Outcome::Answered, ravlink_host::await(ticket, kGuard).outcome);
}

// An empty request, with or without a buffer behind it, arrives as a buffer of zeros.
TEST_F(ChannelRoundTripTest, EmptyRequestArrivesAsZeros) {
    static const uint8_t kUnused[1] = {0x77};
    for (const void* bytes :
         {static_cast<const void*>(nullptr), static_cast<const void*>(kUnused)}) {
        SCOPED_TRACE(bytes == nullptr ? "null request" : "request pointer with length 0");
        const Ticket ticket = ravlink_host::submit(kChannelListenerId, bytes, 0);
        const Received received = receiveOnce(mHandle);
        ASSERT_EQ(0, received.result);
        EXPECT_EQ(Bytes(kBufferSize, 0), received.bytes);
        EXPECT_EQ(0, sendBytes(mHandle, answerTo(received.bytes)));
        EXPECT_EQ(Outcome::Answered, ravlink_host::await(ticket, kGuard).outcome);
    }
}

TEST_F(ChannelRoundTripTest, ConcurrentSecureWorldThreadsEachGetTheAnswerToTheirOwnRequest) {
    startEchoListener();
    // Multiples of 31 from 0 to 217 fit in a uint8_t without wrapping, so the eight seeds differ
    // and a reply handed to the wrong sender is noticed.
    constexpr int kSenders = 8;
    std::vector<ravlink_host::Reply> replies(kSenders);
    {
        // The inner scope ends the sender threads before the replies are read. The replies vector
        // has its full size beforehand and each thread writes only its own element, so no lock is
        // needed.
        std::vector<std::unique_ptr<ListenerThread>> senders;
        for (int i = 0; i < kSenders; ++i) {
            senders.push_back(std::make_unique<ListenerThread>([&replies, i] {
                const Bytes request = requestFor(static_cast<uint8_t>(i * 31));
                replies[i] = ravlink_host::sendRequest(kChannelListenerId, request.data(),
                                                       request.size(), kGuard);
            }));
        }
    }
    for (int i = 0; i < kSenders; ++i) {
        EXPECT_EQ(Outcome::Answered, replies[i].outcome) << "sender " << i;
        EXPECT_EQ(answerTo(requestFor(static_cast<uint8_t>(i * 31))), replies[i].response)
                << "sender " << i;
    }
    // One send for each sender: no request was answered twice or lost.
    EXPECT_EQ(static_cast<size_t>(kSenders), ravlink_host::sends().size());
}

// Never received, so never delivered: the listener could not have answered it.
TEST_F(ChannelRoundTripTest, QueuedRequestIsUnansweredOnceTheListenerUnregisters) {
    const Ticket ticket = submitBytes(kChannelListenerId, requestFor(1));
    ASSERT_EQ(0, Ravlink_unregister_listener(mHandle));
    // The ticket stays usable after the listener is gone, and await reports the outcome instead of
    // running into the guard time.
    const ravlink_host::Reply reply = ravlink_host::await(ticket, kGuard);
    EXPECT_EQ(Outcome::Unanswered, reply.outcome);
    EXPECT_FALSE(reply.delivered);
}

TEST_F(ChannelRoundTripTest, ReceivedRequestIsUnansweredOnceTheListenerUnregisters) {
    const Ticket ticket = submitBytes(kChannelListenerId, requestFor(1));
    ASSERT_EQ(0, receiveOnce(mHandle).result);
    // The secure world may be waiting already or not; either way it learns at once.
    ravlink_host::Reply reply;
    // Only this thread writes reply, and the test reads it after the join.
    ListenerThread secureWorld([&] { reply = ravlink_host::await(ticket, kGuard); });
    ASSERT_EQ(0, Ravlink_unregister_listener(mHandle));
    secureWorld.join();
    EXPECT_EQ(Outcome::Unanswered, reply.outcome);
    EXPECT_TRUE(reply.delivered) << "received while registered, then left without a response";
    EXPECT_TRUE(reply.response.empty());
}

TEST_F(ChannelRoundTripTest, ResponseAnswersTheRequestReceivedLastAndEarlierOnesGoUnanswered) {
    const Ticket first = submitBytes(kChannelListenerId, requestFor(1));
    const Ticket second = submitBytes(kChannelListenerId, requestFor(2));
    ASSERT_EQ(requestFor(1), receiveOnce(mHandle).bytes);
    // Taking the second request without answering the first gives the first one up, so its await
    // below finishes before any response has been sent.
    ASSERT_EQ(requestFor(2), receiveOnce(mHandle).bytes);
    const ravlink_host::Reply skipped = ravlink_host::await(first, kGuard);
    EXPECT_EQ(Outcome::Unanswered, skipped.outcome);
    EXPECT_TRUE(skipped.delivered);

    EXPECT_EQ(0, sendBytes(mHandle, answerTo(requestFor(2))));
    const ravlink_host::Reply reply = ravlink_host::await(second, kGuard);
    EXPECT_EQ(Outcome::Answered, reply.outcome);
    EXPECT_TRUE(reply.delivered);
    EXPECT_EQ(answerTo(requestFor(2)), reply.response);
}

TEST_F(ChannelRoundTripTest, RequestToAnIdWithoutListenerHasNoListener) {
    const Bytes request = requestFor(5);
    // Two ways to have no listener: an id that was not registered in this test, and below, one
    // whose listener has since unregistered.
    EXPECT_EQ(Outcome::NoListener, ravlink_host::sendRequest(kChannelListenerId + 1, request.data(),
                                                             request.size(), kGuard)
                                           .outcome);
    ASSERT_EQ(0, Ravlink_unregister_listener(mHandle));
    EXPECT_EQ(Outcome::NoListener,
              ravlink_host::sendRequest(kChannelListenerId, request.data(), request.size(), kGuard)
                      .outcome);
}

TEST_F(ChannelRoundTripTest, TimedOutRequestIsWithdrawnBeforeTheListenerSeesIt) {
    const Bytes late = requestFor(6);
    // Nobody receives, so the 20 ms run out while the request is still queued. Were it left there,
    // the receive below would return requestFor(6) in place of requestFor(7).
    EXPECT_EQ(
            Outcome::TimedOut,
            ravlink_host::sendRequest(kChannelListenerId, late.data(), late.size(), 20ms).outcome);

    const Ticket next = submitBytes(kChannelListenerId, requestFor(7));
    EXPECT_EQ(requestFor(7), receiveOnce(mHandle).bytes);
    EXPECT_EQ(0, sendBytes(mHandle, answerTo(requestFor(7))));
    EXPECT_EQ(Outcome::Answered, ravlink_host::await(next, kGuard).outcome);
}

TEST_F(ChannelRoundTripTest, TimedOutRequestAlreadyReceivedMayStillBeAnswered) {
    const Ticket ticket = submitBytes(kChannelListenerId, requestFor(8));
    ASSERT_EQ(0, receiveOnce(mHandle).result);
    // The request has already left the queue, so the timeout cannot withdraw it. The late send
    // still returns 0 and is recorded, although the secure world has stopped waiting.
    EXPECT_EQ(Outcome::TimedOut, ravlink_host::await(ticket, 1ms).outcome);
    EXPECT_EQ(0, sendBytes(mHandle, answerTo(requestFor(8))));
    EXPECT_EQ(1u, ravlink_host::sends().size());
}

TEST_F(ChannelRoundTripTest, ReceivePendingSyncPointCountsReceives) {
    // No receive has been made yet, so the short wait has to run out.
    EXPECT_FALSE(ravlink_host::waitForReceivePending(kChannelListenerId, 1ms));
    startEchoListener();
    ASSERT_TRUE(ravlink_host::waitForReceivePending(kChannelListenerId, kGuard));
    // The last argument counts receives since the start and not those blocked at the moment: the
    // loop is still in its first, so asking for the second times out.
    EXPECT_FALSE(ravlink_host::waitForReceivePending(kChannelListenerId, 1ms, 2));

    const Bytes request = requestFor(3);
    ASSERT_EQ(Outcome::Answered,
              ravlink_host::sendRequest(kChannelListenerId, request.data(), request.size(), kGuard)
                      .outcome);
    // Having answered, the loop goes back to receive, which makes the second call. This wait also
    // covers the gap between the reply and that next receive.
    EXPECT_TRUE(ravlink_host::waitForReceivePending(kChannelListenerId, kGuard, 2));
    EXPECT_TRUE(ravlink_host::waitForCalls(ravlink_host::Call::Send, 1, kGuard));
}

// When setWake is false the test leaves the wake setting alone, and error is then the default
// errno it expects.
struct WakeCase {
    const char* name;
    bool setWake;
    int error;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const WakeCase& c, std::ostream* os) {
    *os << c.name;
}

class ChannelUnregisterWakeTest : public RegisteredListenerTest,
                                  public ::testing::WithParamInterface<WakeCase> {};

TEST_P(ChannelUnregisterWakeTest, PendingReceiveFailsWhenItsHandleIsUnregistered) {
    const WakeCase& c = GetParam();
    // Must be set before the unregistration that uses it. Both cases expect a result of -1, so
    // only the errno tells them apart.
    if (c.setWake) ravlink_host::setUnregisterWake(-1, c.error);
    Received woken;
    ListenerThread listener([&] { woken = receiveOnce(mHandle); });
    // Without this wait the unregistration could come first, and the receive would then be a call
    // on a dead handle and not one that gets woken.
    ASSERT_TRUE(ravlink_host::waitForReceivePending(kChannelListenerId, kGuard));

    ASSERT_EQ(0, Ravlink_unregister_listener(mHandle));
    listener.join();
    EXPECT_EQ(-1, woken.result);
    EXPECT_EQ(c.error, woken.error);
    // The record made for the blocked receive is completed by the wake: still one record, no
    // longer pending, with the same errno the caller saw.
    const auto records = ravlink_host::receives();
    ASSERT_EQ(1u, records.size());
    EXPECT_FALSE(records[0].pending);
    EXPECT_EQ(c.error, records[0].error);
}

INSTANTIATE_TEST_SUITE_P(Wakes, ChannelUnregisterWakeTest,
                         ::testing::Values(WakeCase{"CanceledByDefault", false, ECANCELED},
                                           WakeCase{"InterruptedWhenSet", true, EINTR}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChannelRoundTripTest, ResetWakesPendingCallsAndRetiresLiveHandles) {
    Ravlink_listener_handle other = nullptr;
    ASSERT_EQ(0, Ravlink_register_listener(&other, kChannelListenerId + 1, kBufferSize, 0));
    // Neither this script nor the wake setting below is used before the reset, so any trace of
    // them afterwards means that the reset left them behind.
    ravlink_host::scriptSendFailure(-9);
    ravlink_host::setUnregisterWake(-4, EINTR);

    Received woken;
    ListenerThread listener([&] { woken = receiveOnce(mHandle); });
    ASSERT_TRUE(ravlink_host::waitForReceivePending(kChannelListenerId, kGuard));
    // Goes to the second listener, which has no receive running, so the request is still queued
    // when the reset comes.
    const Ticket queued = submitBytes(kChannelListenerId + 1, requestFor(1));
    ravlink_host::Reply reply;
    ListenerThread secureWorld([&] { reply = ravlink_host::await(queued, kGuard); });

    // Has to release two blocked threads at once, the receive on one listener and possibly the
    // await on the other's request. If it did not, the joins below would hang or wait for the
    // guard time.
    ravlink_host::reset();
    listener.join();
    secureWorld.join();
    EXPECT_EQ(-1, woken.result);
    EXPECT_EQ(ECANCELED, woken.error) << "reset wakes with the default, not the setting";
    EXPECT_EQ(Outcome::Unanswered, reply.outcome);
    EXPECT_FALSE(ravlink_host::isRegistered(kChannelListenerId));
    EXPECT_FALSE(ravlink_host::isRegistered(kChannelListenerId + 1));
    EXPECT_TRUE(ravlink_host::registrations().empty());
    EXPECT_TRUE(ravlink_host::receives().empty()) << "the woken receive leaves no record";

    // The handle was live until the reset, so using it now is a violation. It is an expected one,
    // so the test takes it instead of leaving it for the base fixture to report.
    EXPECT_EQ(-1, Ravlink_unregister_listener(other));
    EXPECT_THAT(ravlink_host::takeViolations(),
                ::testing::ElementsAre(::testing::HasSubstr("dropped by a reset")));

    // Scripts are gone with the reset.
    ASSERT_EQ(0, Ravlink_register_listener(&mHandle, kChannelListenerId, kBufferSize, 0));
    // A full exchange shows the script is gone: had it survived, the send below would return -9
    // and the request would stay unanswered.
    const Ticket ticket = submitBytes(kChannelListenerId, requestFor(2));
    ASSERT_EQ(0, receiveOnce(mHandle).result);
    EXPECT_EQ(0, sendBytes(mHandle, answerTo(requestFor(2))));
    EXPECT_EQ(Outcome::Answered, ravlink_host::await(ticket, kGuard).outcome);
}

}  // namespace
}  // namespace morrowgate::testing
