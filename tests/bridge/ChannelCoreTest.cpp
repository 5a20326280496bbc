// The HAL's core and its host glue on a channel that answers as a test scripts it: what the
// simulated channel never does (a success without a handle, a failure without errno), the
// core's own refusals, a client that dies while the channel registers it or while its own
// unregistration is in the channel, and the grace a receive that has just begun gets before its
// registration is unregistered.

#include <binder/Binder.h>
#include <binder/Parcel.h>
#include <hostbinder/HostServiceManager.h>

#include <errno.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BridgeFixture.h"
#include "ChannelCore.h"
#include "Gate.h"
#include "HostChannelService.h"
#include "LogCapture.h"
#include "UIDLookupListener.h"

namespace morrowgate::testing {
namespace {

using bridge::ChannelCore;
using bridge::RavlinkFunctions;

constexpr int32_t kSize = 20;
constexpr int32_t kId = 7;
const std::function<bool()> kAlive = [] { return true; };
const auto kHandle = reinterpret_cast<Ravlink_listener_handle>(0x1000);

static_assert(std::chrono::nanoseconds(ChannelCore::kReceiveGrace).count() ==
                      UIDLookupListener::Impl::StopHandshake::kReceiveGraceNs,
              "the HAL gives a receive the listener's grace period");

// The scripted channel, one per test. Its calls may come from several threads.
struct Script {
    std::function<int(Ravlink_listener_handle*)> registration = [](Ravlink_listener_handle* h) {
        *h = kHandle;
        return 0;
    };
    // Runs as a receive enters the vendor's library, before it looks at the handle.
    std::function<void()> receiveEntry = [] {};
    std::function<int()> receive = [] { return 0; };
    std::function<int()> unregistration = [] { return 0; };

    void record(const char* call) {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(call);
    }
    std::vector<std::string> recorded() {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }
    void forget() {
        std::lock_guard<std::mutex> guard(lock);
        calls.clear();
    }

    std::mutex lock;
    std::vector<std::string> calls;
};
// The table's lambdas capture nothing, so they reach the running test's script through this
// pointer. The fixture sets it and clears it again; a call made outside a ChannelCoreTest would
// dereference null.
Script* script = nullptr;

const RavlinkFunctions kScripted{
        [](Ravlink_listener_handle* handle, uint32_t, uint32_t, uint32_t) {
            script->record("register");
            return script->registration(handle);
        },
        [](Ravlink_listener_handle, void*, uint32_t) {
            script->receiveEntry();
            script->record("receive");
            return script->receive();
        },
        [](Ravlink_listener_handle, const void*, uint32_t) {
            script->record("send");
            return 0;
        },
        [](Ravlink_listener_handle) {
            script->record("unregister");
            return script->unregistration();
        },
};

class ChannelCoreTest : public ::testing::Test {
protected:
    ChannelCoreTest() { script = &mScript; }
    ~ChannelCoreTest() override { script = nullptr; }

    Script mScript;
    ChannelCore mCore{kScripted};
    // Clients are told apart by address: the values do not matter, and two members have two
    // distinct addresses.
    const int mClient = 0;
    const int mOther = 0;
};

TEST_F(ChannelCoreTest, RegistrationsAreCheckedBeforeTheChannelAndItsOddAnswersAreRefused) {
    struct Case {
        const char* name;
        int32_t size;
        std::function<int(Ravlink_listener_handle*)> channel;  // null: not reached
        int error;
        int32_t result;
        size_t kept;
    };
    const Case cases[] = {
            {"empty buffer", 0, nullptr, EINVAL, 0, 0},
            {"negative size", -1, nullptr, EINVAL, 0, 0},
            {"above the bound", ChannelCore::kMaxBufferSize + 1, nullptr, EINVAL, 0, 0},
            {"at the bound", ChannelCore::kMaxBufferSize, mScript.registration, 0, 0, 1},
            {"channel success without a handle", kSize, [](Ravlink_listener_handle*) { return 3; },
             0, -1, 0},
            {"id taken", kSize, [](Ravlink_listener_handle*) { return -2; }, 0, -2, 0},
    };
    int64_t handle = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mScript.forget();
        if (c.channel) mScript.registration = c.channel;
        int32_t result = 0;
        const size_t before = mCore.registrations();
        EXPECT_EQ(c.error,
                  mCore.registerListener(&mClient, kAlive, ++handle, kId, c.size, 0, &result));
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.channel ? 1u : 0u, mScript.recorded().size());
        EXPECT_EQ(before + c.kept, mCore.registrations());
    }
}

TEST_F(ChannelCoreTest, HandlesAreEachClientsOwn) {
    int32_t result = -1;
    ASSERT_EQ(0, mCore.registerListener(&mClient, kAlive, 1, kId, kSize, 0, &result));
    EXPECT_EQ(EBADF, mCore.registerListener(&mClient, kAlive, 1, 8, kSize, 0, &result));
    EXPECT_EQ(0, mCore.registerListener(&mOther, kAlive, 1, 8, kSize, 0, &result));
    EXPECT_EQ(2u, mCore.registrations());
}

