// Code that the platform's aidl compiler generates, run on the host libbinder: the generated
// proxy and stub talk across the process boundary.
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <morrowgate/hosttest/BnProbeService.h>
#include <morrowgate/hosttest/BpProbeService.h>
#include <morrowgate/hosttest/IProbeService.h>

#include <gtest/gtest.h>
#include <hostbinder/HostServiceManager.h>

#include <vector>

#include "ParcelBytes.h"

namespace morrowgate::testing {
namespace {

using android::IBinder;
using android::OK;
using android::Parcel;
using android::sp;
using android::String16;
using android::binder::Status;
using morrowgate::hosttest::BnProbeService;
using morrowgate::hosttest::IProbeService;

const String16 kName("morrowgate.test.Probe");

// Notes what the generated stub hands over and answers with fixed results, or with whatever status
// a test puts in |answer|.
class ProbeService : public BnProbeService {
public:
    Status request(int32_t uid, std::vector<String16>* names, std::vector<uint8_t>* bytes,
                   bool* ok) override {
        // Noted before |answer| is looked at, so a call that ends in an error status still counts
        // as having reached the service.
        ++calls;
        uidSeen = uid;
        namesSizeSeen = names->size();
        bytesSizeSeen = bytes->size();
        // Returning here leaves all three outs untouched, which the service-error test relies on.
        if (!answer.isOk()) return answer;
        names->assign({String16("com.example.app")});
        bytes->assign(20, 0x5a);
        *ok = true;
        return Status::ok();
    }

    Status answer = Status::ok();
    int calls = 0;
    int32_t uidSeen = 0;
    // No real vector has this size, so a recorded 0 cannot be mistaken for a call that never came.
    size_t namesSizeSeen = SIZE_MAX;
    size_t bytesSizeSeen = SIZE_MAX;
};

class AidlPeerTest : public ::testing::Test {
protected:
    // The service manager outlives each test, so it is reset both before and after; otherwise a
    // service that one test registered or killed would show up in the next.
    void SetUp() override {
        android::hostbinder::resetServiceManager();
        service = new ProbeService();
        ASSERT_EQ(OK, android::defaultServiceManager()->addService(kName, service));
        remote = android::defaultServiceManager()->getService(kName);
        ASSERT_NE(nullptr, remote);
    }
    void TearDown() override { android::hostbinder::resetServiceManager(); }

    sp<ProbeService> service;
    sp<IBinder> remote;
};

TEST_F(AidlPeerTest, LocalBinderGivesTheServiceAndRemoteOneAProxy) {
    EXPECT_EQ(service.get(), IProbeService::asInterface(service).get());
    sp<IProbeService> proxy = IProbeService::asInterface(remote);
    ASSERT_NE(nullptr, proxy);
    // Both sides are compared as IProbeService pointers, so that the addresses name the same base
    // subobject and a difference really means another object.
    EXPECT_NE(static_cast<IProbeService*>(service.get()), proxy.get());
    EXPECT_EQ(remote, android::IInterface::asBinder(proxy));
}

// Of an out vector only the size travels to the service: it sees 2 names and 3 bytes. The results
// then replace the caller's vectors, which end up with 1 name and 20 bytes.
TEST_F(AidlPeerTest, CallCarriesTheUidAndOutSizesAndBringsBackTheResults) {
    sp<IProbeService> proxy = IProbeService::asInterface(remote);
    std::vector<String16> names(2);
    std::vector<uint8_t> bytes(3);
    bool ok = false;
    Status status = proxy->request(10000, &names, &bytes, &ok);
    ASSERT_TRUE(status.isOk()) << status.toString8().string();
    EXPECT_EQ(10000, service->uidSeen);
    EXPECT_EQ(2u, service->namesSizeSeen);
    EXPECT_EQ(3u, service->bytesSizeSeen);
    EXPECT_TRUE(ok);
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ(String16("com.example.app"), names[0]);
    EXPECT_EQ(std::vector<uint8_t>(20, 0x5a), bytes);
}

// The outs start with known contents, so the test would notice a proxy that cleared or resized
// them on an error.
TEST_F(AidlPeerTest, ServiceStatusReachesTheCallerAndLeavesTheOutsAlone) {
    service->answer = Status::fromServiceSpecificError(3, "no such uid");
    sp<IProbeService> proxy = IProbeService::asInterface(remote);
    std::vector<String16> names = {String16("kept")};
    std::vector<uint8_t> bytes = {1};
    bool ok = false;
    Status status = proxy->request(10001, &names, &bytes, &ok);
    EXPECT_EQ(Status::EX_SERVICE_SPECIFIC, status.exceptionCode());
    EXPECT_EQ(3, status.serviceSpecificErrorCode());
    EXPECT_STREQ("no such uid", status.exceptionMessage().string());
    EXPECT_EQ(std::vector<String16>{String16("kept")}, names);
    EXPECT_EQ(std::vector<uint8_t>{1}, bytes);
}

TEST_F(AidlPeerTest, DeadServiceGivesATransactionFailure) {
    // The proxy is made before the kill, because the test is about a caller that already holds
    // one. The failed transact comes back as a Status that wraps DEAD_OBJECT.
    sp<IProbeService> proxy = IProbeService::asInterface(remote);
    ASSERT_EQ(OK, android::hostbinder::killService(kName));
    std::vector<String16> names;
    std::vector<uint8_t> bytes;
    bool ok = false;
    Status status = proxy->request(10000, &names, &bytes, &ok);
    EXPECT_EQ(Status::EX_TRANSACTION_FAILED, status.exceptionCode());
    EXPECT_EQ(android::DEAD_OBJECT, status.transactionError());
}

TEST_F(AidlPeerTest, StubRefusesATokenOfAnotherInterface) {
    Parcel data;
    ASSERT_EQ(OK, data.writeInterfaceToken(String16("morrowgate.hosttest.IOther")));
    // The rest of the request is well formed, a uid and two out sizes of 0, so the token alone can
    // be the reason for the refusal.
    ASSERT_EQ(OK, data.writeInt32(10000));
    ASSERT_EQ(OK, data.writeInt32(0));
    ASSERT_EQ(OK, data.writeInt32(0));
    Parcel reply;
    EXPECT_EQ(android::BAD_TYPE, remote->transact(IBinder::FIRST_CALL_TRANSACTION, data, &reply));
    EXPECT_EQ(0u, reply.dataSize());
    EXPECT_EQ(0, service->calls);
}

TEST_F(AidlPeerTest, StubAnswersANegativeOutSizeWithNullPointerAndNoCall) {
    Parcel data;
    ASSERT_EQ(OK, data.writeInterfaceToken(IProbeService::descriptor));
    ASSERT_EQ(OK, data.writeInt32(10000));
    ASSERT_EQ(OK, data.writeInt32(-1));
    ASSERT_EQ(OK, data.writeInt32(0));
    Parcel reply;
    // The transaction itself succeeds; the refusal travels inside the reply as a Status. Its first
    // word, fcffffff, is -4 in little-endian order, the null pointer exception.
    ASSERT_EQ(OK, remote->transact(IBinder::FIRST_CALL_TRANSACTION, data, &reply));
    EXPECT_EQ("fcffffff 00000000 00000000 00000000", toHex(parcelBytes(reply)));
    EXPECT_EQ(0, service->calls);
}

}  // namespace
}  // namespace morrowgate::testing
