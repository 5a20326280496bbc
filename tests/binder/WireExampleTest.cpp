// The worked example of one IGetClientAppInfo call at API level 30, byte for byte: the request
// an AIDL proxy sends for uid 10000 and the OK reply its stub sends back.
#include <binder/Parcel.h>
#include <binder/Status.h>

#include <gtest/gtest.h>

#include <vector>

#include "GoldenParcels.h"
#include "ParcelBytes.h"

namespace morrowgate::testing {
namespace {

using android::OK;
using android::Parcel;
using android::String16;
using android::binder::Status;

constexpr const char* kDescriptor = "com.tarvelon.ostrel.kelmo.api.velmacord.IGetClientAppInfo";

TEST(WireExampleTest, RequestIsTheTokenUidAndOutVectorSizes) {
    Parcel p;
    // At API level 30 the token is a strict-mode word, a work-source uid, a header marker and the
    // descriptor. The 57 characters of the descriptor take 4 + 58 * 2 = 120 bytes, so the token is
    // 132 long, and the uid and two vector sizes bring the total to 144.
    ASSERT_EQ(OK, p.writeInterfaceToken(String16(kDescriptor)));
    ASSERT_EQ(OK, p.writeInt32(10000));
    // For an out vector the request carries just the element count, which the stub uses to size
    // its own.
    ASSERT_EQ(OK, p.writeVectorSize(std::vector<String16>()));
    ASSERT_EQ(OK, p.writeVectorSize(std::vector<uint8_t>()));
    ASSERT_EQ(144u, p.dataSize());
    EXPECT_EQ(toHex(fromHex(kRequestUid10000Hex)), toHex(parcelBytes(p)));
}

TEST(WireExampleTest, RequestReadsBackExactly) {
    Parcel p;
    setParcelHex(&p, kRequestUid10000Hex);
    // Consumes the token, so the next read starts at the uid; after a mismatch the reads below
    // would mean nothing.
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
    ASSERT_EQ(OK, p.writeString16Vector(std::vector<String16>{String16(kOkReplyPackageName)}));
    ASSERT_EQ(OK, p.writeByteVector(okReplyCertificate()));
    ASSERT_EQ(72u, p.dataSize());
    EXPECT_EQ(toHex(fromHex(kOkReplyHex)), toHex(parcelBytes(p)));
}

TEST(WireExampleTest, ReplyReadsBackExactly) {
    Parcel p;
    setParcelHex(&p, kOkReplyHex);
    // Starting from a failure makes isOk below depend on the parcel; a default Status is OK before
    // anything is read.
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
    // Guards the names[0] below, which needs an element.
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ(String16(kOkReplyPackageName), names[0]);
    EXPECT_EQ(okReplyCertificate(), bytes);
    EXPECT_EQ(0u, p.dataAvail());
}

}  // namespace
}  // namespace morrowgate::testing
