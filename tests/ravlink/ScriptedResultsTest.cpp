// Registration results, real and scripted, and scripted failures of the other three calls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ChannelTestSupport.h"

namespace morrowgate::testing {
namespace {

using ravlink_host::Outcome;

// Checks what the four channel calls return, hand out and record when the host channel runs for
// real and when a test has scripted the next result. A script is queued through ravlink_host
// before the call it is meant for, and that call uses it up, so the order of scripts and calls
// decides which result comes back. The tests then carry a request from submission through receive
// and send to its awaited reply, which shows whether a listener still works after the scripted
// result. Tests built on the registered fixture start with mHandle already live.
class ChannelRegistrationTest : public RavlinkTest {};

TEST_F(ChannelRegistrationTest, FirstRegistrationSucceedsAndRecordsItsArguments) {
    Ravlink_listener_handle handle = nullptr;
    EXPECT_EQ(0, Ravlink_register_listener(&handle, kChannelListenerId, kBufferSize, 3));
    EXPECT_NE(nullptr, handle);
    EXPECT_TRUE(ravlink_host::isRegistered(kChannelListenerId));

    const auto records = ravlink_host::registrations();
    // An assertion that stops the test, because the lines below index records[0] and must not run
    // on an empty list.
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(kChannelListenerId, records[0].listenerId);
    EXPECT_EQ(kBufferSize, records[0].bufferSize);
    EXPECT_EQ(3u, records[0].flags);
    EXPECT_EQ(0, records[0].result);
    EXPECT_EQ(0, Ravlink_unregister_listener(handle));
}

TEST_F(ChannelRegistrationTest, IdAlreadyRegisteredGivesMinusTwoUntilUnregistered) {
    Ravlink_listener_handle first = nullptr;
    ASSERT_EQ(0, Ravlink_register_listener(&first, kChannelListenerId, kBufferSize, 0));

    Ravlink_listener_handle second = nullptr;
    EXPECT_EQ(-2, Ravlink_register_listener(&second, kChannelListenerId, kBufferSize, 0));
    // The handle started as null, so this shows that a refused registration does not write to it.
    EXPECT_EQ(nullptr, second);

    ASSERT_EQ(0, Ravlink_unregister_listener(first));
    // Retries with the same variable once the id is free. The old value of first is kept only to
    // be compared with the new handle.
    EXPECT_EQ(0, Ravlink_register_listener(&second, kChannelListenerId, kBufferSize, 0));
    EXPECT_NE(nullptr, second);
    EXPECT_NE(first, second) << "a handle is never reused";
    EXPECT_EQ(0, Ravlink_unregister_listener(second));
}

// Traced: with -1 and 9 queued, the call on the taken id returns -2 and leaves both in place. The
// next call, on a free id, gets -1, the one after gets 9, and the last finds the queue empty and
// returns 0.
TEST_F(ChannelRegistrationTest, ScriptsAreConsumedInOrderAndSkippedByADuplicateId) {
    Ravlink_listener_handle taken = nullptr;
    ASSERT_EQ(0, Ravlink_register_listener(&taken, kChannelListenerId, kBufferSize, 0));
    ravlink_host::scriptRegistration(-1);
    ravlink_host::scriptRegistration(9);

    Ravlink_listener_handle handle = nullptr;
    EXPECT_EQ(-2, Ravlink_register_listener(&handle, kChannelListenerId, kBufferSize, 0));
    // Uses the next id because the taken one would be refused with -2 before a script is looked
    // at. The scripted -1 registers nothing, so the same id can be tried again below.
    EXPECT_EQ(-1, Ravlink_register_listener(&handle, kChannelListenerId + 1, kBufferSize, 0));
    EXPECT_EQ(nullptr, handle);
    EXPECT_EQ(9, Ravlink_register_listener(&handle, kChannelListenerId + 1, kBufferSize, 0));
    ASSERT_NE(nullptr, handle);
    Ravlink_listener_handle third = nullptr;
    EXPECT_EQ(0, Ravlink_register_listener(&third, kChannelListenerId + 2, kBufferSize, 0));

    EXPECT_EQ(0, Ravlink_unregister_listener(taken));
    EXPECT_EQ(0, Ravlink_unregister_listener(handle));
    EXPECT_EQ(0, Ravlink_unregister_listener(third));
}

struct RegistrationCase {
    const char* name;
    int scripted;
    // Whether the scripted value counts as success. In the table -1 and -2 do not, while 0, 42 and
    // even -7 do, so a sign test would be wrong.
    bool registers;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failure would print the raw bytes of the case.
void PrintTo(const RegistrationCase& c, std::ostream* os) {
    *os << c.name;
}

class ChannelScriptedRegistrationTest : public RavlinkTest,
                                        public ::testing::WithParamInterface<RegistrationCase> {};

TEST_P(ChannelScriptedRegistrationTest, ReturnsTheValueWithAHandleOnlyOnSuccess) {
    const RegistrationCase& c = GetParam();
    ravlink_host::scriptRegistration(c.scripted);

    Ravlink_listener_handle handle = nullptr;
    EXPECT_EQ(c.scripted, Ravlink_register_listener(&handle, kChannelListenerId, kBufferSize, 0));
    EXPECT_EQ(c.registers, handle != nullptr);
    EXPECT_EQ(c.registers, ravlink_host::isRegistered(kChannelListenerId));
    // A failed registration is recorded as well, with the scripted value as its result.
    ASSERT_EQ(1u, ravlink_host::registrations().size());
    EXPECT_EQ(c.scripted, ravlink_host::registrations()[0].result);

    const Bytes request = requestFor(1);
    // Submitted in both cases: with no listener under the id the ticket resolves to NoListener
    // instead of waiting for an answer.
    const ravlink_host::Ticket ticket = submitBytes(kChannelListenerId, request);
    if (!c.registers) {
        EXPECT_EQ(Outcome::NoListener, ravlink_host::await(ticket, kGuard).outcome);
        return;
    }
    // A scripted success is a working registration.
    const Received received = receiveOnce(handle);
    EXPECT_EQ(0, received.result);
    EXPECT_EQ(request, received.bytes);
    EXPECT_EQ(0, sendBytes(handle, answerTo(request)));
    EXPECT_EQ(Outcome::Answered, ravlink_host::await(ticket, kGuard).outcome);
    EXPECT_EQ(0, Ravlink_unregister_listener(handle));
}

// The lambda turns each name into the suffix of the test's name, so names must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Results, ChannelScriptedRegistrationTest,
                         ::testing::Values(RegistrationCase{"MinusOneFails", -1, false},
                                           RegistrationCase{"MinusTwoFails", -2, false},
                                           RegistrationCase{"ZeroSucceeds", 0, true},
                                           RegistrationCase{"PositiveSucceeds", 42, true},
                                           RegistrationCase{"OtherNegativeSucceeds", -7, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReceiveFailureCase {
    const char* name;
    int result;
    // The errno expected together with the result, scripted as a pair.
    int error;
};

void PrintTo(const ReceiveFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ChannelScriptedReceiveTest : public RegisteredListenerTest,
                                   public ::testing::WithParamInterface<ReceiveFailureCase> {};

// Makes three receives: a scripted failure with nothing queued, a scripted failure with a request
// queued, and a real one that must still find that request.
TEST_P(ChannelScriptedReceiveTest, FailsAtOnceAndLeavesQueuedRequestsForTheNextReceive) {
    const ReceiveFailureCase& c = GetParam();

    // Nothing queued: a scripted receive must not wait.
    ravlink_host::scriptReceiveFailure(c.result, c.error);
    Received failed = receiveOnce(mHandle);
    EXPECT_EQ(c.result, failed.result);
    EXPECT_EQ(c.error, failed.error);
    // Compares the whole buffer with its 0xEE fill, so a single copied byte would fail the test.
    EXPECT_EQ(Bytes(kBufferSize, 0xEE), failed.bytes) << "a failed receive copies nothing";

    // Something queued: the failure does not consume it.
    const Bytes request = requestFor(2);
    const ravlink_host::Ticket ticket = submitBytes(kChannelListenerId, request);
    // Scripted again because the receive above used up the first failure.
    ravlink_host::scriptReceiveFailure(c.result, c.error);
    failed = receiveOnce(mHandle);
    EXPECT_EQ(c.result, failed.result);
    EXPECT_EQ(c.error, failed.error);

    // No script is left, so this receive takes the request that the failed one left queued.
    const Received received = receiveOnce(mHandle);
    EXPECT_EQ(0, received.result);
    EXPECT_EQ(request, received.bytes);
    EXPECT_EQ(0, sendBytes(mHandle, answerTo(request)));
    EXPECT_EQ(Outcome::Answered, ravlink_host::await(ticket, kGuard).outcome);

    const auto records = ravlink_host::receives();
    // Scripted failures are recorded like real receives: entries 0 and 1 are the failures, entry 2
    // the receive that got the request.
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ(c.result, records[0].result);
    EXPECT_EQ(c.error, records[0].error);
    EXPECT_FALSE(records[2].pending);
    EXPECT_EQ(0, records[2].result);
}

// The last case pairs a positive result with an errno, so the error is expected to come through
// for results other than -1 too.
INSTANTIATE_TEST_SUITE_P(Failures, ChannelScriptedReceiveTest,
                         ::testing::Values(ReceiveFailureCase{"Interrupted", -1, EINTR},
                                           ReceiveFailureCase{"OtherErrno", -1, EIO},
                                           ReceiveFailureCase{"PositiveResult", 3, ENOMEM}),
                         [](const auto& info) { return std::string(info.param.name); });

class ChannelScriptedFailureTest : public RegisteredListenerTest {};

TEST_F(ChannelScriptedFailureTest, ScriptedSendFailureDeliversNothingAndKeepsTheRequestToAnswer) {
    const Bytes request = requestFor(3);
    const ravlink_host::Ticket ticket = submitBytes(kChannelListenerId, request);
    ASSERT_EQ(0, receiveOnce(mHandle).result);

    ravlink_host::scriptSendFailure(-5);
    // Differs from the real answer, so if the failed send had delivered its bytes, the comparison
    // with reply.response would show it.
    const Bytes firstTry(kBufferSize, 0x11);
    EXPECT_EQ(-5, sendBytes(mHandle, firstTry));
    const Bytes secondTry = answerTo(request);
    // Succeeds without another receive: the failed send did not use up the received request, and
    // the script is spent.
    EXPECT_EQ(0, sendBytes(mHandle, secondTry));

    const ravlink_host::Reply reply = ravlink_host::await(ticket, kGuard);
    EXPECT_EQ(Outcome::Answered, reply.outcome);
    EXPECT_EQ(secondTry, reply.response);

    const auto records = ravlink_host::sends();
    // Both attempts are recorded in call order, the failed one with the bytes it tried to send.
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(firstTry, records[0].bytes);
    EXPECT_EQ(-5, records[0].result);
    EXPECT_EQ(secondTry, records[1].bytes);
    EXPECT_EQ(0, records[1].result);
}

TEST_F(ChannelScriptedFailureTest, ScriptedUnregistrationFailureKeepsTheListenerServing) {
    ravlink_host::scriptUnregistrationFailure(-3);
    // The handle stays valid after this failure, which the full round trip below relies on.
    EXPECT_EQ(-3, Ravlink_unregister_listener(mHandle));
    EXPECT_TRUE(ravlink_host::isRegistered(kChannelListenerId));

    const Bytes request = requestFor(4);
    const ravlink_host::Ticket ticket = submitBytes(kChannelListenerId, request);
    EXPECT_EQ(request, receiveOnce(mHandle).bytes);
    EXPECT_EQ(0, sendBytes(mHandle, answerTo(request)));
    EXPECT_EQ(Outcome::Answered, ravlink_host::await(ticket, kGuard).outcome);

    // The script was used up by the first attempt, so this one really unregisters.
    EXPECT_EQ(0, Ravlink_unregister_listener(mHandle));
    EXPECT_FALSE(ravlink_host::isRegistered(kChannelListenerId));
    const auto records = ravlink_host::unregistrations();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(-3, records[0].result);
    EXPECT_EQ(0, records[1].result);
    EXPECT_EQ(kChannelListenerId, records[1].listenerId);
}

}  // namespace
}  // namespace morrowgate::testing
