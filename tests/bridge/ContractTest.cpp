// Every promise of RavlinkAPI.h's four functions, kept through the bridge: what each returns and
// sets errno to, what reaches the channel behind the HAL, and what the HAL refuses itself.

#include <errno.h>
#include <string.h>

#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "BridgeFixture.h"
#include "ChannelCore.h"
#include "RavlinkAPI.h"
#include "RavlinkHostControl.h"

namespace morrowgate::testing {
namespace {

using bridge::ChannelCore;
using ravlink_host::Call;
using ravlink_host::Outcome;

constexpr uint32_t kId = 0x4D47;
constexpr uint32_t kSize = 20;
const std::vector<uint8_t> kRequest{1, 2, 3, 4, 5, 6, 7, 8};

struct Seen {
    int result;
    int error;  // errno after the call; 0 when the call succeeded
};

// errno is cleared first so that a value left by an earlier call is not taken for this one's, and
// it is read right after the call. A nonzero result is treated as a failure here, so cases where
// it is a success or the channel's own answer put 0 in place of the error.
Seen call(const std::function<int()>& function) {
    errno = 0;
    const int result = function();
    return {result, result == 0 ? 0 : errno};
}

// A registered listener and the calls on it, as a listener thread makes them. Public: the
// table's cases make the calls.
class ContractTest : public BridgeTest {
public:
    void registerListener(uint32_t size = kSize) {
        ASSERT_EQ(0, Ravlink_register_listener(&mHandle, kId, size, 0));
        ASSERT_NE(nullptr, mHandle);
    }
    Seen receive(uint32_t length = kSize) {
        // The 0xee fill shows what the call wrote: zeros behind a short request then come from the
        // bridge and not from a fresh vector.
        mBuffer.assign(length, 0xee);
        return call([&] { return Ravlink_receive_req(mHandle, mBuffer.data(), length); });
    }
    Seen send(const std::vector<uint8_t>& bytes) {
        return call([&] {
            return Ravlink_send_resp(mHandle, bytes.data(), static_cast<uint32_t>(bytes.size()));
        });
    }
    Seen unregister() {
        return call([&] { return Ravlink_unregister_listener(mHandle); });
    }
    // Receives in a thread of its own; the result once it returns.
    void receiveInThread() {
        mReceiver = std::thread([this] { mReceived = receive(); });
    }
    Seen joinReceiver() {
        // The join makes the receiver thread's write to mReceived visible before it is read.
        mReceiver.join();
        return mReceived;
    }

    ~ContractTest() override {
        // Destroying a joinable std::thread ends the program, so the join is needed. The
        // isRegistered check skips handles that are made up or already given up. The base
        // destructor kills the HAL after this, so the unregistration still finds it.
        if (mReceiver.joinable()) mReceiver.join();
        if (mHandle != nullptr && ravlink_host::isRegistered(kId)) {
            Ravlink_unregister_listener(mHandle);
        }
    }

