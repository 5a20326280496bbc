// GetAppInfoForTA, the listener's client of the client-app-info service, against a scripted
// service registered with the host's service manager (reached as from another process).

#include "GetAppInfoForTA.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include <android/log.h>
#include <binder/IServiceManager.h>
#include <hostbinder/HostServiceManager.h>

#include "AppInfoWire.h"
#include "LogCapture.h"
#include "ScriptedAppInfoService.h"
#include "ServiceRegistration.h"

namespace morrowgate::testing {
namespace {

using android::OK;
using android::sp;
using android::String16;
using android::wp;
using android::binder::Status;
using morrowgate::sample::killSampleService;
using morrowgate::sample::registerSampleService;
using morrowgate::sample::removeSampleService;

constexpr std::chrono::seconds kGuard(10);  // failure guard only

// What the registered service answers for each uid.
Status answer(int32_t uid, std::vector<String16>* names, std::vector<uint8_t>* certificate,
              bool* ok) {
    // Uids 10000 and 10001 share one body and differ only in the flag: uid == 10000 makes ok true
    // for the first and false for the second.
    switch (uid) {
        case 10000:  // a plain answer
        case 10001:  // the same, with ok = false from the service
            *ok = uid == 10000;
            *names = okReplyNames();
            *certificate = okReplyCertificate();
            return Status::ok();
        case 10002:  // no names
            *ok = true;
            // The vector can arrive filled, because the stub sizes it to the count the caller
            // announced. Without clear() such blank entries would travel back as names.
            names->clear();
            *certificate = {1, 2, 3};
            return Status::ok();
        case 10003:
            // A status other than ok is sent alone, without the outputs, so this branch and the
            // next leave the out-arguments alone.
            return Status::fromServiceSpecificError(5);
        case 10004:
            return Status::fromExceptionCode(Status::EX_SECURITY);
        // An unknown uid is still a successful call: the status is ok and only the flag says no,
        // so getInfo() returns true for 12345.
        default:  // unknown
            *ok = false;
            names->clear();
            certificate->clear();
            return Status::ok();
    }
}

// Out-arguments holding values no answer gives, to show whether a call touched them.
struct Outputs {
    // The flag starts true, so by itself it betrays only an answer of false. The odd name and the
    // single 0xaa byte show the writes that it cannot.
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
    // The service manager is shared by the whole process, so it is reset on both sides of each
    // test. InitWithoutTheServiceFailsAndLeavesTheClientUnconnected, for one, depends on no
    // registration being left over.
    void SetUp() override { android::hostbinder::resetServiceManager(); }
    void TearDown() override { android::hostbinder::resetServiceManager(); }

