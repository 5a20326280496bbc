// The worked example of one IGetClientAppInfo call at API level 30, byte for byte: the request
// an AIDL proxy sends for uid 10000 and the OK reply its stub sends back.
#include <binder/Parcel.h>
#include <binder/Status.h>

#include <gtest/gtest.h>

#include <vector>

#include "ParcelBytes.h"

namespace morrowgate::binder_test {
namespace {

using android::OK;
using android::Parcel;
using android::String16;
using android::binder::Status;

constexpr const char* kDescriptor = "com.tarvelon.ostrel.kelmo.api.velmacord.IGetClientAppInfo";

constexpr const char* kRequest =
        "00000080 ffffffff 54535953 39000000"
        "63006f00 6d002e00 74006100 72007600"
        "65006c00 6f006e00 2e006f00 73007400"
        "72006500 6c002e00 6b006500 6c006d00"
        "6f002e00 61007000 69002e00 76006500"
        "6c006d00 61006300 6f007200 64002e00"
        "49004700 65007400 43006c00 69006500"
        "6e007400 41007000 70004900 6e006600"
        "6f000000 10270000 00000000 00000000";

constexpr const char* kReply =
        "00000000 01000000 01000000 0f000000"
        "63006f00 6d002e00 65007800 61006d00"
        "70006c00 65002e00 61007000 70000000"
        "14000000 00010203 04050607 08090a0b"
        "0c0d0e0f 10111213";

std::vector<uint8_t> certificate() {
    std::vector<uint8_t> bytes;
    for (uint8_t i = 0; i < 20; ++i) bytes.push_back(i);
    return bytes;
}

TEST(WireExampleTest, RequestIsTheTokenUidAndOutVectorSizes) {
    Parcel p;
    ASSERT_EQ(OK, p.writeInterfaceToken(String16(kDescriptor)));
    ASSERT_EQ(OK, p.writeInt32(10000));
    ASSERT_EQ(OK, p.writeVectorSize(std::vector<String16>()));
    ASSERT_EQ(OK, p.writeVectorSize(std::vector<uint8_t>()));
    ASSERT_EQ(144u, p.dataSize());
    EXPECT_EQ(toHex(fromHex(kRequest)), toHex(bytesOf(p)));
}

TEST(WireExampleTest, RequestReadsBackExactly) {
    Parcel p;
    setHex(&p, kRequest);
    ASSERT_TRUE(p.enforceInterface(String16(kDescriptor)));
    EXPECT_EQ(10000, p.readInt32());
    std::vector<String16> names;
    std::vector<uint8_t> bytes;
    EXPECT_EQ(OK, p.resizeOutVector(&names));
    EXPECT_EQ(OK, p.resizeOutVector(&bytes));
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(0u, p.dataAvail());
}

TEST(WireExampleTest, ReplyIsStatusFlagNamesAndCertificate) {
    Parcel p;
    ASSERT_EQ(OK, Status::ok().writeToParcel(&p));
    ASSERT_EQ(OK, p.writeBool(true));
    ASSERT_EQ(OK, p.writeString16Vector(std::vector<String16>{String16("com.example.app")}));
    ASSERT_EQ(OK, p.writeByteVector(certificate()));
    ASSERT_EQ(72u, p.dataSize());
    EXPECT_EQ(toHex(fromHex(kReply)), toHex(bytesOf(p)));
}

TEST(WireExampleTest, ReplyReadsBackExactly) {
    Parcel p;
    setHex(&p, kReply);
    Status status = Status::fromExceptionCode(Status::EX_SECURITY);
    ASSERT_EQ(OK, status.readFromParcel(p));
    EXPECT_TRUE(status.isOk());
    bool ok = false;
    std::vector<String16> names;
    std::vector<uint8_t> bytes;
    EXPECT_EQ(OK, p.readBool(&ok));
    EXPECT_EQ(OK, p.readString16Vector(&names));
    EXPECT_EQ(OK, p.readByteVector(&bytes));
    EXPECT_TRUE(ok);
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ(String16("com.example.app"), names[0]);
    EXPECT_EQ(certificate(), bytes);
    EXPECT_EQ(0u, p.dataAvail());
}

}  // namespace
}  // namespace morrowgate::binder_test
