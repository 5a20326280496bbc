// The system side against a HAL that answers what the interface does not allow: a request of
// another size than the buffer, and a registration whose reply is lost to a transport error
// after the HAL made it.

#include <binder/IServiceManager.h>
#include <binder/Status.h>
#include <utils/Errors.h>
#include <utils/String16.h>

#include <errno.h>

#include <vector>

#include <gtest/gtest.h>

#include "BridgeFixture.h"
#include "RavlinkBridgeClient.h"
#include "RavlinkChannelInstance.h"
#include "RavlinkHostControl.h"

namespace morrowgate::testing {
namespace {

using android::sp;
using android::binder::Status;
using bridge::RavlinkBridgeClient;
using ravlink_host::Call;

constexpr uint32_t kId = 0x4D47;
constexpr uint32_t kSize = 20;

// The host HAL on the simulated channel, but for what a test makes it answer.
class MisbehavingHal : public bridge::HostChannelService {
public:
    // The size of every request it hands over, whatever the channel gave.
    size_t requestSize = kSize;
    // The transport error a registration's reply is lost to, once the core has made it.
    android::status_t registrationReplyLost = android::OK;

    Status registerListener(const sp<android::IBinder>& client, int64_t handle, int32_t listenerId,
                            int32_t bufferSize, int32_t flags, int32_t* result) override {
        Status status = HostChannelService::registerListener(client, handle, listenerId, bufferSize,
                                                             flags, result);
        return registrationReplyLost == android::OK ? status
                                                    : Status::fromStatusT(registrationReplyLost);
    }
    Status receive(const sp<android::IBinder>& /*client*/, int64_t /*handle*/, int32_t /*length*/,
                   std::vector<uint8_t>* request) override {
        request->assign(requestSize, 0x5a);
        return Status::ok();
    }
};

class MisbehavingHalTest : public BridgeTest {
protected:
    MisbehavingHalTest() {
        killHal();
        mMisbehaving = new MisbehavingHal();
        mHal = mMisbehaving;
        EXPECT_EQ(android::OK, android::defaultServiceManager()->addService(
                                       android::String16(bridge::kRavlinkChannelInstance), mHal));
    }

    sp<MisbehavingHal> mMisbehaving;
    RavlinkBridgeClient mClient;
};

TEST_F(MisbehavingHalTest, RequestOfAnotherSizeFailsAsAProtocolErrorAndLeavesTheBufferAlone) {
    Ravlink_listener_handle handle = nullptr;
    ASSERT_EQ(0, mClient.registerListener(&handle, kId, kSize, 0));
    for (const size_t size : {kSize - 1, kSize + 1}) {
        SCOPED_TRACE(size);
        mMisbehaving->requestSize = size;
        std::vector<uint8_t> buffer(kSize, 0xee);
        errno = 0;
        EXPECT_EQ(-1, mClient.receive(handle, buffer.data(), kSize));
        EXPECT_EQ(EPROTO, errno);
        EXPECT_EQ(std::vector<uint8_t>(kSize, 0xee), buffer);
    }
    EXPECT_EQ(0, mClient.unregisterListener(handle));
}

// Only DEAD_OBJECT says the HAL is gone, and with it the registration; after any other
// transport error the HAL may have registered the listener, so the client ends it.
TEST_F(MisbehavingHalTest, RegistrationWhoseReplyIsLostIsUnregisteredAgain) {
    for (const android::status_t lost :
         {android::FAILED_TRANSACTION, android::UNKNOWN_ERROR, android::BAD_VALUE}) {
        SCOPED_TRACE(lost);
        ravlink_host::reset();
        mMisbehaving->registrationReplyLost = lost;
        Ravlink_listener_handle handle = nullptr;
        errno = 0;
        EXPECT_EQ(-1, mClient.registerListener(&handle, kId, kSize, 0));
        EXPECT_EQ(EPROTO, errno);
        EXPECT_EQ(nullptr, handle);
        EXPECT_EQ(1u, ravlink_host::callCount(Call::Registration));
        EXPECT_EQ(1u, ravlink_host::callCount(Call::Unregistration));
        EXPECT_FALSE(ravlink_host::isRegistered(kId));
        EXPECT_EQ(0u, mHal->core().registrations());
    }
}

}  // namespace
}  // namespace morrowgate::testing
