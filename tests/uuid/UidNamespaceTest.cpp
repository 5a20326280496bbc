// The library's namespace is the one the build was configured with.

#include <gtest/gtest.h>

#include <stdio.h>

#include "UIDLookupListener.h"
#include "UuidTestSupport.h"

namespace morrowgate::testing {
namespace {

TEST(UidNamespaceTest, LibraryNamespaceIsTheRecordOfTheConfiguredText) {
    // The configured text, read here with sscanf rather than with the code under test.
    const char* configured = MORROWGATE_TEST_UID_NAMESPACE;
    TEEC_UUID expected{};
    uint8_t* node = expected.clockSeqAndNode;
    ASSERT_EQ(11, sscanf(configured, "%8x-%4hx-%4hx-%2hhx%2hhx-%2hhx%2hhx%2hhx%2hhx%2hhx%2hhx",
                         &expected.timeLow, &expected.timeMid, &expected.timeHiAndVersion, &node[0],
                         &node[1], &node[2], &node[3], &node[4], &node[5], &node[6], &node[7]))
            << configured;
    EXPECT_EQ(hexOf(expected), hexOf(UID_NAMESPACE)) << configured;
}

}  // namespace
}  // namespace morrowgate::testing
