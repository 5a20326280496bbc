// GetAppInfoForTA, the listener's client of the client-app-info service, against the sample
// service registered with the host's service manager (reached as from another process).

#include "GetAppInfoForTA.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include <hostbinder/HostServiceManager.h>

#include "AppInfoWire.h"
#include "ServiceRegistration.h"
#include "SampleAppInfoService.h"

namespace {

using android::OK;
using android::sp;
using android::String16;
using android::wp;
using android::binder::Status;
using morrowgate::sample::AppInfoEntry;
using morrowgate::sample::AppInfoTable;
using morrowgate::sample::killSampleService;
using morrowgate::sample::registerSampleService;
using morrowgate::sample::removeSampleService;
using morrowgate::sample::SampleAppInfoService;

constexpr std::chrono::seconds kGuard(10);  // failure guard only

AppInfoTable sampleTable() {
    AppInfoEntry app;
    app.packageNames = {String16("com.example.app")};
    app.certificate = morrowgate::testing::okReplyCertificate();
    AppInfoEntry nameless;
    nameless.certificate = {1, 2, 3};
    return {{10000, app}, {10001, app}, {10002, nameless}};
}

// Out-arguments holding values no answer gives, to show whether a call touched them.
struct Outputs {
    std::vector<String16> names{String16("untouched")};
    std::vector<unsigned char> certificate{0xaa};
    bool ok = true;

    bool getInfo(GetAppInfoForTA& client, int uid) {
        return client.getInfo(uid, &names, &certificate, &ok);
    }
    void expectUntouched() const {
        EXPECT_EQ(names, std::vector<String16>{String16("untouched")});
        EXPECT_EQ(certificate, std::vector<unsigned char>{0xaa});
        EXPECT_TRUE(ok);
    }
};

class GetAppInfoForTATest : public ::testing::Test {
protected:
    void SetUp() override { android::hostbinder::resetServiceManager(); }
    void TearDown() override { android::hostbinder::resetServiceManager(); }

    sp<SampleAppInfoService> registerService() {
        sp<SampleAppInfoService> service = new SampleAppInfoService(sampleTable());
        EXPECT_EQ(registerSampleService(service), OK);
        return service;
    }
};

TEST_F(GetAppInfoForTATest, GetInfoBeforeInitIsFalseAndAsksNothing) {
    sp<SampleAppInfoService> service = registerService();
    GetAppInfoForTA client;
    Outputs out;
    EXPECT_FALSE(out.getInfo(client, 10000));
    out.expectUntouched();
    EXPECT_EQ(service->callCount(), 0u);
}

TEST_F(GetAppInfoForTATest, InitWithoutTheServiceFailsAndLeavesTheClientUnconnected) {
    GetAppInfoForTA client;
    EXPECT_FALSE(client.Init());
    Outputs out;
    EXPECT_FALSE(out.getInfo(client, 10000));
    out.expectUntouched();
}

TEST_F(GetAppInfoForTATest, ConnectedClientForwardsTheQuestionAndItsAnswer) {
    sp<SampleAppInfoService> service = registerService();
    GetAppInfoForTA client;
    ASSERT_TRUE(client.Init());

    std::vector<String16> names;
    std::vector<unsigned char> certificate;
    bool ok = false;
    ASSERT_TRUE(client.getInfo(10000, &names, &certificate, &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(names, std::vector<String16>{String16("com.example.app")});
    EXPECT_EQ(certificate, morrowgate::testing::okReplyCertificate());

    std::vector<SampleAppInfoService::Call> calls = service->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].uid, 10000);
    EXPECT_EQ(calls[0].packageNamesSize, 0u);
    EXPECT_EQ(calls[0].certificateSize, 0u);
}

TEST_F(GetAppInfoForTATest, GetInfoIsTrueExactlyWhenTheStatusIsOkWhateverTheAnswerSays) {
    sp<SampleAppInfoService> service = registerService();
    service->answerNotOk(10001);
    service->failWith(10003, Status::fromServiceSpecificError(5));
    service->failWith(10004, Status::fromExceptionCode(Status::EX_SECURITY));
    GetAppInfoForTA client;
    ASSERT_TRUE(client.Init());
    struct Case {
        int uid;
        bool result;
        bool ok;
        size_t names;
    } cases[] = {
            {10000, true, true, 1},    // a plain answer
            {10001, true, false, 1},   // ok = false from the service
            {10002, true, true, 0},    // no names
            {12345, true, false, 0},   // unknown uid
            {10003, false, true, 1},   // service-specific error: outputs untouched
            {10004, false, true, 1},   // security exception: outputs untouched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        Outputs out;
        EXPECT_EQ(out.getInfo(client, c.uid), c.result);
        EXPECT_EQ(out.ok, c.ok);
        EXPECT_EQ(out.names.size(), c.names);
    }
}

TEST_F(GetAppInfoForTATest, NullOutputIsRefusedWithoutAsking) {
    sp<SampleAppInfoService> service = registerService();
    GetAppInfoForTA client;
    ASSERT_TRUE(client.Init());
    std::vector<String16> names;
    std::vector<unsigned char> certificate;
    bool ok = false;
    EXPECT_FALSE(client.getInfo(10000, nullptr, &certificate, &ok));
    EXPECT_FALSE(client.getInfo(10000, &names, nullptr, &ok));
    EXPECT_FALSE(client.getInfo(10000, &names, &certificate, nullptr));
    EXPECT_EQ(service->callCount(), 0u);
}

TEST_F(GetAppInfoForTATest, AfterTheServiceDiedGetInfoIsFalse) {
    sp<SampleAppInfoService> service = registerService();
    GetAppInfoForTA client;
    ASSERT_TRUE(client.Init());
    ASSERT_EQ(killSampleService(), OK);
    Outputs out;
    EXPECT_FALSE(out.getInfo(client, 10000));
    out.expectUntouched();
    EXPECT_EQ(service->callCount(), 0u);
}

TEST_F(GetAppInfoForTATest, SecondInitAfterTheServiceIsGoneFailsAndReleasesTheEarlierOne) {
    struct Case {
        const char* label;
        android::status_t (*takeAway)();
    } cases[] = {{"unregistered", removeSampleService}, {"dead", killSampleService}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        android::hostbinder::resetServiceManager();
        sp<SampleAppInfoService> service = registerService();
        wp<SampleAppInfoService> weakService = service;
        GetAppInfoForTA client;
        ASSERT_TRUE(client.Init());
        service.clear();
        ASSERT_EQ(c.takeAway(), OK);

        EXPECT_FALSE(client.Init());
        Outputs out;
        EXPECT_FALSE(out.getInfo(client, 10000));
        out.expectUntouched();
        // Nothing holds the service any more: the client let its interface go.
        EXPECT_EQ(weakService.promote(), nullptr);
    }
}

TEST_F(GetAppInfoForTATest, GetInfoWaitsForTheServicesAnswer) {
    sp<SampleAppInfoService> service = registerService();
    GetAppInfoForTA client;
    ASSERT_TRUE(client.Init());
    service->holdCalls();
    std::future<bool> answered = std::async(std::launch::async, [&] {
        Outputs out;
        return out.getInfo(client, 10000) && out.ok;
    });
    ASSERT_TRUE(service->waitForHeldCalls(1, kGuard));
    EXPECT_EQ(answered.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    service->releaseCalls();
    ASSERT_EQ(answered.wait_for(kGuard), std::future_status::ready);
    EXPECT_TRUE(answered.get());
}

}  // namespace
