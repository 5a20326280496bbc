// The device end to end on the genuine binder stack, in the guest: servicemanager, the HAL over
// the simulated secure world, the sample client-app-info service and morrowgate_listenerd, each
// a process as its init script starts it, over the kernel's binder driver. The test plays the
// secure world through the HAL's process and init's restarts, and checks every answer against
// bytes it works out itself (ExpectedAnswer.h).
//
// Every test ends with the daemon stopped by SIGTERM, which must exit 0 and leave no listener
// registered with the secure world, and with no breach of the channel's contract.
#include <gtest/gtest.h>
#include <signal.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "ExpectedAnswer.h"
#include "GuestDevice.h"

namespace morrowgate::testing::guest {
namespace {

// The sample service's table, and what each uid must be answered.
struct App {
    uint32_t uid;
    std::vector<std::string> packages;
    Bytes digest;
};

Bytes digestFrom(uint8_t first, size_t length = 20) {
    Bytes digest(length);
    for (size_t i = 0; i < length; ++i) digest[i] = static_cast<uint8_t>(first + i);
    return digest;
}

const App kApps[] = {
        {10000, {"com.example.app"}, digestFrom(0x00)},
        {10001, {"com.example.mail", "com.example.mail.sync"}, digestFrom(0xA0)},
        {10002, {"com.example.short.digest"}, digestFrom(0x10, 4)},
};
constexpr uint32_t kUnknownApp = 10003;

std::string writeTable() {
    const std::string path = "/tmp/morrowgate-apps.txt";
    std::ofstream table(path);
    for (const App& app : kApps) {
        table << app.uid << " ";
        for (uint8_t byte : app.digest) {
            static const char kDigits[] = "0123456789abcdef";
            table << kDigits[byte >> 4] << kDigits[byte & 0xf];
        }
        table << " ";
        for (size_t i = 0; i < app.packages.size(); ++i) {
            table << (i == 0 ? "" : ",") << app.packages[i];
        }
        table << "\n";
    }
    return path;
}

struct Case {
    const char* what;
    Bytes request;
    bool answered;  // false: the listener must leave it unanswered
    Bytes answer;
    bool application = false;  // an application uid, which the service is asked about
};

Bytes appAnswer(const App& app) {
    return successAnswer(MORROWGATE_UID_NAMESPACE, appName(app.packages, app.digest));
}

Bytes systemAnswer(uint32_t uid) {
    return successAnswer(MORROWGATE_UID_NAMESPACE, std::to_string(uid));
}

std::vector<Case> requestCases() {
    return {
            {"system uid 0", lookupRequest(0), true, systemAnswer(0)},
            {"system uid 1000", lookupRequest(1000), true, systemAnswer(1000)},
            {"system uid 9999", lookupRequest(9999), true, systemAnswer(9999)},
            {"app uid, one package", lookupRequest(10000), true, appAnswer(kApps[0]), true},
            {"app uid, two packages", lookupRequest(10001), true, appAnswer(kApps[1]), true},
            {"app uid, 4-byte digest", lookupRequest(10002), true, refusal(kErrorGeneric), true},
            {"app uid unknown to the service", lookupRequest(kUnknownApp), true,
             refusal(kErrorGeneric), true},
            {"uid 20000", lookupRequest(20000), true, refusal(kErrorBadParameters)},
            {"unknown command 0x2000", lookupRequest(1000, 0x2000), false, {}},
    };
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        mListenerId = daemonListenerId();
        startHal();
    }

    void TearDown() override {
        if (mDaemon != nullptr) stopDaemon();
        if (mHal != nullptr && mWorld != nullptr) {
            EXPECT_EQ(mWorld->isRegistered(mListenerId), std::optional<bool>(false))
                    << "a registration was left behind";
            expectNoViolations();
        }
        if (HasFailure()) {
            for (const GuestProcess* process : {mDaemon.get(), mHal.get(), mAppInfo.get()}) {
                if (process != nullptr) {
                    printf("---- %s (pid %d)\n%s", process->name().c_str(), process->pid(),
                           process->output().c_str());
                }
            }
        }
        mDaemon.reset();
        mAppInfo.reset();
        mWorld.reset();
        mHal.reset();
    }

