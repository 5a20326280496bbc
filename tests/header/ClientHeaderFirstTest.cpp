// A host that includes its TEE client library's header first uses the library with that header's
// record and codes.
#include "TeeClientApi.h"
#include "UIDLookupListener.h"

#include <string.h>

#include <gtest/gtest.h>

namespace morrowgate::testing {
namespace {

TEST(ClientHeaderFirstTest, ExportedOperationsTakeTheClientHeadersRecordAndCodes) {
    UIDLookupListener::Impl impl;
    char text[] = "00000001-0002-0003-0405-060708090A0B";
    TEEC_UUID uuid;
    ASSERT_EQ(TEEC_SUCCESS, impl.convert_string_to_uuid(text, &uuid));
    EXPECT_EQ(1u, uuid.timeLow);
    EXPECT_EQ(2u, uuid.timeMid);
    EXPECT_EQ(3u, uuid.timeHiAndVersion);
    const uint8_t node[8] = {4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(0, memcmp(node, uuid.clockSeqAndNode, sizeof(node)));

    char printed[37];
    ASSERT_EQ(TEEC_SUCCESS, impl.convert_uuid_to_string(&uuid, printed, sizeof(printed)));
    EXPECT_STREQ(text, printed);
    EXPECT_EQ(TEEC_ERROR_BAD_PARAMETERS, impl.convert_uuid_to_string(&uuid, printed, 36));
    EXPECT_EQ(TEEC_ERROR_GENERIC, impl.convert_string_to_uuid(printed + 1, &uuid));
}

}  // namespace
}  // namespace morrowgate::testing
