// servicemanager killed and started again, on the genuine stack in the guest, and what follows
// as init would make it follow: the daemon and the HAL exit for init to start them again, the
// new ones reach the new service manager, and the listener serves again with one registration.
//
// An executable of its own, with a main of its own: this process's defaultServiceManager() is
// cached for its life and dies with the first service manager, so after the kill it checks
// only through the processes it starts and the HAL's secure world.
#include <binder/ProcessState.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "ExpectedAnswer.h"
#include "GuestDevice.h"

namespace morrowgate::testing::guest {
namespace {

constexpr int kExitServiceManagerDied = 3;

std::string writeTable() {
    const std::string path = "/tmp/morrowgate-restart-apps.txt";
    std::ofstream(path) << "10000 000102030405060708090a0b0c0d0e0f10111213 com.example.app\n";
    return path;
}

Bytes appDigest() {
    Bytes digest(20);
    for (size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<uint8_t>(i);
    return digest;
}

void expectServed(SecureWorld& world, uint32_t listenerId, const char* when) {
    const std::vector<std::pair<Bytes, Bytes>> cases = {
            {lookupRequest(1000), successAnswer(MORROWGATE_UID_NAMESPACE, "1000")},
            {lookupRequest(10000),
             successAnswer(MORROWGATE_UID_NAMESPACE, appName({"com.example.app"}, appDigest()))},
    };
    for (const auto& [request, answer] : cases) {
        const auto reply = world.send(listenerId, request, kStepTimeout);
        ASSERT_TRUE(reply.has_value()) << when << ": the HAL's secure world is gone";
        EXPECT_EQ(reply->outcome, "Answered") << when;
        EXPECT_EQ(reply->response, answer) << when;
    }
}

void printOutputs(std::initializer_list<const GuestProcess*> processes) {
    for (const GuestProcess* process : processes) {
        if (process != nullptr) {
            printf("---- %s (pid %d)\n%s", process->name().c_str(), process->pid(),
                   process->output().c_str());
        }
    }
}

TEST(ServiceManagerRestart, TheDaemonAndTheHalExitAndServeAgainWithTheNewOne) {
    const uint32_t listenerId = daemonListenerId();
    auto manager = startService(Service::ServiceManager);
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(waitForServiceManager(kStepTimeout));
    auto hal = startService(Service::Hal);
    ASSERT_NE(hal, nullptr);
    ASSERT_NE(waitForRegistration(kHalInstance, kStepTimeout), nullptr) << "no HAL";
    auto appInfo = startAppInfoService(writeTable());
    ASSERT_NE(appInfo, nullptr);
    ASSERT_NE(waitForRegistration(kAppInfoServiceName, kStepTimeout), nullptr) << "no service";
    auto daemon = startService(Service::Daemon);
    ASSERT_NE(daemon, nullptr);
    ASSERT_TRUE(daemon->waitForLine("listener started; the client-app-info service is up",
                                    kStepTimeout));
    {
        auto world = std::make_unique<SecureWorld>(kSecureWorldSocket);
        ASSERT_TRUE(world->connected());
        ASSERT_EQ(world->waitForReceivePending(listenerId, kStepTimeout), std::optional(true));
        expectServed(*world, listenerId, "before the restart");
    }

    manager->signal(SIGKILL);
    ASSERT_EQ(manager->waitForExit(kStepTimeout), std::optional(128 + SIGKILL));
    // The daemon stops its listener and exits for init; so does the HAL, whose instance the new
    // service manager will not know. The framework's service goes with the framework.
    EXPECT_EQ(daemon->waitForExit(kStepTimeout), std::optional(kExitServiceManagerDied));
    EXPECT_TRUE(daemon->waitForLine("stopping: the service manager died", kStepTimeout));
    EXPECT_EQ(daemon->countLines("stopped: the listener is unregistered"), 1u);
    EXPECT_EQ(hal->waitForExit(kStepTimeout), std::optional(kExitServiceManagerDied));
    EXPECT_TRUE(hal->waitForLine("the service manager died: exiting", kStepTimeout));
    appInfo.reset();
    if (HasFailure()) printOutputs({daemon.get(), hal.get()});

    // init: servicemanager first, then each service that exited, in no set order: here the
    // daemon before the HAL, which it then follows, and the framework's service last.
    manager = startService(Service::ServiceManager);
    ASSERT_NE(manager, nullptr);
    daemon = startService(Service::Daemon);
    ASSERT_NE(daemon, nullptr);
    const bool waited = daemon->waitForLine("the listener could not be started", kStepTimeout);
    hal = startService(Service::Hal);
    ASSERT_NE(hal, nullptr);
    const bool followed = waited && daemon->waitForLine(
                                            "listener started; the client-app-info "
                                            "service is not up",
                                            kStepTimeout);
    appInfo = startAppInfoService(writeTable());
    ASSERT_NE(appInfo, nullptr);
    const bool rebuilt =
            followed &&
            daemon->waitForLine("rebuilding the listener: the client-app-info service appeared",
                                kStepTimeout) &&
            daemon->waitForLine("listener started; the client-app-info service is up",
                                kStepTimeout);
    if (!rebuilt) printOutputs({daemon.get(), hal.get(), manager.get()});
    ASSERT_TRUE(waited) << "the new daemon found a HAL before it was started again";
    ASSERT_TRUE(followed) << "the new daemon did not follow the new HAL";
    ASSERT_TRUE(rebuilt) << "the new daemon did not rebuild for the new service";
    // Its listener registered through the new HAL, whose secure world therefore listens.
    auto world = std::make_unique<SecureWorld>(kSecureWorldSocket);
    ASSERT_TRUE(world->connected());
    ASSERT_EQ(world->waitForReceivePending(listenerId, kStepTimeout), std::optional(true));
    expectServed(*world, listenerId, "after the restart");
    // The new HAL took one registration for each listener the new daemon started: without the
    // service, then rebuilt with it.
    EXPECT_EQ(world->registrations(), std::optional<size_t>(2));

    daemon->signal(SIGTERM);
    EXPECT_EQ(daemon->waitForExit(kStepTimeout), std::optional(0));
    EXPECT_EQ(world->isRegistered(listenerId), std::optional(false)) << "left registered";
    const auto violations = world->takeViolations();
    ASSERT_TRUE(violations.has_value());
    for (const std::string& violation : *violations) ADD_FAILURE() << violation;
}

}  // namespace
}  // namespace morrowgate::testing::guest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (getuid() != 0) {
        fprintf(stderr,
                "the guest suite runs as root, in the guest (scripts/run-genuine-tests.sh)\n");
        return 2;
    }
    android::ProcessState::self()->startThreadPool();
    return RUN_ALL_TESTS();
}
