// The channel's records: every call counted, full records up to a limit, and clearing them
// without disturbing a live listener.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "ChannelTestSupport.h"

namespace morrowgate::testing {
namespace {

using ravlink_host::Call;
using ravlink_host::Outcome;

class ChannelRecordsTest : public RegisteredListenerTest {
protected:
    // |count| requests received and answered on this thread, each with distinct bytes.
    void roundTrips(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const Bytes request = requestFor(static_cast<uint8_t>(i));
            const ravlink_host::Ticket ticket = submitBytes(kChannelListenerId, request);
            ASSERT_EQ(0, receiveOnce(mHandle).result);
            ASSERT_EQ(0, sendBytes(mHandle, answerTo(request)));
            ASSERT_EQ(Outcome::Answered, ravlink_host::await(ticket, kGuard).outcome);
        }
    }
};

struct LimitCase {
    const char* name;
    bool setLimit;
    size_t limit;
    size_t calls;
    size_t kept;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class ChannelRecordLimitTest : public ChannelRecordsTest,
                               public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ChannelRecordLimitTest, CountsEveryCallAndKeepsTheFirstRecordsUpToTheLimit) {
    const LimitCase& c = GetParam();
    if (c.setLimit) ravlink_host::setRecordLimit(c.limit);
    roundTrips(c.calls);

    EXPECT_EQ(c.calls, ravlink_host::callCount(Call::Receive));
    EXPECT_EQ(c.calls, ravlink_host::callCount(Call::Send));
    EXPECT_EQ(1u, ravlink_host::callCount(Call::Registration));
    const auto sends = ravlink_host::sends();
    ASSERT_EQ(c.kept, sends.size());
    for (size_t i = 0; i < sends.size(); ++i) {
        EXPECT_EQ(answerTo(requestFor(static_cast<uint8_t>(i))), sends[i].bytes) << i;
    }
    EXPECT_EQ(c.kept, ravlink_host::receives().size());

    // The sync points go by the counts, beyond the records kept.
    EXPECT_TRUE(ravlink_host::waitForCalls(Call::Send, c.calls, kGuard));
    ListenerThread listener([this] { receiveOnce(mHandle); });
    EXPECT_TRUE(ravlink_host::waitForReceivePending(kChannelListenerId, kGuard, c.calls + 1));
    EXPECT_EQ(0, Ravlink_unregister_listener(mHandle));
}

constexpr size_t kDefault = ravlink_host::kDefaultRecordLimit;

INSTANTIATE_TEST_SUITE_P(
        Limits, ChannelRecordLimitTest,
        ::testing::Values(LimitCase{"DefaultLimit", false, 0, kDefault + 5, kDefault},
                          LimitCase{"SmallLimit", true, 2, 5, 2},
                          LimitCase{"NoRecords", true, 0, 3, 0},
                          LimitCase{"Unlimited", true, SIZE_MAX, kDefault + 5, kDefault + 5}),
        [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChannelRecordsTest, ResetRestoresTheDefaultLimit) {
    ravlink_host::setRecordLimit(0);
    ravlink_host::reset();
    ASSERT_EQ(0, Ravlink_register_listener(&mHandle, kChannelListenerId, kBufferSize, 0));
    EXPECT_EQ(1u, ravlink_host::registrations().size());
}

// Clearing forgets records and counts, but a queued request, the live registration and a
// pending receive carry on; the receive woken afterwards completes no record.
TEST_F(ChannelRecordsTest, ClearRecordsKeepsTheListenerAndItsRequests) {
    roundTrips(3);
    const Bytes queued = requestFor(40);
    const ravlink_host::Ticket queuedTicket = submitBytes(kChannelListenerId, queued);
    ravlink_host::scriptSendFailure(-8);
    ravlink_host::clearRecords();

    EXPECT_TRUE(ravlink_host::registrations().empty());
    EXPECT_TRUE(ravlink_host::receives().empty());
    EXPECT_TRUE(ravlink_host::sends().empty());
    EXPECT_EQ(0u, ravlink_host::callCount(Call::Receive));
    EXPECT_TRUE(ravlink_host::isRegistered(kChannelListenerId));

    // The queued request and the script survived.
    EXPECT_EQ(queued, receiveOnce(mHandle).bytes);
    EXPECT_EQ(-8, sendBytes(mHandle, answerTo(queued)));
    EXPECT_EQ(0, sendBytes(mHandle, answerTo(queued)));
    EXPECT_EQ(Outcome::Answered, ravlink_host::await(queuedTicket, kGuard).outcome);
    EXPECT_EQ(2u, ravlink_host::sends().size());

    // A receive pending across a clear leaves no stale record behind.
    Received woken;
    {
        ListenerThread listener([&] { woken = receiveOnce(mHandle); });
        ASSERT_TRUE(ravlink_host::waitForReceivePending(kChannelListenerId, kGuard, 2));
        ravlink_host::clearRecords();
        const ravlink_host::Ticket ticket = submitBytes(kChannelListenerId, requestFor(41));
        listener.join();
        EXPECT_EQ(0, sendBytes(mHandle, answerTo(requestFor(41))));
        EXPECT_EQ(Outcome::Answered, ravlink_host::await(ticket, kGuard).outcome);
    }
    EXPECT_EQ(requestFor(41), woken.bytes);
    EXPECT_TRUE(ravlink_host::receives().empty());
    EXPECT_EQ(0u, ravlink_host::callCount(Call::Receive));
    EXPECT_EQ(1u, ravlink_host::callCount(Call::Send));
}

}  // namespace
}  // namespace morrowgate::testing
