// Base fixture for tests that run code against the host secure channel: each test starts from a
// reset channel and fails if the code under test broke the channel's calling contract.
#pragma once

#include <gtest/gtest.h>

namespace morrowgate::testing {

// Adds one test failure listing every contract violation the channel recorded, then forgets them.
void expectNoRavlinkViolations();

// The check runs in the destructor, after a derived fixture's members (say, a listener object
// whose destruction unregisters) are gone, so violations made while tearing down count as well.
class RavlinkTest : public ::testing::Test {
protected:
    RavlinkTest();
    ~RavlinkTest() override;
};

}  // namespace morrowgate::testing
