// The base fixture turns recorded contract violations into a test failure that lists them.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "ChannelTestSupport.h"
#include "RavlinkTestFixture.h"

namespace morrowgate::testing {
namespace {

class ChannelFixtureTest : public RavlinkTest {};

TEST_F(ChannelFixtureTest, ViolationsFailTheTestWithEveryDescriptionAndAreForgotten) {
    EXPECT_NONFATAL_FAILURE(
            {
                Ravlink_receive_req(nullptr, nullptr, 0);
                Ravlink_unregister_listener(nullptr);
                expectNoRavlinkViolations();
            },
            "contract was broken:\n  Ravlink_receive_req: null handle\n"
            "  Ravlink_unregister_listener: null handle");
    EXPECT_TRUE(ravlink_host::violations().empty());
}

}  // namespace
}  // namespace morrowgate::testing
