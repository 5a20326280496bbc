// Deaths on either side of the bridge, and the boundary between clients: the HAL's death ends
// what its clients wait for and fails what they try next; a client's death ends its listeners;
// no client reaches another's.

#include <binder/IServiceManager.h>
#include <binder/Status.h>
#include <hostbinder/HostServiceManager.h>
#include <utils/String16.h>
#include <vendor/morrowgate/ravlink/IRavlinkChannel.h>

#include <errno.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BridgeFixture.h"
#include "RavlinkAPI.h"
#include "RavlinkBridgeClient.h"
#include "RavlinkChannelInstance.h"
#include "RavlinkHostControl.h"

namespace morrowgate::testing {
namespace {

using android::sp;
using android::String16;
using android::binder::Status;
using bridge::RavlinkBridgeClient;
using ravlink_host::Call;
using vendor::morrowgate::ravlink::IRavlinkChannel;

constexpr uint32_t kId = 0x4D47;
constexpr uint32_t kSize = 20;

struct Seen {
    int result;
    int error;
};

Seen receiveOn(RavlinkBridgeClient& client, Ravlink_listener_handle handle) {
    uint8_t buffer[kSize];
    errno = 0;
    const int result = client.receive(handle, buffer, sizeof(buffer));
    return {result, errno};
}

class PeerLossTest : public BridgeTest {
protected:
    ~PeerLossTest() override {
        for (std::thread& thread : mThreads) {
            if (thread.joinable()) thread.join();
        }
    }

    // A receive on |handle| in a thread of its own, once it waits in the channel.
    void receiveInThread(RavlinkBridgeClient& client, Ravlink_listener_handle handle, Seen* seen) {
        const size_t before = ravlink_host::callCount(Call::Receive);
        mThreads.emplace_back([&client, handle, seen] { *seen = receiveOn(client, handle); });
        ASSERT_TRUE(ravlink_host::waitForReceivePending(kId, kBridgeWait, before + 1));
    }
    void joinThreads() {
        for (std::thread& thread : mThreads) thread.join();
        mThreads.clear();
    }