    Ravlink_listener_handle mHandle = nullptr;
    std::vector<uint8_t> mBuffer;
    std::thread mReceiver;
    Seen mReceived{};
};

struct Case {
    const char* name;
    // The table is built outside the fixture, so a case gets the running one as its argument.
    std::function<Seen(ContractTest&)> act;
    int result;  // INT_MIN: any nonzero value
    int error;
};

Seen registerWith(Ravlink_listener_handle* handle, uint32_t size) {
    return call([&] { return Ravlink_register_listener(handle, kId, size, 0); });
}

// The refused registration sizes are 0, one above kMaxBufferSize, and 0x80000000, which is
// 2147483648, one more than an int32 holds. These give -1 with EINVAL, while the channel's own
// answers to registration, send and unregistration come through as they are, such as -2, 5 or 7.
const Case kCases[] = {
        // Registration: the channel's result as it is, the handle only on success.
        {"register: success",
         [](ContractTest& t) {
             Seen seen = registerWith(&t.mHandle, kSize);
             EXPECT_NE(nullptr, t.mHandle);
             EXPECT_EQ(kSize, ravlink_host::registrations().at(0).bufferSize);
             return seen;
         },
         0, 0},
        {"register: the channel's other success values",
         [](ContractTest& t) {
             ravlink_host::scriptRegistration(5);
             Seen seen = registerWith(&t.mHandle, kSize);
             EXPECT_NE(nullptr, t.mHandle);
             return Seen{seen.result, 0};  // errno means nothing after a success
         },
         5, 0},
        {"register: channel failure leaves the handle null",
         [](ContractTest& t) {
             ravlink_host::scriptRegistration(-1);
             Seen seen = registerWith(&t.mHandle, kSize);
             EXPECT_EQ(nullptr, t.mHandle);
             return Seen{seen.result, 0};
         },
         -1, 0},
        {"register: id already registered",
         [](ContractTest& t) {
             t.registerListener();
             // Kept apart from mHandle, which still names the live registration that the later
             // cleanup has to end.
             Ravlink_listener_handle second = nullptr;
             Seen seen = registerWith(&second, kSize);
             EXPECT_EQ(nullptr, second);
             return Seen{seen.result, 0};
         },
         -2, 0},
        {"register: null handle pointer",
         [](ContractTest&) { return registerWith(nullptr, kSize); }, -1, EINVAL},
        {"register: empty buffer refused by the HAL",
         [](ContractTest& t) {
             Seen seen = registerWith(&t.mHandle, 0);
             // A count of 0 shows who refused: EINVAL alone could also have come from the channel.
             EXPECT_EQ(0u, ravlink_host::callCount(Call::Registration));
             return seen;
         },
         -1, EINVAL},
        {"register: buffer above the HAL's bound",
         [](ContractTest& t) { return registerWith(&t.mHandle, ChannelCore::kMaxBufferSize + 1); },
         -1, EINVAL},
        {"register: buffer size no int32 holds",
         [](ContractTest& t) { return registerWith(&t.mHandle, 0x80000000u); }, -1, EINVAL},

        // Receive.
        {"receive: a request arrives in the buffer, zero-filled behind it",
         [](ContractTest& t) {
             t.registerListener();
             t.receiveInThread();
             // Makes sure the request meets a receive that is already waiting in the channel, not
             // one still on its way through the HAL.
             EXPECT_TRUE(ravlink_host::waitForReceivePending(kId, kBridgeWait));
             ravlink_host::Ticket ticket =
                     ravlink_host::submit(kId, kRequest.data(), kRequest.size());
             Seen seen = t.joinReceiver();
             std::vector<uint8_t> expected = kRequest;
             // The 8 request bytes are followed by 12 zeros, up to the 20 registered.
             expected.resize(kSize, 0);
             EXPECT_EQ(expected, t.mBuffer);
             // Answers the request, so that the ticket ends as Answered and no request stays open
             // behind the case.
             EXPECT_EQ(0, t.send(std::vector<uint8_t>(kSize, 9)).result);
             EXPECT_EQ(Outcome::Answered, ravlink_host::await(ticket, kBridgeWait).outcome);
             return seen;
         },
         0, 0},
        {"receive: interrupted, which may be repeated",
         [](ContractTest& t) {
             t.registerListener();
             ravlink_host::scriptReceiveFailure(-1, EINTR);
             return t.receive();
         },
         -1, EINTR},
        {"receive: the channel's other failures keep their errno",
         [](ContractTest& t) {
             t.registerListener();
             // The channel's -5 does not come through: a failed receive returns -1, and errno
             // alone tells the reason.
             ravlink_host::scriptReceiveFailure(-5, EIO);
             return t.receive();
         },
         -1, EIO},
        {"receive: pending, ended by the unregistration, not as interrupted",
         [](ContractTest& t) {
             t.registerListener();
             t.receiveInThread();
             // Without this wait the unregistration could come first, and the receive would fail
             // with EBADF instead of being ended while pending. The expected ECANCELED differs
             // from EINTR because a caller may repeat an interrupted receive, which would be
             // pointless on a listener that is gone.
             EXPECT_TRUE(ravlink_host::waitForReceivePending(kId, kBridgeWait));
             EXPECT_EQ(0, t.unregister().result);
             return t.joinReceiver();
         },
         -1, ECANCELED},
        {"receive: after the unregistration fails at once, without the channel",
         [](ContractTest& t) {
             t.registerListener();
             EXPECT_EQ(0, t.unregister().result);
             Seen seen = t.receive();
             EXPECT_EQ(0u, ravlink_host::callCount(Call::Receive));
             return seen;
         },
         -1, EBADF},
        {"receive: a handle never registered",
         [](ContractTest& t) {
             t.mHandle = reinterpret_cast<Ravlink_listener_handle>(0x12345);
             return t.receive();
         },
         -1, EBADF},
        {"receive: length other than the buffer size, refused by the HAL",
         [](ContractTest& t) {
             t.registerListener();
             Seen seen = t.receive(kSize + 1);
             EXPECT_EQ(0u, ravlink_host::callCount(Call::Receive));
             return seen;
         },
         -1, EINVAL},
        {"receive: null buffer",
         [](ContractTest& t) {
             t.registerListener();
             // Called directly, since the fixture's receive passes its own buffer's address.
             return call([&] { return Ravlink_receive_req(t.mHandle, nullptr, kSize); });
         },
         -1, EINVAL},
        {"receive: a second one while one is pending, refused by the HAL",
         [](ContractTest& t) {
             t.registerListener();
             t.receiveInThread();
             EXPECT_TRUE(ravlink_host::waitForReceivePending(kId, kBridgeWait));
             Seen second = t.receive();
             // The one call counted is the receiver thread's; the second receive ended in the HAL.
             EXPECT_EQ(1u, ravlink_host::callCount(Call::Receive));
             // Ends the first receive; the join below would otherwise wait for a request that this
             // case does not submit.
             EXPECT_EQ(0, t.unregister().result);
             t.joinReceiver();
             return second;
         },
         -1, EBUSY},

        // Send.
        {"send: the channel's failure as it is",
         [](ContractTest& t) {
             t.registerListener();
             t.receiveInThread();
             EXPECT_TRUE(ravlink_host::waitForReceivePending(kId, kBridgeWait));
             ravlink_host::Ticket ticket = ravlink_host::submit(kId, kRequest.data(), 8);
             EXPECT_EQ(0, t.joinReceiver().result);
             // Fails one send. The request stays open after it, so the second send still answers
             // it, and the ticket's response is the bytes of value 2, not those of value 1.
             ravlink_host::scriptSendFailure(5);
             Seen seen = t.send(std::vector<uint8_t>(kSize, 1));
             EXPECT_EQ(0, t.send(std::vector<uint8_t>(kSize, 2)).result);
             EXPECT_EQ(std::vector<uint8_t>(kSize, 2),
                       ravlink_host::await(ticket, kBridgeWait).response);
             return Seen{seen.result, 0};
         },
         5, 0},
        {"send: length other than the buffer size, refused by the HAL",
         [](ContractTest& t) {
             t.registerListener();
             // 19 bytes against 20 registered. With the receive case of 21, this shows that the
             // length has to match exactly, neither shorter nor longer.
             Seen seen = t.send(std::vector<uint8_t>(kSize - 1, 1));
             EXPECT_EQ(0u, ravlink_host::callCount(Call::Send));
             return seen;
         },
         -1, EINVAL},
        {"send: after the unregistration",
         [](ContractTest& t) {
             t.registerListener();
             EXPECT_EQ(0, t.unregister().result);
             return t.send(std::vector<uint8_t>(kSize, 1));
         },
         -1, EBADF},

        // Unregistration.
        {"unregister: the channel's failure keeps the listener",
         [](ContractTest& t) {
             t.registerListener();
             ravlink_host::scriptUnregistrationFailure(7);
             Seen seen = t.unregister();
             EXPECT_TRUE(ravlink_host::isRegistered(kId));
             // The scripted EINTR comes from the channel, so seeing it proves that the handle
             // still leads there; a forgotten handle would give EBADF.
             ravlink_host::scriptReceiveFailure(-1, EINTR);
             EXPECT_EQ(EINTR, t.receive().error);
             return Seen{seen.result, 0};
         },
         7, 0},
        {"unregister: twice",
         [](ContractTest& t) {
             t.registerListener();
             EXPECT_EQ(0, t.unregister().result);
             EXPECT_FALSE(ravlink_host::isRegistered(kId));
             return t.unregister();
         },
         -1, EBADF},
};

TEST_F(ContractTest, EveryCallKeepsItsContractThroughTheBridge) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The last case's HAL takes its leftovers with it before the channel is reset.
        killHal();
        // Cases check call counts of 0 or 1, so the counts have to start over each time. The reset
        // falls between the two HALs, when none is running.
        ravlink_host::reset();
        startHal();
        // Some cases expect the handle to be null after a failure, so the last case's value must
        // not linger.
        mHandle = nullptr;
        const Seen seen = c.act(*this);
        EXPECT_EQ(c.result, seen.result);
        EXPECT_EQ(c.error, seen.error) << strerror(seen.error);
        // A receiver left running would reach into the next case, and assigning a new thread over
        // a joinable one ends the program.
        if (mReceiver.joinable()) mReceiver.join();
        expectNoRavlinkViolations();
    }
}

