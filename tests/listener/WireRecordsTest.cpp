// The records as the secure world lays them out: little-endian fields at fixed offsets. Run on
// the target architecture too, where byte order and alignment are the device's.

#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "morrowgate/ListenerRecords.h"

namespace morrowgate::testing {
namespace {

template <typename Record>
std::vector<uint8_t> bytesOf(const Record& record) {
    std::vector<uint8_t> bytes(sizeof(record));
    memcpy(bytes.data(), &record, sizeof(record));
    return bytes;
}

TEST(WireRecordsTest, RequestCarriesCommandThenUidLittleEndian) {
    UIDLookupRequest request{};
    request.cmd_id = CMD_GET_UUID_FROM_UID;
    request.uid = 10000;
    const std::vector<uint8_t> expected{0x00, 0x10, 0x00, 0x00, 0x10, 0x27, 0x00, 0x00, 0, 0,
                                        0,    0,    0,    0,    0,    0,    0,    0,    0, 0};
    EXPECT_EQ(expected, bytesOf(request));
}

TEST(WireRecordsTest, ResponseCarriesStatusThenTheRecordAsItLiesInMemory) {
    UIDLookupResponse response{};
    response.status = 0xFFFF0006u;
    response.uuid = {0x01020304, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}};
    const std::vector<uint8_t> expected{0x06, 0x00, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 0x06, 0x05,
                                        0x08, 0x07, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};
    EXPECT_EQ(expected, bytesOf(response));
    EXPECT_EQ(LISTENER_BUFFER_SIZE, sizeof(response));
}

}  // namespace
}  // namespace morrowgate::testing
