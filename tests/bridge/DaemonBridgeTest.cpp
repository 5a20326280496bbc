// The daemon on a device whose secure channel is the vendor's HAL, reached through the bridge:
// told to follow the HAL's instance, it lets the listener's loop end when the HAL dies (the
// system-side client fails the pending receive) and builds the listener anew when the HAL is
// back, each said once; a HAL that is not up yet is waited for by its notice, not by the delay.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "BridgeFixture.h"
#include "DaemonFixture.h"
#include "RavlinkChannelInstance.h"

namespace morrowgate::testing {
namespace {

using bridge::kRavlinkChannelInstance;

const std::string kHal = std::string("the service ") + kRavlinkChannelInstance;

class DaemonBridgeTest : public DaemonTest {
protected:
    DaemonBridgeTest() { startHal(); }
    ~DaemonBridgeTest() override {
        // The daemon first, so that its listener still reaches a HAL as it stops.
        endDaemon();
        killHal();
    }

    void startHal() {
        mHal = bridge::startHostHal();
        ASSERT_NE(nullptr, mHal);
    }
    void killHal() {
        if (mHal != nullptr) bridge::killHostHal(mHal);
        mHal.clear();
    }

    static DaemonSettings bridgedSettings() {
        DaemonSettings settings = testSettings();
        settings.followedServices = {kRavlinkChannelInstance};
        return settings;
    }

    android::sp<bridge::HostChannelService> mHal;
};

TEST_F(DaemonBridgeTest, HalDeathEndsTheLoopAndItsReturnRebuildsTheListener) {
    publishService();
    startDaemon(bridgedSettings());
    waitForListener(1);
    EXPECT_EQ(appAnswer(), lookup(kAppUid).response);

    killHal();
    ASSERT_TRUE(
            mLog.waitForText(kHal + " died; the listener is rebuilt when it comes back", kWait));
    ASSERT_TRUE(mLog.waitForText("Exiting UIDLookupListener::dispatch", kWait));
    // Nothing is registered with the channel now: the HAL's registrations went with it.
    const std::vector<uint8_t> request = requestBytes(CMD_GET_UUID_FROM_UID, kSystemUid);
    EXPECT_EQ(
            ravlink_host::Outcome::NoListener,
            ravlink_host::sendRequest(kListenerId, request.data(), request.size(), kWait).outcome);

    startHal();
    waitForListener(2);
    EXPECT_TRUE(logged("rebuilding the listener: " + kHal + " came back after it died"));
    EXPECT_EQ(appAnswer(), lookup(kAppUid).response);
    EXPECT_EQ(systemAnswer(), lookup(kSystemUid).response);
    // Each said once: one death, one rebuild, and the loop's one failed receive.
    EXPECT_EQ(1u, loggedWithPrefix(kHal + " died"));
    EXPECT_EQ(1u, loggedWithPrefix("rebuilding the listener"));
    size_t failedReceives = 0;
    for (const LogLine& line : mLog.linesWithTag(kTag)) {
        failedReceives += line.text.find("Ravlink_rcv_req failed") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(1u, failedReceives);
    EXPECT_EQ(0, stopDaemon());
    EXPECT_FALSE(ravlink_host::isRegistered(kListenerId));
}

TEST_F(DaemonBridgeTest, ListenerWaitsForAHalThatIsNotUpYetByItsNotice) {
    killHal();
    publishService();
    DaemonSettings settings = bridgedSettings();
    settings.firstRetryDelay = std::chrono::hours(1);
    settings.longestRetryDelay = std::chrono::hours(1);
    startDaemon(settings);
    ASSERT_TRUE(mLog.waitForText(
            "the listener could not be started: -65536; trying again in 3600000 ms", kWait));
    EXPECT_TRUE(logged(kHal + " is not up yet"));

    startHal();
    waitForListener(1);
    EXPECT_EQ(appAnswer(), lookup(kAppUid).response);
    // The first try never reached the channel: the client found no HAL to ask.
    EXPECT_EQ(1u, ravlink_host::callCount(ravlink_host::Call::Registration));
}

}  // namespace
}  // namespace morrowgate::testing