TEST_F(ContractTest, RegistrationsBeyondTheBoundAreRefusedUntilOneEnds) {
    std::vector<Ravlink_listener_handle> handles(ChannelCore::kMaxRegistrations);
    for (size_t i = 0; i < handles.size(); ++i) {
        // The ids start at kId + 1, so kId itself stays free: the extra registration is refused
        // for the bound, with EMFILE, and not for a taken id.
        ASSERT_EQ(0, Ravlink_register_listener(&handles[i], kId + 1 + i, kSize, 0));
    }
    Ravlink_listener_handle extra = nullptr;
    Seen seen = registerWith(&extra, kSize);
    EXPECT_EQ(-1, seen.result);
    EXPECT_EQ(EMFILE, seen.error);
    EXPECT_FALSE(ravlink_host::isRegistered(kId));

    // One unregistration makes room for one more listener. The extra handle takes the freed place
    // in the vector too, so that the loop below ends it with the others.
    ASSERT_EQ(0, Ravlink_unregister_listener(handles.back()));
    handles.pop_back();
    EXPECT_EQ(0, Ravlink_register_listener(&extra, kId, kSize, 0));
    handles.push_back(extra);
    for (Ravlink_listener_handle handle : handles)
        EXPECT_EQ(0, Ravlink_unregister_listener(handle));
    EXPECT_EQ(0u, mHal->core().registrations());
}

TEST_F(ContractTest, RegistrationWithoutAHalFailsAtOnceAndFindsTheNextOne) {
    killHal();
    // With no HAL to call, the client reports ENODEV, which tells this apart from a refusal by a
    // running one such as EINVAL or EMFILE.
    Seen seen = registerWith(&mHandle, kSize);
    EXPECT_EQ(-1, seen.result);
    EXPECT_EQ(ENODEV, seen.error);
    EXPECT_EQ(nullptr, mHandle);

    startHal();
    // Succeeding in the same process shows that the client looks for the HAL again and does not
    // hold on to the earlier failure.
    registerListener();
    EXPECT_TRUE(ravlink_host::isRegistered(kId));
}

}  // namespace
}  // namespace morrowgate::testing