TEST_F(ChannelCoreTest, FailedReceivesReportAnErrnoAndAFailedUnregistrationKeepsTheListener) {
    int32_t result = -1;
    ASSERT_EQ(0, mCore.registerListener(&mClient, kAlive, 1, kId, kSize, 0, &result));
    std::vector<uint8_t> request;
    const std::pair<int, int> failures[] = {{EINTR, EINTR}, {0, EIO}, {ENXIO, ENXIO}};
    for (const auto& [set, reported] : failures) {
        SCOPED_TRACE(set);
        mScript.receive = [set = set] {
            errno = set;
            return -1;
        };
        EXPECT_EQ(reported, mCore.receive(&mClient, 1, kSize, &request));
    }
    mScript.unregistration = [] { return 7; };
    EXPECT_EQ(0, mCore.unregisterListener(&mClient, 1, &result));
    EXPECT_EQ(7, result);
    mScript.receive = [] { return 0; };
    EXPECT_EQ(0, mCore.receive(&mClient, 1, kSize, &request));
    EXPECT_EQ(std::vector<uint8_t>(kSize), request);
}

// The death notice comes while the client's own unregistration is in the channel: whatever that
// unregistration gives, nothing is left of the registration, which nobody could end later.
TEST_F(ChannelCoreTest, AClientThatDiesWhileItUnregistersIsLeftNothing) {
    struct Case {
        const char* name;
        std::vector<int> answers;  // the channel's, to each unregistration in turn
        std::vector<std::string> calls;
    };
    const Case cases[] = {
            {"the unregistration succeeds", {0}, {"register", "unregister"}},
            {"it fails, and so does the one made for the dead client",
             {-1, -1},
             {"register", "unregister", "unregister"}},
            {"it fails, and the one made for the dead client succeeds",
             {-1, 0},
             {"register", "unregister", "unregister"}},
    };
    int64_t handle = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mScript.forget();
        int32_t result = 0;
        ASSERT_EQ(0, mCore.registerListener(&mClient, kAlive, ++handle, kId, kSize, 0, &result));
        Gate inChannel(kBridgeWait);
        size_t next = 0;
        mScript.unregistration = [&] {
            if (next == 0) inChannel.pass();
            return c.answers.at(next++);
        };
        std::thread unregistering(
                [&] { EXPECT_EQ(0, mCore.unregisterListener(&mClient, handle, &result)); });
        ASSERT_TRUE(inChannel.waitUntilReached());
        mCore.clientDied(&mClient);
        inChannel.open();
        unregistering.join();
        EXPECT_EQ(c.answers.front(), result);
        EXPECT_EQ(0u, mCore.registrations());
        EXPECT_EQ(c.calls, mScript.recorded());
    }
}

TEST_F(ChannelCoreTest, AClientThatDiesWhileTheChannelRegistersItIsLeftNothing) {
    android::sp<android::BBinder> token = new android::BBinder();
    android::Parcel parcel;
    ASSERT_EQ(android::OK, parcel.writeStrongBinder(token));
    parcel.setDataPosition(0);
    android::sp<android::IBinder> proxy;  // the token as the HAL sees it
    ASSERT_EQ(android::OK, parcel.readStrongBinder(&proxy));

    android::sp<bridge::HostChannelService> service = new bridge::HostChannelService(kScripted);
    mScript.registration = [&token](Ravlink_listener_handle* handle) {
        EXPECT_EQ(android::OK, android::hostbinder::killProcessOf(token));
        *handle = kHandle;
        return 0;
    };
    int32_t result = -1;
    EXPECT_TRUE(service->registerListener(proxy, 1, kId, kSize, 0, &result).isOk());
    EXPECT_EQ(0u, service->core().registrations());
    EXPECT_EQ((std::vector<std::string>{"register", "unregister"}), mScript.recorded());
    // The death notice still on its way holds the service for a moment; the test's reference
    // goes last.
    drainDeathNotices();
}

// A receive has passed the core's check and is on its way into the vendor's library when its
// registration is ended, by the client or by its death. The end waits for the receive to enter
// and return, for the grace period at most: a receive kept back for longer meets the
// unregistration, which the vendor's library must then fail at once.
TEST_F(ChannelCoreTest, AReceiveThatHasJustBegunEntersTheChannelBeforeTheUnregistration) {
    using std::chrono::milliseconds;
    struct Case {
        const char* name;
        std::chrono::nanoseconds grace;
        bool byDeath;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
            {"unregistered, entering within the grace",
             kBridgeWait,
             false,
             {"register", "receive", "unregister"}},
            {"its client died, entering within the grace",
             kBridgeWait,
             true,
             {"register", "receive", "unregister"}},
            {"unregistered, kept back past the grace",
             milliseconds(0),
             false,
             {"register", "unregister", "receive"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ChannelCore core(kScripted, c.grace);
        mScript.forget();
        int32_t result = -1;
        ASSERT_EQ(0, core.registerListener(&mClient, kAlive, 1, kId, kSize, 0, &result));
        Gate entry(kBridgeWait);
        mScript.receiveEntry = [&] { entry.pass(); };
        // The receive goes on as soon as the unregistration waits for it, or reaches the
        // channel without waiting.
        log.runAtLine("listener 7: its unregistration waits up to", [&] { entry.open(); });
        mScript.unregistration = [&] {
            entry.open();
            return 0;
        };
        std::thread receiving([&] {
            std::vector<uint8_t> request;
            EXPECT_EQ(0, core.receive(&mClient, 1, kSize, &request));
        });
        ASSERT_TRUE(entry.waitUntilReached());
        if (c.byDeath) {
            core.clientDied(&mClient);
        } else {
            EXPECT_EQ(0, core.unregisterListener(&mClient, 1, &result));
        }
        receiving.join();
        EXPECT_EQ(c.calls, mScript.recorded());
        EXPECT_EQ(0u, core.registrations());
        mScript.receiveEntry = [] {};
    }
}

}  // namespace
}  // namespace morrowgate::testing