    void startHal() {
        mHal = startService(Service::Hal);
        ASSERT_NE(mHal, nullptr);
        mHalBinder = waitForRegistration(kHalInstance, kStepTimeout, mHalBinder);
        ASSERT_NE(mHalBinder, nullptr) << "the HAL did not register";
        mWorld = std::make_unique<SecureWorld>(kSecureWorldSocket);
        ASSERT_TRUE(mWorld->connected()) << "the HAL's secure world does not listen";
    }

    void startAppInfo() {
        mAppInfo = startAppInfoService(writeTable());
        ASSERT_NE(mAppInfo, nullptr);
        mAppInfoBinder = waitForRegistration(kAppInfoServiceName, kStepTimeout, mAppInfoBinder);
        ASSERT_NE(mAppInfoBinder, nullptr) << "the client-app-info service did not register";
    }

    // The daemon started, its listener registered and waiting for the secure world.
    void startDaemon(const char* startedLine =
                             "listener started; the client-app-info service "
                             "is up") {
        mDaemon = startService(Service::Daemon);
        ASSERT_NE(mDaemon, nullptr);
        ASSERT_TRUE(mDaemon->waitForLine(startedLine, kStepTimeout));
        ASSERT_EQ(mWorld->waitForReceivePending(mListenerId, kStepTimeout), std::optional(true));
    }

    // SIGTERM: the daemon unregisters its listener and exits 0, with no hang.
    void stopDaemon() {
        mDaemon->signal(SIGTERM);
        const std::optional<int> status = mDaemon->waitForExit(kStepTimeout);
        EXPECT_EQ(status, std::optional(0)) << "the daemon did not exit 0 after SIGTERM "
                                               "(nothing: it hung)";
        if (status == std::optional(0)) {
            EXPECT_EQ(mDaemon->countLines("stopped: the listener is unregistered"), 1u);
        } else {
            printf("---- %s (pid %d)\n%s", mDaemon->name().c_str(), mDaemon->pid(),
                   mDaemon->output().c_str());
        }
        mDaemon.reset();
    }

    void expectAnswer(const Case& c) {
        const auto reply = mWorld->send(mListenerId, c.request, kStepTimeout);
        ASSERT_TRUE(reply.has_value()) << c.what << ": the HAL's secure world is gone";
        if (c.answered) {
            EXPECT_EQ(reply->outcome, "Answered") << c.what;
            EXPECT_EQ(reply->response, c.answer) << c.what;
        } else {
            EXPECT_EQ(reply->outcome, "Unanswered") << c.what;
            EXPECT_TRUE(reply->delivered) << c.what;
        }
    }

    void expectNoViolations() {
        const auto violations = mWorld->takeViolations();
        ASSERT_TRUE(violations.has_value());
        for (const std::string& violation : *violations) ADD_FAILURE() << violation;
    }