    sp<ScriptedAppInfoService> registerService() {
        sp<ScriptedAppInfoService> service = new ScriptedAppInfoService(answer);
        // EXPECT, not ASSERT: a fatal GoogleTest assertion can only be used in a function
        // returning void, and this one hands the service back so that the test can count its
        // calls.
        EXPECT_EQ(registerSampleService(service), OK);
        return service;
    }
};

TEST_F(GetAppInfoForTATest, GetInfoBeforeInitIsFalseAndAsksNothing) {
    // The service is registered before the client is made, so the refusal below comes from the
    // missing Init() and not from an absent service.
    sp<ScriptedAppInfoService> service = registerService();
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

// The name is the one the device's service registers under, written out here byte for byte.
TEST_F(GetAppInfoForTATest, InitFindsTheServiceRegisteredUnderTheDevicesName) {
    // This goes through addService() with a literal name instead of registerSampleService(). If
    // that helper and the client both changed to another name, the other tests could still pass,
    // but this one would not.
    sp<ScriptedAppInfoService> service = new ScriptedAppInfoService(answer);
    ASSERT_EQ(OK, android::defaultServiceManager()->addService(
                          String16("com.tarvelon.ostrel.kelmo.service.calvorin.GetClientAppInfo"),
                          service));
    GetAppInfoForTA client;
    EXPECT_TRUE(client.Init());
}

// The lines API 30's getService logs while it waits for the service.
const char kWaitingLine[] =
        "Waiting for service 'com.tarvelon.ostrel.kelmo.service.calvorin.GetClientAppInfo' on "
        "'/dev/binder'...";

// Both lookups find a service that is registered, at once.
TEST_F(GetAppInfoForTATest, EveryLookupFindsARegisteredServiceWithoutWaiting) {
    // In this mode a lookup that misses the service polls and logs, as the next test shows. That
    // gives the count of zero at the end its meaning.
    android::hostbinder::setGetServiceWait(android::hostbinder::GetServiceWait::Api30BeforeBoot);
    sp<ScriptedAppInfoService> service = registerService();
    LogCapture log;
    // Each pass makes a fresh client, so the second lookup cannot succeed on the connection left
    // by the first.
    for (const bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "waiting" : "without waiting");
        GetAppInfoForTA client;
        EXPECT_TRUE(client.Init(wait));
        Outputs out;
        EXPECT_TRUE(out.getInfo(client, 10000));
    }
    EXPECT_EQ(0u, log.countWithPrefix("Waiting for service"));
}

// A service not registered yet: Init() waits for it as API 30's getService does, polling, and
// takes it when a poll finds it; Init(false) gives up at once, and logs nothing.
TEST_F(GetAppInfoForTATest, InitWaitsForAnAbsentServiceUnlessToldNotTo) {
    android::hostbinder::setGetServiceWait(android::hostbinder::GetServiceWait::Api30BeforeBoot);
    LogCapture log;
    GetAppInfoForTA client;
    EXPECT_FALSE(client.Init(false));
    EXPECT_TRUE(log.lines().empty());

    // Init() blocks until the service appears, so it needs a thread of its own while this one does
    // the registering. The same client is used on purpose: a failed Init(false) must not prevent a
    // later success.
    std::future<bool> connected = std::async(std::launch::async, [&] { return client.Init(); });
    // Registering only after the first waiting line proves that at least one lookup missed.
    // Without this step the service might already be there when Init() first looks, and no wait
    // would be tested.
    ASSERT_TRUE(log.waitForPrefixCount("Waiting for service", 1, kGuard));
    sp<ScriptedAppInfoService> service = registerService();
    ASSERT_EQ(connected.wait_for(kGuard), std::future_status::ready);
    EXPECT_TRUE(connected.get());
    const std::vector<LogLine> lines = log.lines();
    ASSERT_FALSE(lines.empty());
    // How many polls run before the registration is seen depends on timing, so the test asks for
    // at least one line and requires the same text, tag and priority of each.
    for (const LogLine& line : lines) {
        EXPECT_EQ((LogLine{ANDROID_LOG_INFO, "ServiceManager", kWaitingLine}), line);
    }
    Outputs out;
    EXPECT_TRUE(out.getInfo(client, 10000));
}

// Once the boot has completed, API 30 polls once a second, five times, then gives up: 5 s.
TEST_F(GetAppInfoForTATest, InitGivesUpOnAnAbsentServiceAfterFiveSecondsOfPolls) {
    android::hostbinder::setGetServiceWait(android::hostbinder::GetServiceWait::Api30AfterBoot);
    LogCapture log;
    GetAppInfoForTA client;
    EXPECT_FALSE(client.Init());
    // Five identical waiting lines and one warning make six entries. Comparing the whole list also
    // catches an extra poll or a different order.
    std::vector<LogLine> expected(5, LogLine{ANDROID_LOG_INFO, "ServiceManager", kWaitingLine});
    expected.push_back({ANDROID_LOG_WARN, "ServiceManager",
                        "Service com.tarvelon.ostrel.kelmo.service.calvorin.GetClientAppInfo "
                        "didn't start. Returning NULL"});
    EXPECT_EQ(expected, log.lines());
}

TEST_F(GetAppInfoForTATest, ConnectedClientForwardsTheQuestionAndItsAnswer) {
    sp<ScriptedAppInfoService> service = registerService();
    GetAppInfoForTA client;
    ASSERT_TRUE(client.Init());

    std::vector<String16> names;
    std::vector<unsigned char> certificate;
    // Starting from false and two empty vectors, every value checked below has to come from the
    // service. The empty vectors are also why the recorded call shows sizes 0 and 0.
    bool ok = false;
    ASSERT_TRUE(client.getInfo(10000, &names, &certificate, &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(names, std::vector<String16>{String16("com.example.app")});
    EXPECT_EQ(certificate, okReplyCertificate());

    std::vector<ScriptedAppInfoService::Call> calls = service->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].uid, 10000);
    EXPECT_EQ(calls[0].packageNames.size(), 0u);
    EXPECT_EQ(calls[0].certificate.size(), 0u);
}

TEST_F(GetAppInfoForTATest, GetInfoIsTrueExactlyWhenTheStatusIsOkWhateverTheAnswerSays) {
    sp<ScriptedAppInfoService> service = registerService();
    GetAppInfoForTA client;
    ASSERT_TRUE(client.Init());
    struct Case {
        int uid;
        bool result;
        bool ok;
        // Expected number of names after the call. Outputs starts with one name, so a failed call
        // leaves 1, the same count as a plain answer, while 10002 and 12345 replace it with none.
        // The ok column likewise stays true after a failure because it began true.
        size_t names;
    } cases[] = {
            {10000, true, true, 1},   // a plain answer
            {10001, true, false, 1},  // ok = false from the service
            {10002, true, true, 0},   // no names
            {12345, true, false, 0},  // unknown uid
            {10003, false, true, 1},  // service-specific error: outputs untouched
            {10004, false, true, 1},  // security exception: outputs untouched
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
    sp<ScriptedAppInfoService> service = registerService();
    GetAppInfoForTA client;
    ASSERT_TRUE(client.Init());
    std::vector<String16> names;
    std::vector<unsigned char> certificate;
    bool ok = false;
    // Each call passes one null and two valid pointers, so every argument's check is exercised by
    // itself. The count at the end covers all three calls.
    EXPECT_FALSE(client.getInfo(10000, nullptr, &certificate, &ok));
    EXPECT_FALSE(client.getInfo(10000, &names, nullptr, &ok));
    EXPECT_FALSE(client.getInfo(10000, &names, &certificate, nullptr));
    EXPECT_EQ(service->callCount(), 0u);
}

TEST_F(GetAppInfoForTATest, AfterTheServiceDiedGetInfoIsFalse) {
    sp<ScriptedAppInfoService> service = registerService();
    GetAppInfoForTA client;
    ASSERT_TRUE(client.Init());
    // The service dies after Init(), so the client still holds an interface whose binder is dead.
    // The local reference keeps the object itself alive, which lets the test read its call count
    // afterwards.
    ASSERT_EQ(killSampleService(), OK);
    Outputs out;
    EXPECT_FALSE(out.getInfo(client, 10000));
    out.expectUntouched();
    EXPECT_EQ(service->callCount(), 0u);
}

TEST_F(GetAppInfoForTATest, SecondInitAfterTheServiceIsGoneFailsAndReleasesTheEarlierOne) {
    struct Case {
        const char* label;
        // Two ways to lose the service: removed from the service manager while still alive, or
        // dead. Both must make a second Init() fail.
        android::status_t (*takeAway)();
    } cases[] = {{"unregistered", removeSampleService}, {"dead", killSampleService}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The fixture resets only between tests, so the loop does it too; otherwise the second
        // case would start with what the first one left.
        android::hostbinder::resetServiceManager();
        sp<ScriptedAppInfoService> service = registerService();
        wp<ScriptedAppInfoService> weakService = service;
        GetAppInfoForTA client;
        ASSERT_TRUE(client.Init());
        // The test gives up its own strong reference so that, once the service is taken away, the
        // client is the one holder left to examine through weakService.
        service.clear();
        ASSERT_EQ(c.takeAway(), OK);

        EXPECT_FALSE(client.Init());
        Outputs out;
        // In the unregistered case the service could still answer a client that had kept its old
        // interface, and this call would return true. False shows that the failed Init() dropped
        // it.
        EXPECT_FALSE(out.getInfo(client, 10000));
        out.expectUntouched();
        // Nothing holds the service any more: the client let its interface go.
        EXPECT_EQ(weakService.promote(), nullptr);
    }
}

TEST_F(GetAppInfoForTATest, GetInfoWaitsForTheServicesAnswer) {
    sp<ScriptedAppInfoService> service = registerService();
    GetAppInfoForTA client;
    ASSERT_TRUE(client.Init());
    // Declared before the hold because locals are destroyed in reverse order. If an assertion
    // returns early, the hold is released first, and the destructor of a future from std::async,
    // which blocks until its task ends, can then finish.
    std::future<bool> answered;
    ScriptedAppInfoService::Hold hold = service->hold();  // released before the future waits
    answered = std::async(std::launch::async, [&] {
        Outputs out;
        return out.getInfo(client, 10000) && out.ok;
    });
    // Waiting until the service holds the call makes the check below meaningful: the future is
    // unfinished because the answer is pending, not because the thread has yet to start.
    ASSERT_TRUE(service->waitForHeldCalls(1, kGuard));
    // A zero wait only polls the state. With std::launch::async the result cannot be deferred, so
    // timeout means that getInfo() is still running.
    EXPECT_EQ(answered.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    hold.release();
    ASSERT_EQ(answered.wait_for(kGuard), std::future_status::ready);
    EXPECT_TRUE(answered.get());
}

}  // namespace
}  // namespace morrowgate::testing
