// The round trip of a system-uid request through the bridge on the genuine stack, in the guest:
// the secure world in the HAL's process submits and awaits each request (timed there), answered
// by morrowgate_listenerd's listener, against the benchmark's bare echo listener through the same
// HAL. Both listeners stay registered and the two are measured in turns, so that both see the
// same guest. It prints the medians of each turn and their ratio; it judges no time, and fails
// only when a request is not answered, or answered wrong.
//
// Usage: morrowgate_guest_round_trip [TURNS [REQUESTS_PER_TURN]]
#include <binder/ProcessState.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "ExpectedAnswer.h"
#include "GuestDevice.h"

namespace morrowgate::testing::guest {
namespace {

int gTurns = 9;
size_t gRequests = 300;
constexpr uint32_t kEchoListenerId = 0x4D48;
constexpr uint32_t kSystemUid = 1000;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

TEST(GuestRoundTrip, SystemUidThroughTheBridgeAgainstTheBareEcho) {
    auto serviceManager = startService(Service::ServiceManager);
    ASSERT_TRUE(waitForServiceManager(kStepTimeout));
    auto hal = startService(Service::Hal);
    ASSERT_NE(waitForRegistration(kHalInstance, kStepTimeout), nullptr);
    SecureWorld world(kSecureWorldSocket);
    ASSERT_TRUE(world.connected());
    const uint32_t listenerId = daemonListenerId();
    // The system uid needs no client-app-info service; the daemon starts without it.
    auto daemon = startService(Service::Daemon);
    ASSERT_TRUE(daemon->waitForLine("listener started", kStepTimeout));
    Launch echoLaunch;
    echoLaunch.name = "echo_listener";
    echoLaunch.argv = {buildPath("tests/morrowgate_echo_listener"),
                       std::to_string(kEchoListenerId)};
    echoLaunch.uid = 1000;
    echoLaunch.groups = {1000};
    echoLaunch.environment = {"LD_LIBRARY_PATH=" + buildPath("system/lib")};
    std::string error;
    auto echo = GuestProcess::start(echoLaunch, &error);
    ASSERT_NE(echo, nullptr) << error;
    ASSERT_EQ(world.waitForReceivePending(listenerId, kStepTimeout), std::optional(true));
    ASSERT_EQ(world.waitForReceivePending(kEchoListenerId, kStepTimeout), std::optional(true));

    const Bytes request = lookupRequest(kSystemUid);
    const auto answer = world.send(listenerId, request, kStepTimeout);
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(answer->response, successAnswer(MORROWGATE_UID_NAMESPACE, "1000"));

    std::vector<double> project;
    std::vector<double> floor;
    std::vector<double> ratios;
    printf("turn  project (us)  echo (us)  ratio\n");
    for (int turn = 0; turn < gTurns; ++turn) {
        std::string failure;
        const auto listenerTimes = world.bench(listenerId, request, gRequests, &failure);
        ASSERT_TRUE(listenerTimes.has_value()) << failure;
        const auto echoTimes = world.bench(kEchoListenerId, request, gRequests, &failure);
        ASSERT_TRUE(echoTimes.has_value()) << failure;
        project.push_back(median(*listenerTimes) / 1000);
        floor.push_back(median(*echoTimes) / 1000);
        ratios.push_back(project.back() / floor.back());
        printf("%4d  %12.1f  %9.1f  %5.2f\n", turn + 1, project.back(), floor.back(),
               ratios.back());
    }
    // One more answer after the timed ones: the bytes are still right.
    const auto last = world.send(listenerId, request, kStepTimeout);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->response, answer->response);

    auto spread = [](const std::vector<double>& values) {
        const double m = median(values);
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        return std::max(m - *low, *high - m) / m * 100;
    };
    const double ratio = median(ratios);
    printf("round trip through the bridge, system uid: project %.1f us +-%.0f%%, bare echo "
           "%.1f us +-%.0f%%, ratio %.2f (median of %d turns of %zu, each turn's median; "
           "range %.2f-%.2f); target <= 1.10: %s\n",
           median(project), spread(project), median(floor), spread(floor), ratio, gTurns, gRequests,
           *std::min_element(ratios.begin(), ratios.end()),
           *std::max_element(ratios.begin(), ratios.end()), ratio <= 1.10 ? "pass" : "MISS");

    daemon->signal(SIGTERM);
    EXPECT_EQ(daemon->waitForExit(kStepTimeout), std::optional(0));
    echo->signal(SIGTERM);
    EXPECT_EQ(echo->waitForExit(kStepTimeout), std::optional(0));
}

}  // namespace
}  // namespace morrowgate::testing::guest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) morrowgate::testing::guest::gTurns = std::atoi(argv[1]);
    if (argc > 2) morrowgate::testing::guest::gRequests = std::strtoul(argv[2], nullptr, 10);
    android::ProcessState::self()->startThreadPool();
    return RUN_ALL_TESTS();
}