    uint32_t mListenerId = 0;
    std::unique_ptr<GuestProcess> mHal;
    std::unique_ptr<GuestProcess> mAppInfo;
    std::unique_ptr<GuestProcess> mDaemon;
    std::unique_ptr<SecureWorld> mWorld;
    android::sp<android::IBinder> mHalBinder;
    android::sp<android::IBinder> mAppInfoBinder;
};

TEST_F(EndToEnd, RequestsAreAnsweredWithTheBytesWorkedOutHere) {
    startAppInfo();
    startDaemon();
    for (const Case& c : requestCases()) expectAnswer(c);
}

TEST_F(EndToEnd, BootWithTheClientAppInfoServiceLate) {
    startDaemon("listener started; the client-app-info service is not up");
    expectAnswer({"system uid before the service", lookupRequest(1000), true, systemAnswer(1000)});
    expectAnswer(
            {"app uid before the service", lookupRequest(10000), true, refusal(kErrorGeneric)});

    startAppInfo();
    ASSERT_TRUE(
            mDaemon->waitForLine("rebuilding the listener: the client-app-info service "
                                 "appeared",
                                 kStepTimeout));
    ASSERT_TRUE(mDaemon->waitForLine("listener started; the client-app-info service is up",
                                     kStepTimeout));
    ASSERT_EQ(mWorld->waitForReceivePending(mListenerId, kStepTimeout), std::optional(true));
    for (const Case& c : requestCases()) expectAnswer(c);
}

TEST_F(EndToEnd, ClientAppInfoServiceKilledAndRestarted) {
    startAppInfo();
    startDaemon();
    expectAnswer(requestCases()[3]);

    mAppInfo->signal(SIGKILL);
    ASSERT_EQ(mAppInfo->waitForExit(kStepTimeout), std::optional(128 + SIGKILL));
    ASSERT_TRUE(mDaemon->waitForLine("the client-app-info service died", kStepTimeout));
    expectAnswer({"app uid while the service is dead", lookupRequest(10000), true,
                  refusal(kErrorGeneric)});
    expectAnswer({"system uid while the service is dead", lookupRequest(0), true, systemAnswer(0)});

    startAppInfo();
    ASSERT_TRUE(
            mDaemon->waitForLine("rebuilding the listener: the client-app-info service came "
                                 "back after it died",
                                 kStepTimeout));
    ASSERT_TRUE(mDaemon->waitForLine("listener started; the client-app-info service is up",
                                     kStepTimeout, 2));
    ASSERT_EQ(mWorld->waitForReceivePending(mListenerId, kStepTimeout), std::optional(true));
    for (const Case& c : requestCases()) expectAnswer(c);
}

TEST_F(EndToEnd, HalKilledAndRestartedIsFollowedWithNothingLeftRegistered) {
    startAppInfo();
    startDaemon();
    expectAnswer(requestCases()[1]);

    mWorld.reset();
    mHal->signal(SIGKILL);
    ASSERT_EQ(mHal->waitForExit(kStepTimeout), std::optional(128 + SIGKILL));
    ASSERT_TRUE(mDaemon->waitForLine(std::string(kHalInstance) + " died", kStepTimeout));

    startHal();
    ASSERT_TRUE(mDaemon->waitForLine("rebuilding the listener: the service " +
                                             std::string(kHalInstance) +
                                             " came back after it "
                                             "died",
                                     kStepTimeout));
    ASSERT_EQ(mWorld->waitForReceivePending(mListenerId, kStepTimeout), std::optional(true));
    // The rebuilt listener registered once with the new HAL.
    EXPECT_EQ(mWorld->registrations(), std::optional<size_t>(1));
    for (const Case& c : requestCases()) expectAnswer(c);
    // TearDown: once the daemon stops, the new HAL holds no registration of it.
}

TEST_F(EndToEnd, StopWithAReceivePendingInsideTheHal) {
    // The listener's receive waits inside the HAL on one of its binder threads; the
    // unregistration that ends it needs another.
    startAppInfo();
    startDaemon();
    stopDaemon();
    EXPECT_EQ(mWorld->isRegistered(mListenerId), std::optional(false));
    // And the HAL serves the next daemon as the first.
    startDaemon();
    expectAnswer(requestCases()[0]);
}

TEST_F(EndToEnd, SigtermEndsTheDaemonWithStatusZero) {
    startDaemon("listener started; the client-app-info service is not up");
    mDaemon->signal(SIGTERM);
    EXPECT_EQ(mDaemon->waitForExit(kStepTimeout), std::optional(0));
    EXPECT_TRUE(mDaemon->waitForLine("stopping: SIGTERM received", kStepTimeout));
    mDaemon.reset();
}

// 200 stops of the daemon at moments a seeded generator picks, while two threads play the
// secure world: no stop hangs, no answer is wrong, and nothing stays registered. A request may
// find no listener, or be left unanswered by one that stops, and an application uid may be
// refused while a stop overlaps it, since a stopping listener lets go of the service; any other
// answer is the one worked out here.
TEST_F(EndToEnd, RandomMomentStopsUnderLoad) {
    startAppInfo();
    const std::vector<Case> cases = requestCases();
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    size_t answered = 0;
    size_t refusedWhileStopping = 0;
    size_t wrong = 0;
    // Stops begun and ended, so that a request tells whether one overlapped it.
    size_t stopsBegun = 0;
    size_t stopsEnded = 0;
    auto load = [&](size_t first) {
        SecureWorld world(kSecureWorldSocket);
        for (size_t i = first;; ++i) {
            size_t endedBefore;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (done) return;
                endedBefore = stopsEnded;
            }
            const Case& c = cases[i % cases.size()];
            const auto reply = world.send(mListenerId, c.request, kStepTimeout);
            std::lock_guard<std::mutex> guard(lock);
            if (!reply.has_value() || reply->outcome == "TimedOut") {
                ADD_FAILURE() << c.what << ": " << (reply ? "timed out" : "no secure world");
                ++wrong;
                done = true;
                changed.notify_all();
                return;
            }
            const bool stopOverlapped = stopsBegun > endedBefore;
            if (reply->outcome == "Answered" && stopOverlapped && c.application &&
                reply->response == refusal(kErrorGeneric) && reply->response != c.answer) {
                ++refusedWhileStopping;
            } else if (reply->outcome == "Answered") {
                if (!c.answered || reply->response != c.answer) {
                    ADD_FAILURE() << c.what << ": wrong answer";
                    ++wrong;
                }
                ++answered;
                changed.notify_all();
            } else if (reply->outcome == "NoListener") {
                // Between two daemons: wait for the next listener rather than ask again at once.
                world.waitForReceivePending(mListenerId, 200ms);
            }
        }
    };
    std::thread first(load, 0);
    std::thread second(load, 4);

