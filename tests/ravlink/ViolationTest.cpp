// Each way of breaking the calling contract is caught once, described, and changes nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ChannelTestSupport.h"

namespace morrowgate::testing {
namespace {

using ravlink_host::Outcome;

// Breaks the calling contract in one way per table row and checks that the call returns -1 with
// the expected errno and leaves exactly one description. Each row gets the fixture's live handle,
// brings the channel into the state it needs with valid calls, and makes the bad call through
// capture(), directly or while another thread is blocked in a receive. Two further tests check
// that a bad call uses up no request or script, registers nothing and adds no record. Violations
// collect in the host channel until takeViolations() fetches them.
struct CallResult {
    int result;
    int error;
};

// Runs the call on the current thread, since errno is kept per thread, and reads errno straight
// afterwards, before another library call can change it.
template <typename F>
CallResult capture(F call) {
    // Cleared first, so that a value left by an earlier call cannot pass for the error of this
    // one.
    errno = 0;
    const int result = call();
    return {result, errno};
}

// Makes |bad| while a receive is blocked on |handle| on another thread, then ends that receive.
template <typename F>
CallResult duringPendingReceive(Ravlink_listener_handle handle, F bad) {
    ListenerThread listener([handle] { receiveOnce(handle); });
    // Without this wait the bad call could come first. A send would then find no received request
    // and give EPROTO instead of EBUSY, and a second receive would be the only one and block.
    EXPECT_TRUE(ravlink_host::waitForReceivePending(kChannelListenerId, kGuard));
    const CallResult result = capture(bad);
    // Unregistering lets the blocked receive return. It comes after the capture, so its own errno
    // cannot mix with the result, and it leaves the caller with a dead handle.
    EXPECT_EQ(0, Ravlink_unregister_listener(handle));
    return result;
}

// Leaves a received request waiting for its response.
void receiveARequest(Ravlink_listener_handle handle) {
    // The ticket is dropped because the callers look only at the violating call, not at the reply.
    submitBytes(kChannelListenerId, requestFor(1));
    // A failure here returns from this helper alone; the calling lambda carries on.
    ASSERT_EQ(0, receiveOnce(handle).result);
}

// Not null, so that a call with it is reported as never registered and not as a null handle.
const Ravlink_listener_handle kNeverIssued = reinterpret_cast<Ravlink_listener_handle>(0x1000);

struct ViolationCase {
    const char* name;
    // Returns the outcome of the violating call only. Valid calls that prepare the state are
    // checked inside the function, which may also use up the live handle.
    std::function<CallResult(Ravlink_listener_handle live)> act;
    int error;
    // Matched as a substring, so a row can give just the part of the message that sets its case
    // apart.
    const char* description;
};

void PrintTo(const ViolationCase& c, std::ostream* os) {
    *os << c.name;
}

class ChannelViolationTest : public RegisteredListenerTest,
                             public ::testing::WithParamInterface<ViolationCase> {};

TEST_P(ChannelViolationTest, IsRecordedOnceWithADescriptionAndFails) {
    const ViolationCase& c = GetParam();
    const CallResult result = c.act(mHandle);
    EXPECT_EQ(-1, result.result);
    EXPECT_EQ(c.error, result.error);
    // ElementsAre with one matcher demands exactly one violation, so a preparing call that broke
    // the contract itself would fail the row too.
    EXPECT_THAT(ravlink_host::takeViolations(),
                ::testing::ElementsAre(::testing::HasSubstr(c.description)));
}

// At namespace scope, so the lambdas can use it without capturing it. Its contents do not matter
// to these tests.
uint8_t gBuffer[kBufferSize];

INSTANTIATE_TEST_SUITE_P(
        Kinds, ChannelViolationTest,
        ::testing::Values(
                ViolationCase{"ReceiveWithNullHandle",
                              [](Ravlink_listener_handle) {
                                  return capture([] {
                                      return Ravlink_receive_req(nullptr, gBuffer, kBufferSize);
                                  });
                              },
                              EBADF, "Ravlink_receive_req: null handle"},
                ViolationCase{"SendWithHandleNeverRegistered",
                              [](Ravlink_listener_handle) {
                                  return capture([] {
                                      return Ravlink_send_resp(kNeverIssued, gBuffer, kBufferSize);
                                  });
                              },
                              EBADF, "was never registered"},
                ViolationCase{"ReceiveAfterUnregistration",
                              [](Ravlink_listener_handle live) {
                                  EXPECT_EQ(0, Ravlink_unregister_listener(live));
                                  return capture([live] {
                                      return Ravlink_receive_req(live, gBuffer, kBufferSize);
                                  });
                              },
                              EBADF, "of listener 4242 was unregistered"},
                ViolationCase{"ReceiveOnAHandleRetiredLongAgo",
                              [](Ravlink_listener_handle live) {
                                  // Enough later lives that its own reason is no longer kept.
                                  EXPECT_EQ(0, Ravlink_unregister_listener(live));
                                  // Every round may reuse the id because it unregisters before the
                                  // next begins. Unlike the row above, the text expected here
                                  // names no listener.
                                  for (int i = 0; i < 300; ++i) {
                                      Ravlink_listener_handle later = nullptr;
                                      EXPECT_EQ(0, Ravlink_register_listener(&later,
                                                                             kChannelListenerId,
                                                                             kBufferSize, 0));
                                      EXPECT_EQ(0, Ravlink_unregister_listener(later));
                                  }
                                  return capture([live] {
                                      return Ravlink_receive_req(live, gBuffer, kBufferSize);
                                  });
                              },
                              EBADF, "was unregistered or dropped by a reset"},
                ViolationCase{"SendAfterUnregistration",
                              [](Ravlink_listener_handle live) {
                                  // Leaves a request to answer, so the dead handle is the only
                                  // thing wrong with the send and the error is EBADF, not EPROTO.
                                  receiveARequest(live);
                                  EXPECT_EQ(0, Ravlink_unregister_listener(live));
                                  return capture([live] {
                                      return Ravlink_send_resp(live, gBuffer, kBufferSize);
                                  });
                              },
                              EBADF, "Ravlink_send_resp: handle"},
                ViolationCase{"SecondUnregistration",
                              [](Ravlink_listener_handle live) {
                                  EXPECT_EQ(0, Ravlink_unregister_listener(live));
                                  return capture(
                                          [live] { return Ravlink_unregister_listener(live); });
                              },
                              EBADF, "Ravlink_unregister_listener: handle"},
                ViolationCase{"SendBeforeAnyRequest",
                              [](Ravlink_listener_handle live) {
                                  return capture([live] {
                                      return Ravlink_send_resp(live, gBuffer, kBufferSize);
                                  });
                              },
                              EPROTO, "no received request left to answer"},
                ViolationCase{"SecondSendForOneRequest",
                              [](Ravlink_listener_handle live) {
                                  receiveARequest(live);
                                  // Uses up the one received request, so the identical call below
                                  // has nothing left to answer.
                                  EXPECT_EQ(0, Ravlink_send_resp(live, gBuffer, kBufferSize));
                                  return capture([live] {
                                      return Ravlink_send_resp(live, gBuffer, kBufferSize);
                                  });
                              },
                              EPROTO, "no received request left to answer"},
                ViolationCase{"SendWhileAReceiveIsPending",
                              [](Ravlink_listener_handle live) {
                                  // No request has been received here either, yet EBUSY is
                                  // expected and not EPROTO: the pending receive is reported
                                  // first.
                                  return duringPendingReceive(live, [live] {
                                      return Ravlink_send_resp(live, gBuffer, kBufferSize);
                                  });
                              },
                              EBUSY, "while a receive is in progress"},
                ViolationCase{"TwoReceivesAtOnce",
                              [](Ravlink_listener_handle live) {
                                  return duringPendingReceive(live, [live] {
                                      return Ravlink_receive_req(live, gBuffer, kBufferSize);
                                  });
                              },
                              EBUSY, "another receive is in progress"},
                ViolationCase{"ReceiveShorterThanTheBuffer",
                              [](Ravlink_listener_handle live) {
                                  return capture([live] {
                                      // The length has to equal the registered size: 16 is refused
                                      // against 20 although it would fit, and a row below refuses
                                      // 24.
                                      return Ravlink_receive_req(live, gBuffer, 16);
                                  });
                              },
                              EINVAL, "length 16, registered buffer size 20"},
                ViolationCase{"SendLongerThanTheBuffer",
                              [](Ravlink_listener_handle live) {
                                  receiveARequest(live);
                                  // Static, so the inner lambda can name it without a capture. Its
                                  // size is 20 + 4 = 24, the length the description must report.
                                  static uint8_t longer[kBufferSize + 4];
                                  return capture([live] {
                                      return Ravlink_send_resp(live, longer, sizeof(longer));
                                  });
                              },
                              EINVAL, "length 24, registered buffer size 20"},
                ViolationCase{"ReceiveIntoNullBuffer",
                              [](Ravlink_listener_handle live) {
                                  return capture([live] {
                                      return Ravlink_receive_req(live, nullptr, kBufferSize);
                                  });
                              },
                              EINVAL, "Ravlink_receive_req on listener 4242: null buffer"},
                ViolationCase{"RegistrationWithNullHandlePointer",
                              [](Ravlink_listener_handle) {
                                  return capture([] {
                                      // Takes an id that is still free, so the null pointer is the
                                      // only fault and a duplicate id cannot give -2 instead.
                                      return Ravlink_register_listener(
                                              nullptr, kChannelListenerId + 1, kBufferSize, 0);
                                  });
                              },
                              EINVAL, "null handle pointer"}),
        [](const auto& info) { return std::string(info.param.name); });

class ChannelViolatingCallTest : public RegisteredListenerTest {};

// Traced: with one request received and -6 scripted, the short send returns -1, the next send gets
// the script's -6, and the third returns 0 and answers the request.
TEST_F(ChannelViolatingCallTest, LeavesRequestAndScriptsForTheNextValidCall) {
    const Bytes request = requestFor(2);
    const ravlink_host::Ticket ticket = submitBytes(kChannelListenerId, request);
    ASSERT_EQ(0, receiveOnce(mHandle).result);
    ravlink_host::scriptSendFailure(-6);

    // One byte short, 19 against 20. Getting -1 and not -6 shows that the script was not touched.
    EXPECT_EQ(-1, Ravlink_send_resp(mHandle, gBuffer, kBufferSize - 1));
    EXPECT_EQ(1u, ravlink_host::takeViolations().size());
    EXPECT_EQ(-6, sendBytes(mHandle, answerTo(request)));
    EXPECT_EQ(0, sendBytes(mHandle, answerTo(request)));
    EXPECT_EQ(Outcome::Answered, ravlink_host::await(ticket, kGuard).outcome);
    // Three sends were made but two are recorded: the scripted failure and the one that answered.
    EXPECT_EQ(2u, ravlink_host::sends().size()) << "a violating call leaves no record";
}

TEST_F(ChannelViolatingCallTest, RegistrationWithNullHandlePointerRegistersNothing) {
    EXPECT_EQ(-1, Ravlink_register_listener(nullptr, kChannelListenerId + 1, kBufferSize, 0));
    EXPECT_EQ(1u, ravlink_host::takeViolations().size());
    EXPECT_FALSE(ravlink_host::isRegistered(kChannelListenerId + 1));
    // The one record is the fixture's own registration of mHandle; the refused call added none.
    EXPECT_EQ(1u, ravlink_host::registrations().size());
}

}  // namespace
}  // namespace morrowgate::testing
