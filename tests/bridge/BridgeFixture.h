// Tests through the secure-channel bridge: the system-side client (libRavlinkAPI.so of the
// bridge, which these programs bind the C names to), the host binder, the HAL's core and the
// simulated channel behind it.
#pragma once

#include <binder/IBinder.h>
#include <utils/StrongPointer.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "HostChannelService.h"
#include "RavlinkTestFixture.h"

namespace morrowgate::testing {

// Generous: only a broken build waits this long.
constexpr std::chrono::milliseconds kBridgeWait{10000};

// A HAL of its own for each test, started before the test and whose process dies after it.
class BridgeTest : public RavlinkTest {
protected:
    BridgeTest();
    ~BridgeTest() override;

    // The HAL's process dies now; until startHal(), no HAL runs.
    void killHal();
    void startHal();

    android::sp<bridge::HostChannelService> mHal;
};

// A service that dies, and the recipient told of its death; a holding one keeps the binder
// thread in binderDied until released, so that notices queued behind it wait.
class Sentinel : public android::IBinder::DeathRecipient {
public:
    explicit Sentinel(bool holds) : mHolds(holds) {}

    // Adds a service under |name|, links to it and kills its process. The caller keeps *proxy,
    // which the link goes with, and releases it before the sentinel: that waits for a delivery
    // still running (host/binder/DeathNotices.h).
    void die(const char* name, android::sp<android::IBinder>* proxy);
    bool waitUntilTold();
    void release();

    void binderDied(const android::wp<android::IBinder>& who) override;

private:
    const bool mHolds;
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mTold = false;
    bool mReleased = false;
};

// Death notices reach their recipients one after another on the one binder thread: once a later
// death has been told, every earlier recipient has returned, and dropped what it held.
void drainDeathNotices();

// The same for tests whose fixtures are not BridgeTests (the listener's own, reused as they
// are): linked into a test program, it gives every test a HAL of its own.
void startHalForEachTest();

}  // namespace morrowgate::testing