    std::vector<std::thread> mThreads;
};

TEST_F(PeerLossTest, HalDeathEndsAPendingReceiveAndFailsLaterCallsAtOnce) {
    RavlinkBridgeClient& client = RavlinkBridgeClient::forThisProcess();
    Ravlink_listener_handle handle = nullptr;
    ASSERT_EQ(0, client.registerListener(&handle, kId, kSize, 0));
    Seen pending{};
    receiveInThread(client, handle, &pending);

    killHal();
    joinThreads();
    EXPECT_EQ(-1, pending.result);
    // Not EINTR, or a listener would try again for ever.
    EXPECT_EQ(EPIPE, pending.error);
    EXPECT_FALSE(ravlink_host::isRegistered(kId));

    const size_t receives = ravlink_host::callCount(Call::Receive);
    Seen later = receiveOn(client, handle);
    EXPECT_EQ(-1, later.result);
    EXPECT_EQ(EPIPE, later.error);
    uint8_t response[kSize] = {};
    errno = 0;
    EXPECT_EQ(-1, client.send(handle, response, kSize));
    EXPECT_EQ(EPIPE, errno);
    EXPECT_EQ(receives, ravlink_host::callCount(Call::Receive));
    // The registration ended with the HAL: the handle is released.
    EXPECT_EQ(0, client.unregisterListener(handle));
    EXPECT_EQ(EBADF, receiveOn(client, handle).error);

    errno = 0;
    EXPECT_EQ(-1, client.registerListener(&handle, kId, kSize, 0));
    EXPECT_EQ(ENODEV, errno);
    startHal();
    ASSERT_EQ(0, client.registerListener(&handle, kId, kSize, 0));
    EXPECT_TRUE(ravlink_host::isRegistered(kId));
    EXPECT_EQ(0, client.unregisterListener(handle));
}

TEST_F(PeerLossTest, RegistrationAfterARestartNotYetNoticedReachesTheNewHal) {
    RavlinkBridgeClient client;
    Ravlink_listener_handle handle = nullptr;
    ASSERT_EQ(0, client.registerListener(&handle, kId, kSize, 0));
    ASSERT_EQ(0, client.unregisterListener(handle));

    // Death notices wait behind one whose recipient is held: the client cannot have learnt of
    // the HAL's death when it registers next.
    sp<Sentinel> held = new Sentinel(true);
    sp<android::IBinder> proxy;
    // Let go on every way out, before |proxy| goes: its release waits for the held delivery.
    struct Release {
        Sentinel* sentinel;
        ~Release() { sentinel->release(); }
    } releaseOnExit{held.get()};
    held->die("morrowgate.test.Holder", &proxy);
    ASSERT_TRUE(held->waitUntilTold());

    killHal();
    startHal();
    EXPECT_EQ(0, client.registerListener(&handle, kId, kSize, 0));
    EXPECT_EQ(1u, mHal->core().registrations());
    EXPECT_EQ(0, client.unregisterListener(handle));
}

TEST_F(PeerLossTest, ClientDeathUnregistersItsListenersAndEndsTheirReceives) {
    RavlinkBridgeClient dying;
    RavlinkBridgeClient other;
    Ravlink_listener_handle handle = nullptr;
    ASSERT_EQ(0, dying.registerListener(&handle, kId, kSize, 0));
    Ravlink_listener_handle second = nullptr;
    ASSERT_EQ(0, dying.registerListener(&second, kId + 1, kSize, 0));
    Seen pending{};
    receiveInThread(dying, handle, &pending);

    ASSERT_EQ(android::OK, android::hostbinder::killProcessOf(dying.token()));
    joinThreads();
    EXPECT_EQ(-1, pending.result);
    EXPECT_EQ(ECANCELED, pending.error);  // ended by the HAL's unregistration
    drainDeathNotices();
    EXPECT_FALSE(ravlink_host::isRegistered(kId));
    EXPECT_FALSE(ravlink_host::isRegistered(kId + 1));
    EXPECT_EQ(0u, mHal->core().registrations());

    // The id is free for another client, and the dead one can register nothing.
    Ravlink_listener_handle taken = nullptr;
    EXPECT_EQ(0, other.registerListener(&taken, kId, kSize, 0));
    errno = 0;
    EXPECT_EQ(-1, dying.registerListener(&second, kId + 2, kSize, 0));
    EXPECT_EQ(EPIPE, errno);
    EXPECT_FALSE(ravlink_host::isRegistered(kId + 2));
    EXPECT_EQ(0, other.unregisterListener(taken));
}

TEST_F(PeerLossTest, NoClientReachesAnotherClientsListener) {
    RavlinkBridgeClient owner;
    RavlinkBridgeClient intruder;
    Ravlink_listener_handle handle = nullptr;
    ASSERT_EQ(0, owner.registerListener(&handle, kId, kSize, 0));
    sp<IRavlinkChannel> hal =
            android::interface_cast<IRavlinkChannel>(android::defaultServiceManager()->checkService(
                    String16(bridge::kRavlinkChannelInstance)));
    ASSERT_NE(nullptr, hal);

    // Handle numbers are easy to guess; the intruder's token matches none of them.
    for (int64_t guess = 0; guess < 4; ++guess) {
        SCOPED_TRACE(guess);
        std::vector<uint8_t> request;
        int32_t result = 0;
        Status status = hal->receive(intruder.token(), guess, kSize, &request);
        EXPECT_EQ(Status::EX_SERVICE_SPECIFIC, status.exceptionCode());
        EXPECT_EQ(EBADF, status.serviceSpecificErrorCode());
        status = hal->send(intruder.token(), guess, std::vector<uint8_t>(kSize), &result);
        EXPECT_EQ(EBADF, status.serviceSpecificErrorCode());
        status = hal->unregisterListener(intruder.token(), guess, &result);
        EXPECT_EQ(EBADF, status.serviceSpecificErrorCode());
    }
    EXPECT_EQ(0u, ravlink_host::callCount(Call::Receive));
    EXPECT_EQ(0u, ravlink_host::callCount(Call::Unregistration));
    EXPECT_TRUE(ravlink_host::isRegistered(kId));

    // The owner's listener is untouched and still its own.
    Seen pending{};
    receiveInThread(owner, handle, &pending);
    EXPECT_EQ(0, owner.unregisterListener(handle));
    joinThreads();
    EXPECT_EQ(ECANCELED, pending.error);
}

}  // namespace
}  // namespace morrowgate::testing
