// The daemon in-process: it keeps one listener serving while the client-app-info service is
// up, late, gone and back, retries a listener that cannot be started, and ends with the status
// init needs.
#include <android/log.h>
#include <binder/Binder.h>
#include <binder/IServiceManager.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <hostbinder/HostProcessState.h>
#include <hostbinder/HostServiceManager.h>

#include <functional>
#include <map>

#include "DaemonFixture.h"
#include "ServiceRegistration.h"
#include "morrowgate/ClientAppInfoService.h"

namespace morrowgate::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

const android::String16 kServiceName(kClientAppInfoServiceName);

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

// The daemon follows the service by its notices, so its listener's start does not wait for the
// service as getService would (on API 30, 5 s): the first system uid is answered as soon as
// the listener is registered, and no "Waiting for service" line is ever logged.
TEST_F(DaemonTest, StartWithoutTheServiceDoesNotWaitForIt) {
    startDaemon();
    waitForListener(1);
    EXPECT_EQ(systemAnswer(), lookup(kSystemUid).response);
    EXPECT_THAT(mLog.lines(),
                Contains(LogLine{ANDROID_LOG_ERROR, "UIDLookupListener",
                                 "start: Failed to get service of CalvorinService ret:0"}));
    EXPECT_THAT(mLog.linesWithTag("ServiceManager"), IsEmpty());
    EXPECT_EQ(0, stopDaemon());
    EXPECT_FALSE(ravlink_host::isRegistered(kListenerId));
}

TEST_F(DaemonTest, StopUnregistersTheListenerEndsTheNoticesAndReturnsZero) {
    for (const bool serviceUp : {true, false}) {
        SCOPED_TRACE(serviceUp ? "service up" : "service not up");
        ravlink_host::reset();
        mLog.clear();
        if (serviceUp) publishService();
        startDaemon();
        waitForListener(1);
        EXPECT_EQ(0, stopDaemon());
        EXPECT_FALSE(ravlink_host::isRegistered(kListenerId));
        EXPECT_TRUE(android::hostbinder::waitForNotificationCallbacks(kServiceName, 0, kWait));
        EXPECT_THAT(daemonLines(), Contains(daemonText("stopping: the test is done")));
        EXPECT_TRUE(logged("stopped: the listener is unregistered"));
        endDaemon();
    }
}

