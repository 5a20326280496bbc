// Tests through the secure-channel bridge: the system-side client (libRavlinkAPI.so of the
// bridge, which these programs bind the C names to), the host binder, the HAL's core and the
// simulated channel behind it.
#pragma once

#include <utils/StrongPointer.h>

#include <chrono>
#include <cstdint>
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

// The same for tests whose fixtures are not BridgeTests (the listener's own, reused as they
// are): linked into a test program, it gives every test a HAL of its own.
void startHalForEachTest();

}  // namespace morrowgate::testing