    std::mt19937 random(1);
    constexpr int kStops = 200;
    int stops = 0;
    for (; stops < kStops && !HasFailure(); ++stops) {
        mDaemon = startService(Service::Daemon);
        ASSERT_NE(mDaemon, nullptr);
        // The moment: as it starts (its first line: a signal before it has blocked its stop
        // signals ends it as it would any program), once its listener is started, or after a
        // few more answers.
        const unsigned moment = random() % 3;
        mDaemon->waitForLine(moment == 0 ? "starting: " : "listener started", kStepTimeout);
        if (moment == 2) {
            std::unique_lock<std::mutex> guard(lock);
            const size_t until = answered + random() % 8;
            changed.wait_for(guard, kStepTimeout, [&] { return done || answered >= until; });
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            ++stopsBegun;
        }
        mDaemon->signal(SIGTERM);
        const std::optional<int> status = mDaemon->waitForExit(kStepTimeout);
        {
            std::lock_guard<std::mutex> guard(lock);
            ++stopsEnded;
        }
        EXPECT_EQ(status, std::optional(0)) << "stop " << stops << " hung or failed";
        if (status != std::optional(0)) break;
        mDaemon.reset();
        EXPECT_EQ(mWorld->isRegistered(mListenerId), std::optional(false)) << "stop " << stops;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    first.join();
    second.join();
    EXPECT_EQ(stops, kStops);
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(answered, 0u);
    printf("%d stops under load: %zu answers as worked out here, %zu application uids refused "
           "while a stop overlapped them, %zu wrong\n",
           stops, answered, refusedWhileStopping, wrong);
}

// servicemanager killed and started again is ServiceManagerRestartTest.cpp's, in a process of
// its own: this one's defaultServiceManager() is cached for its life and would die with it.

}  // namespace
}  // namespace morrowgate::testing::guest