TEST_F(DaemonTest, BinderThreadPoolIsTheOneThreadNoticesNeed) {
    startDaemon();
    waitForListener(1);
    EXPECT_EQ(0u, android::hostbinder::threadPoolMaxThreads());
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

TEST_F(DaemonTest, RebuildWhoseOldListenerCannotBeStoppedMakesRunReturnOne) {
    startDaemon();
    waitForListener(1);
    ravlink_host::scriptUnregistrationFailure(4);
    publishService();
    EXPECT_EQ(1, waitForExit());
    EXPECT_TRUE(logged("rebuilding the listener: the client-app-info service appeared"));
    EXPECT_TRUE(logged("the listener could not be stopped: its unregistration returned 4"));
    EXPECT_TRUE(logged("exiting with status 1"));
    EXPECT_TRUE(ravlink_host::isRegistered(kListenerId));
}

// No notice can come after the service manager's death, and only a new process reaches the one
// init starts in its place: the daemon stops its listener and exits for init to start it again.
TEST_F(DaemonTest, ServiceManagerDeathStopsTheListenerAndExitsForInitToStartItAgain) {
    publishService();
    startDaemon();
    waitForListener(1);
    android::hostbinder::killServiceManager();
    const std::string exiting =
            "exiting with status 3, for init to start the daemon again with the new service "
            "manager";
    ASSERT_TRUE(mLog.waitForText(exiting, kWait)) << "the death was not seen";
    EXPECT_EQ(3, waitForExit());
    EXPECT_FALSE(ravlink_host::isRegistered(kListenerId));
    EXPECT_THAT(daemonTextsWithPrefix("stop"),
                ElementsAre("stopping: the service manager died",
                            "stopped: the listener is unregistered"));
    EXPECT_THAT(daemonTextsWithPrefix("exiting"), ElementsAre(exiting));
}

// The secure side not ready yet, or the previous instance's registration not yet released: the
// daemon waits longer each time, says so once per attempt, and never exits for it.
TEST_F(DaemonTest, RefusedRegistrationIsTriedAgainAfterAGrowingDelayUntilItServes) {
    for (int i = 0; i < 5; ++i) ravlink_host::scriptRegistration(i % 2 == 0 ? -1 : -2);
    publishService();
    startDaemon();
    waitForListener(1);
    EXPECT_TRUE(running());
    EXPECT_EQ(6u, ravlink_host::callCount(ravlink_host::Call::Registration));
    const std::string retry = "the listener could not be started: -65536; trying again in ";
    EXPECT_THAT(daemonTextsWithPrefix("the listener could not be started"),
                ElementsAre(retry + "1 ms", retry + "2 ms", retry + "4 ms", retry + "8 ms",
                            retry + "8 ms"));
    EXPECT_EQ(1u, loggedWithPrefix("listener started"));
    EXPECT_EQ(appAnswer(), lookup(kAppUid).response);
    EXPECT_EQ(0, stopDaemon());
}

// A success starts the delays anew: the first failure after it waits the first delay again.
TEST_F(DaemonTest, FailureAfterASuccessIsTriedAgainAfterTheFirstDelay) {
    ravlink_host::scriptRegistration(-1);
    startDaemon();
    waitForListener(1);
    ravlink_host::scriptRegistration(-1);
    publishService();
    waitForListener(2);
    const std::string retry = "the listener could not be started: -65536; trying again in ";
    EXPECT_THAT(daemonTextsWithPrefix("the listener could not be started"),
                ElementsAre(retry + "1 ms", retry + "1 ms"));
    EXPECT_EQ(appAnswer(), lookup(kAppUid).response);
    EXPECT_EQ(0, stopDaemon());
}

TEST_F(DaemonTest, ServiceThatAppearsCutsTheWaitBeforeTheNextAttemptShort) {
    DaemonSettings settings = testSettings();
    settings.firstRetryDelay = std::chrono::hours(1);
    settings.longestRetryDelay = std::chrono::hours(1);
    ravlink_host::scriptRegistration(-1);
    startDaemon(settings);
    ASSERT_TRUE(mLog.waitForText(
            "the listener could not be started: -65536; trying again in 3600000 ms", kWait));
    publishService();
    waitForListener(1);
    EXPECT_TRUE(logged("listener started; the client-app-info service is up"));
    EXPECT_EQ(appAnswer(), lookup(kAppUid).response);
}

TEST_F(DaemonTest, RebuildWhoseNewListenerCannotBeStartedIsTriedAgain) {
    startDaemon();
    waitForListener(1);
    ravlink_host::scriptRegistration(-1);
    publishService();
    waitForListener(2);
    EXPECT_TRUE(logged("the listener could not be started: -65536; trying again in 1 ms"));
    EXPECT_TRUE(running());
    EXPECT_EQ(appAnswer(), lookup(kAppUid).response);
}

TEST_F(DaemonTest, StopThatComesDuringARebuildStartsNothingNew) {
    startDaemon();
    waitForListener(1);
    mLog.runAtLine("rebuilding the listener",
                   [this] { mDaemon->requestStop("stopped during the rebuild"); });
    publishService();
    EXPECT_EQ(0, waitForExit());
    EXPECT_EQ(1u, ravlink_host::callCount(ravlink_host::Call::Registration));
    EXPECT_FALSE(ravlink_host::isRegistered(kListenerId));
    EXPECT_TRUE(logged("stopping: stopped during the rebuild"));
}

// The service registers while the listener starts, after its client looked for it in vain: the
// notice is taken in after the start, and the listener is built again to hold the service.
TEST_F(DaemonTest, ServiceThatAppearsWhileTheListenerStartsIsRebuiltFor) {
    mLog.runAtLine("start: Failed to get service of CalvorinService", [this] { publishService(); });
    startDaemon();
    waitForListener(2);
    EXPECT_TRUE(logged("rebuilding the listener: the client-app-info service appeared"));
    EXPECT_EQ(appAnswer(), lookup(kAppUid).response);
}

// The service dies between the service manager's answer and the link: linkToDeath says
// DEAD_OBJECT, and the next registration of the name is what the daemon watches.
TEST_F(DaemonTest, ServiceThatDiesBeforeItIsLinkedIsWatchedAtItsNextRegistration) {
    startDaemon();
    waitForListener(1);
    android::hostbinder::killServiceAtNextLookup(kServiceName);
    publishService();
    ASSERT_TRUE(mLog.waitForText(
            "the client-app-info service died before it could be watched; waiting for its next "
            "registration",
            kWait));
    EXPECT_EQ(1u, loggedWithPrefix("listener started"));

    publishService();
    waitForListener(2);
    EXPECT_TRUE(logged("rebuilding the listener: the client-app-info service appeared"));
    EXPECT_EQ(appAnswer(), lookup(kAppUid).response);
    // And it is watched: its death is seen. The dead one never was: one rebuild in all.
    killService();
    waitForDeathNoticed(1);
    EXPECT_EQ(2u, loggedWithPrefix("listener started"));
}

TEST_F(DaemonTest, RefusedNoticesAreAskedForAgainAfterAGrowingDelay) {
    android::hostbinder::refuseNotifications(3);
    startDaemon();
    waitForListener(1);
    waitUntilWatching();
    const std::string refused = "cannot watch the registrations of " +
                                std::string(kClientAppInfoServiceName) +
                                ": Status(-1, EX_SECURITY): 'SELinux denied find on the service's "
                                "type'; asking again in ";
    EXPECT_THAT(daemonTextsWithPrefix("cannot watch the registrations"),
                ElementsAre(refused + "1 ms", refused + "2 ms", refused + "4 ms"));
    publishService();
    waitForListener(2);
    EXPECT_EQ(appAnswer(), lookup(kAppUid).response);
}

// A service the secure channel needs (its HAL, say): its death leaves the listener alone, its
// return builds it anew, each said once; the client-app-info service is followed as ever.
TEST_F(DaemonTest, FollowedServiceThatComesBackRebuildsTheListener) {
    const char kHal[] = "vendor.example.IChannel/default";
    DaemonSettings settings = testSettings();
    settings.followedServices = {kHal};
    auto publishHal = [&] {
        ASSERT_EQ(android::OK, android::defaultServiceManager()->addService(
                                       android::String16(kHal), new android::BBinder()));
    };
    publishHal();
    startDaemon(settings);
    waitForListener(1);
    EXPECT_TRUE(logged("watching the registrations of vendor.example.IChannel/default"));
    EXPECT_TRUE(logged("the service vendor.example.IChannel/default is up; watching it for death"));

    ASSERT_EQ(android::OK, android::hostbinder::killService(android::String16(kHal)));
    ASSERT_TRUE(
            mLog.waitForText("the service vendor.example.IChannel/default died; the listener "
                             "is rebuilt when it comes back",
                             kWait));
    EXPECT_EQ(1u, ravlink_host::registrations().size());
    EXPECT_EQ(systemAnswer(), lookup(kSystemUid).response);

    publishHal();
    waitForListener(2);
    EXPECT_TRUE(
            logged("rebuilding the listener: the service vendor.example.IChannel/default came "
                   "back after it died"));
    publishService();
    waitForListener(3);
    EXPECT_EQ(appAnswer(), lookup(kAppUid).response);
    EXPECT_EQ(1u, loggedWithPrefix("the service vendor.example.IChannel/default died"));
}

// API 30's waitForService says "Waited one second for ..." each second and asks init for a lazy
// service each time it starts; notices say nothing while nothing happens.
TEST_F(DaemonTest, NoLineRepeatsOverFiveSecondsWithoutTheService) {
    startDaemon();
    waitForListener(1);
    waitUntilWatching();
    std::this_thread::sleep_for(std::chrono::seconds(5));  // the absence itself, not a sync point
    std::map<std::pair<std::string, std::string>, int> seen;
    for (const LogLine& line : mLog.lines()) {
        const int count = ++seen[std::make_pair(line.tag, line.text)];
        EXPECT_EQ(1, count) << "repeated: " << line;
    }
    publishService();
    waitForListener(2);
}

}  // namespace
}  // namespace morrowgate::testing
