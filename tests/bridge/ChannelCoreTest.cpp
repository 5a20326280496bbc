// The HAL's core and its host glue on a channel that answers as a test scripts it: what the
// simulated channel never does (a success without a handle, a failure without errno), the
// core's own refusals, and a client that dies while the channel registers it.

#include <binder/Binder.h>
#include <binder/Parcel.h>
#include <hostbinder/HostServiceManager.h>

#include <errno.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BridgeFixture.h"
#include "ChannelCore.h"
#include "HostChannelService.h"

namespace morrowgate::testing {
namespace {

using bridge::ChannelCore;
using bridge::RavlinkFunctions;

constexpr int32_t kSize = 20;
const std::function<bool()> kAlive = [] { return true; };
const auto kHandle = reinterpret_cast<Ravlink_listener_handle>(0x1000);

// The scripted channel, one per test.
struct Script {
    std::function<int(Ravlink_listener_handle*)> registration = [](Ravlink_listener_handle* h) {
        *h = kHandle;
        return 0;
    };
    std::function<int()> receive = [] { return 0; };
    int unregistration = 0;
    std::vector<std::string> calls;
};
// The table's lambdas capture nothing, so they reach the running test's script through this
// pointer. The fixture sets it and clears it again; a call made outside a ChannelCoreTest would
// dereference null.
Script* script = nullptr;

// The entries log their name before they answer, so a test can check whether the channel was
// reached and in which order.
const RavlinkFunctions kScripted{
        [](Ravlink_listener_handle* handle, uint32_t, uint32_t, uint32_t) {
            script->calls.push_back("register");
            return script->registration(handle);
        },
        [](Ravlink_listener_handle, void*, uint32_t) {
            script->calls.push_back("receive");
            return script->receive();
        },
        [](Ravlink_listener_handle, const void*, uint32_t) {
            script->calls.push_back("send");
            return 0;
        },
        [](Ravlink_listener_handle) {
            script->calls.push_back("unregister");
            return script->unregistration;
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
        // The channel's answer, as opposed to the core's own refusal, which is the errno in the
        // return value. An id already taken is therefore error 0 with result -2.
        int32_t result;
        size_t kept;
    };
    // A size the core refuses leaves result at 0 and the channel uncalled. A channel answer of 3
    // without a handle gives nothing to receive on, so it is reported as -1 and not kept.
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
        mScript.calls.clear();
        if (c.channel) mScript.registration = c.channel;
        int32_t result = 0;
        // The registration made at the bound stays, so the count is compared with its value before
        // the case. The fresh handle number in each case avoids a clash with that one.
        const size_t before = mCore.registrations();
        EXPECT_EQ(c.error,
                  mCore.registerListener(&mClient, kAlive, ++handle, 7, c.size, 0, &result));
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.channel ? 1u : 0u, mScript.calls.size());
        EXPECT_EQ(before + c.kept, mCore.registrations());
    }
}

TEST_F(ChannelCoreTest, HandlesAreEachClientsOwn) {
    int32_t result = -1;
    ASSERT_EQ(0, mCore.registerListener(&mClient, kAlive, 1, 7, kSize, 0, &result));
    // Number 1 is already taken by this client, hence EBADF; the other client may use the same 1,
    // so client and number together name a listener.
    EXPECT_EQ(EBADF, mCore.registerListener(&mClient, kAlive, 1, 8, kSize, 0, &result));
    EXPECT_EQ(0, mCore.registerListener(&mOther, kAlive, 1, 8, kSize, 0, &result));
    EXPECT_EQ(2u, mCore.registrations());
}

TEST_F(ChannelCoreTest, FailedReceivesReportAnErrnoAndAFailedUnregistrationKeepsTheListener) {
    int32_t result = -1;
    ASSERT_EQ(0, mCore.registerListener(&mClient, kAlive, 1, 7, kSize, 0, &result));
    std::vector<uint8_t> request;
    // What the channel leaves in errno and what the core reports. A failure with errno 0 would
    // look like a success to the caller, so it becomes EIO.
    const std::pair<int, int> failures[] = {{EINTR, EINTR}, {0, EIO}, {ENXIO, ENXIO}};
    for (const auto& [set, reported] : failures) {
        SCOPED_TRACE(set);
        mScript.receive = [set = set] {
            errno = set;
            return -1;
        };
        EXPECT_EQ(reported, mCore.receive(&mClient, 1, kSize, &request));
    }
    // The channel refuses with 7: the core's call still succeeds, 7 goes into result, and the
    // receive below works because the listener was kept.
    mScript.unregistration = 7;
    EXPECT_EQ(0, mCore.unregisterListener(&mClient, 1, &result));
    EXPECT_EQ(7, result);
    mScript.receive = [] { return 0; };
    EXPECT_EQ(0, mCore.receive(&mClient, 1, kSize, &request));
    // The scripted receive writes nothing, so the 20 zeros are the core's own fill.
    EXPECT_EQ(std::vector<uint8_t>(kSize), request);
}

TEST_F(ChannelCoreTest, AClientThatDiesWhileTheChannelRegistersItIsLeftNothing) {
    android::sp<android::BBinder> token = new android::BBinder();
    android::Parcel parcel;
    ASSERT_EQ(android::OK, parcel.writeStrongBinder(token));
    parcel.setDataPosition(0);
    android::sp<android::IBinder> proxy;  // the token as the HAL sees it
    ASSERT_EQ(android::OK, parcel.readStrongBinder(&proxy));

    android::sp<bridge::HostChannelService> service = new bridge::HostChannelService(kScripted);
    // Kills the client inside the channel's call, before the core has recorded the registration. A
    // death notice handled at that moment would find nothing to remove, so the service has to undo
    // the registration by itself.
    mScript.registration = [&token](Ravlink_listener_handle* handle) {
        EXPECT_EQ(android::OK, android::hostbinder::killProcessOf(token));
        *handle = kHandle;
        return 0;
    };
    int32_t result = -1;
    EXPECT_TRUE(service->registerListener(proxy, 1, 7, kSize, 0, &result).isOk());
    EXPECT_EQ(0u, service->core().registrations());
    // The unregister after the register shows that the channel's listener was given back and not
    // just forgotten.
    EXPECT_EQ((std::vector<std::string>{"register", "unregister"}), mScript.calls);
    // The death notice still on its way holds the service for a moment; the test's reference
    // goes last.
    drainDeathNotices();
}

}  // namespace
}  // namespace morrowgate::testing
