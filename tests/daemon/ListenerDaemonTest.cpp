// The daemon in-process: it keeps one listener serving while the client-app-info service is
// up, late, gone and back, and ends with the status init needs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <hostbinder/HostServiceManager.h>

#include <functional>

#include "DaemonFixture.h"
#include "ServiceRegistration.h"
#include "morrowgate/ClientAppInfoService.h"

namespace morrowgate::testing {
namespace {

using ::testing::Contains;
using ::testing::Field;
using ::testing::Not;
using ::testing::StartsWith;

auto daemonText(const std::string& prefix) {
    return Field(&LogLine::text, StartsWith(prefix));
}

TEST_F(DaemonTest, ServiceUpAtStartIsUsedWithoutARebuild) {
    publishService();
    startDaemon();
    waitForListener(1);
    EXPECT_EQ(appAnswer(), lookup(kAppUid).response);
    EXPECT_EQ(systemAnswer(), lookup(kSystemUid).response);
    EXPECT_EQ(1u, ravlink_host::registrations().size());
    EXPECT_TRUE(logged("listener started; the client-app-info service is up"));
    EXPECT_THAT(daemonLines(), Not(Contains(daemonText("rebuilding"))));
}

// The normal boot order, then a restart of the service: the listener is rebuilt when the service
// appears and when it comes back, and goes on serving system uids while it is gone.
TEST_F(DaemonTest, ListenerFollowsTheServiceAsItAppearsDiesAndComesBack) {
    startDaemon();
    waitForListener(1);
    EXPECT_TRUE(
            logged("listener started; the client-app-info service is not up: application "
                   "uids are refused until it appears"));
    EXPECT_EQ(systemAnswer(), lookup(kSystemUid).response);
    EXPECT_EQ(refusal(), lookup(kAppUid).response);

    publishService();
    waitForListener(2);
    EXPECT_TRUE(logged("rebuilding the listener: the client-app-info service appeared"));
    EXPECT_EQ(appAnswer(), lookup(kAppUid).response);

    killService();
    waitForDeathNoticed(1);
    EXPECT_EQ(refusal(), lookup(kAppUid).response);
    EXPECT_EQ(systemAnswer(), lookup(kSystemUid).response);
    // The death alone did not touch the listener.
    EXPECT_EQ(2u, ravlink_host::registrations().size());
    EXPECT_TRUE(ravlink_host::isRegistered(kListenerId));

    publishService();
    waitForListener(3);
    EXPECT_TRUE(
            logged("rebuilding the listener: the client-app-info service came back after it "
                   "died"));
    EXPECT_EQ(appAnswer(), lookup(kAppUid).response);
    EXPECT_EQ(systemAnswer(), lookup(kSystemUid).response);
    EXPECT_EQ(3u, ravlink_host::registrations().size());
    EXPECT_EQ(0, stopDaemon());
}

TEST_F(DaemonTest, StopUnregistersTheListenerAndReturnsZero) {
    for (const bool serviceUp : {true, false}) {
        SCOPED_TRACE(serviceUp ? "service up" : "service not up");
        ravlink_host::reset();
        mLog.clear();
        if (serviceUp) publishService();
        startDaemon();
        waitForListener(1);
        EXPECT_EQ(0, stopDaemon());
        EXPECT_FALSE(ravlink_host::isRegistered(kListenerId));
        EXPECT_THAT(daemonLines(), Contains(daemonText("stopping: the test is done")));
        EXPECT_TRUE(logged("stopped: the listener is unregistered"));
        endDaemon();
    }
}

TEST_F(DaemonTest, ListenerThatCannotBeStoppedIsKeptAndRunReturnsOne) {
    startDaemon();
    waitForListener(1);
    ravlink_host::scriptUnregistrationFailure(5);
    EXPECT_EQ(1, stopDaemon());
    EXPECT_TRUE(logged("the listener could not be stopped: its unregistration returned 5"));
    EXPECT_TRUE(logged("exiting with status 1"));
    EXPECT_THAT(daemonLines(), Not(Contains(daemonText("stopped"))));
    // Still registered, and its thread still serves on the state that was kept.
    EXPECT_TRUE(ravlink_host::isRegistered(kListenerId));
    EXPECT_EQ(systemAnswer(), lookup(kSystemUid).response);
}

TEST_F(DaemonTest, ListenerThatCannotBeStartedMakesRunReturnOne) {
    ravlink_host::scriptRegistration(-1);
    startDaemon();
    EXPECT_EQ(1, waitForExit());
    EXPECT_TRUE(logged("the listener could not be started: -65536"));
    EXPECT_TRUE(logged("exiting with status 1"));
    EXPECT_FALSE(ravlink_host::isRegistered(kListenerId));
}

TEST_F(DaemonTest, RebuildThatFailsMakesRunReturnOne) {
    struct Case {
        const char* name;
        std::function<void()> fault;
        const char* line;
        bool registered;
    };
    const Case cases[] = {
            {"old listener not stopped", [] { ravlink_host::scriptUnregistrationFailure(4); },
             "the listener could not be stopped: its unregistration returned 4", true},
            {"new listener not started", [] { ravlink_host::scriptRegistration(-1); },
             "the listener could not be started: -65536", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ravlink_host::reset();
        mLog.clear();
        startDaemon();
        waitForListener(1);
        c.fault();
        publishService();
        EXPECT_EQ(1, waitForExit());
        EXPECT_TRUE(logged("rebuilding the listener: the client-app-info service appeared"));
        EXPECT_TRUE(logged(c.line));
        EXPECT_EQ(c.registered, ravlink_host::isRegistered(kListenerId));
        endDaemon();
    }
}

// A device's waitForService returns null when the service manager refuses the call.
TEST_F(DaemonTest, RefusedWaitIsAskedAgainAndTheServiceStillFound) {
    const android::String16 name(kClientAppInfoServiceName);
    startDaemon();
    waitForListener(1);
    ASSERT_TRUE(android::hostbinder::waitForServiceWaiters(name, 1, kWait));
    android::hostbinder::resetServiceManager();
    ASSERT_TRUE(mLog.waitForPrefixCount("the service manager refused to wait for", 1, kWait));
    ASSERT_TRUE(android::hostbinder::waitForServiceWaiters(name, 1, kWait));

    publishService();
    waitForListener(2);
    EXPECT_EQ(appAnswer(), lookup(kAppUid).response);
}

}  // namespace
}  // namespace morrowgate::testing
