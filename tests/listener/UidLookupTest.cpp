// The uid lookup, end to end: the secure world's request through the host channel, the listener
// thread, the client-app-info service across the binder boundary, and the response bytes that
// come back.

#include <string>
#include <vector>

#include <android/log.h>
#include <binder/Status.h>
#include <gmock/gmock.h>
#include <hostbinder/HostServiceManager.h>

#include "Hex.h"
#include "ListenerFixture.h"
#include "RavlinkAPI.h"

namespace morrowgate::testing {
namespace {

using ravlink_host::Outcome;
using ::testing::Contains;

constexpr uint32_t kGeneric = 0xFFFF0000u;
constexpr uint32_t kBadParameters = 0xFFFF0006u;
const TEEC_UUID kZeroUuid{};
const char kZeroText[] = "00000000-0000-0000-0000-000000000000";

class UidLookupTest : public ListenerTest {
protected:
    void SetUp() override {
        publishService();
        startListener();
        clearLog();
    }

    // Sends a lookup for |uid| and expects it answered with |status| and |uuid|.
    void expectAnswer(uint32_t uid, uint32_t status, const TEEC_UUID& uuid) {
        const ravlink_host::Reply reply = lookup(uid);
        ASSERT_EQ(Outcome::Answered, reply.outcome) << "uid " << uid;
        EXPECT_EQ(responseBytes(status, uuid), reply.response) << "uid " << uid;
    }
};

// The three kinds of answer, byte for byte and line for line. The UUIDs were computed outside
// the code under test (python3: hashlib.sha1 over the namespace's 16 little-endian bytes and the
// name; first 16 bytes; byte 6 = b & 0x0F | 0x50; byte 8 = b & 0x1F | 0x80).
TEST_F(UidLookupTest, SystemAppAndRefusedUidsGiveExactBytesAndLines) {
    const uint8_t systemUid0[] = {0x00, 0x00, 0x00, 0x00, 0x38, 0xb7, 0x62, 0x6d, 0x62, 0x02,
                                  0x56, 0x95, 0x92, 0xfb, 0xf9, 0x26, 0x5b, 0x16, 0xe6, 0xa6};
    const uint8_t appUid10000[] = {0x00, 0x00, 0x00, 0x00, 0x77, 0xa7, 0x6a, 0xff, 0xf1, 0x6b,
                                   0x59, 0xa5, 0x83, 0x8c, 0xa8, 0x2c, 0xb7, 0x61, 0x7e, 0x4b};
    const uint8_t refused[] = {0x06, 0x00, 0xff, 0xff, 0, 0, 0, 0, 0, 0,
                               0,    0,    0,    0,    0, 0, 0, 0, 0, 0};
    mApps->setEntry(10000, appEntry({"com.example.app"}, digestBytes(0x00)));

    ravlink_host::Reply reply = lookup(0);
    ASSERT_EQ(Outcome::Answered, reply.outcome);
    EXPECT_EQ(std::vector<uint8_t>(std::begin(systemUid0), std::end(systemUid0)), reply.response);
    reply = lookup(10000);
    ASSERT_EQ(Outcome::Answered, reply.outcome);
    EXPECT_EQ(std::vector<uint8_t>(std::begin(appUid10000), std::end(appUid10000)), reply.response);
    reply = lookup(20000);
    ASSERT_EQ(Outcome::Answered, reply.outcome);
    EXPECT_EQ(std::vector<uint8_t>(std::begin(refused), std::end(refused)), reply.response);

    const std::vector<LogLine> expected{
            debugLine("received command id = 0x1000"),
            debugLine("get_uuid_from_uid: uid:0 uuid:6D62B738-0262-9556-92FB-F9265B16E6A6"),
            debugLine("GP listener Dispatch unlocked mNotificationLock"),
            debugLine("finished handling the request and returned 0 "),
            debugLine("received command id = 0x1000"),
            debugLine("get_uuid_from_uid: uid:10000 uuid:FF6AA777-6BF1-A559-838C-A82CB7617E4B"),
            debugLine("GP listener Dispatch unlocked mNotificationLock"),
            debugLine("finished handling the request and returned 0 "),
            debugLine("received command id = 0x1000"),
            errorLine("get_uuid_from_uid: uid(20000) is invalid."),
            debugLine(std::string("get_uuid_from_uid: uid:20000 uuid:") + kZeroText),
            debugLine("GP listener Dispatch unlocked mNotificationLock"),
            debugLine("finished handling the request and returned 0 "),
    };
    EXPECT_EQ(expected, lines());
    // The service is asked once, with empty out-vectors.
    ASSERT_EQ(1u, mService->callCount());
    EXPECT_EQ(10000, mService->calls()[0].uid);
    EXPECT_EQ(0u, mService->calls()[0].packageNames.size());
    EXPECT_EQ(0u, mService->calls()[0].certificate.size());
}

struct UidCase {
    uint32_t uid;
    const char* name;  // hashed name, or null when refused
    uint32_t status;
    const char* shownUid;
};

// uid ranges at their edges; the service knows 10000 and 19999.
TEST_F(UidLookupTest, UidRangesAreAnsweredByTheirKind) {
    mApps->setEntry(10000, appEntry({"com.example.first"}, digestBytes(0x10)));
    mApps->setEntry(19999, appEntry({"com.example.last"}, digestBytes(0xF0)));
    const std::string first = applicationName({"com.example.first"}, digestBytes(0x10));
    const std::string last = applicationName({"com.example.last"}, digestBytes(0xF0));
    const UidCase cases[] = {
            {0, "0", 0, "0"},
            {7, "7", 0, "7"},
            {1000, "1000", 0, "1000"},
            {9999, "9999", 0, "9999"},
            {10000, first.c_str(), 0, "10000"},
            {19999, last.c_str(), 0, "19999"},
            {20000, nullptr, kBadParameters, "20000"},
            {4294967295u, nullptr, kBadParameters, "-1"},
    };
    for (const UidCase& c : cases) {
        SCOPED_TRACE(c.uid);
        clearLog();
        const TEEC_UUID uuid = c.name ? derivedUuid(c.name) : kZeroUuid;
        expectAnswer(c.uid, c.status, uuid);
        const std::string shown =
                std::string("get_uuid_from_uid: uid:") + c.shownUid + " uuid:" + uuidText(uuid);
        EXPECT_THAT(lines(), Contains(debugLine(shown)));
        if (c.status == kBadParameters) {
            EXPECT_THAT(lines(), Contains(errorLine(std::string("get_uuid_from_uid: uid(") +
                                                    c.shownUid + ") is invalid.")));
        }
    }
    EXPECT_EQ(2u, mService->callCount());  // system and refused uids never reach the service
}

struct AnswerCase {
    const char* what;
    std::vector<std::string> packages;
    std::vector<uint8_t> certificate;
    const char* error;  // expected error line, or null when the answer is accepted
};

// What the listener accepts of the service's answer, and how it refuses the rest.
TEST_F(UidLookupTest, ServiceAnswersAreCheckedBeforeUse) {
    const std::string p255(255, 'p');
    const std::string p256(256, 'q');
    const AnswerCase cases[] = {
            {"one package", {"com.example.app"}, digestBytes(0), nullptr},
            {"two packages joined", {"a.bcdefghi", "j.klmnopqrst"}, digestBytes(1), nullptr},
            {"package string of 255 bytes", {p255}, digestBytes(2), nullptr},
            {"255 bytes in three names",
             {p255.substr(0, 100), p255.substr(0, 100), p255.substr(0, 55)},
             digestBytes(3),
             nullptr},
            {"upper digest bytes in lowercase", {"x.y"}, std::vector<uint8_t>(20, 0xAB), nullptr},
            {"no package names",
             {},
             digestBytes(4),
             "get_uuid_from_uid: the length of package name is not right, len:0."},
            {"only empty names",
             {"", ""},
             digestBytes(5),
             "get_uuid_from_uid: the length of package name is not right, len:0."},
            {"package string of 256 bytes",
             {p256},
             digestBytes(6),
             "get_uuid_from_uid: the length of package name is not right, len:256."},
            {"256 bytes in two names",
             {p255, "z"},
             digestBytes(6),
             "get_uuid_from_uid: the length of package name is not right, len:256."},
            {"certificate of 0 bytes",
             {"com.example.app"},
             ascendingBytes(0xA0, 0),
             "get_uuid_from_uid: the size of certificate is wrong :0."},
            {"certificate of 19 bytes",
             {"com.example.app"},
             ascendingBytes(0xA0, 19),
             "get_uuid_from_uid: the size of certificate is wrong :19."},
            {"certificate of 21 bytes",
             {"com.example.app"},
             ascendingBytes(0xA0, 21),
             "get_uuid_from_uid: the size of certificate is wrong :21."},
            {"certificate of 32 bytes",
             {"com.example.app"},
             ascendingBytes(0xA0, 32),
             "get_uuid_from_uid: the size of certificate is wrong :32."},
            {"both faults report the certificate",
             {},
             ascendingBytes(0xA0, 19),
             "get_uuid_from_uid: the size of certificate is wrong :19."},
    };
    const uint32_t uid = 12345;
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.what);
        mApps->setEntry(uid, appEntry(c.packages, c.certificate));
        clearLog();
        if (c.error == nullptr) {
            const TEEC_UUID uuid = derivedUuid(applicationName(c.packages, c.certificate));
            expectAnswer(uid, 0, uuid);
            EXPECT_EQ(loopLines({debugLine("get_uuid_from_uid: uid:12345 uuid:" + uuidText(uuid))}),
                      lines());
        } else {
            expectAnswer(uid, kGeneric, kZeroUuid);
            EXPECT_EQ(loopLines({errorLine(c.error),
                                 debugLine(std::string("get_uuid_from_uid: uid:12345 uuid:") +
                                           kZeroText)}),
                      lines());
        }
    }
}

// Where debug lines are not loggable, as on a user build, the answers are the same bytes and the
// errors are still logged.
TEST_F(UidLookupTest, WithDebugLinesDroppedAnswersAreAlikeAndErrorsStillLogged) {
    mApps->setEntry(10000, appEntry({"com.example.app"}, digestBytes(0x00)));
    mApps->setEntry(10001, appEntry({"com.example.app"}, ascendingBytes(0xA0, 19)));
    const uint8_t appUid10000[] = {0x00, 0x00, 0x00, 0x00, 0x77, 0xa7, 0x6a, 0xff, 0xf1, 0x6b,
                                   0x59, 0xa5, 0x83, 0x8c, 0xa8, 0x2c, 0xb7, 0x61, 0x7e, 0x4b};
    const struct {
        uint32_t uid;
        std::vector<uint8_t> response;
    } cases[] = {
            {1000, responseBytes(0, derivedUuid("1000"))},
            {10000, std::vector<uint8_t>(std::begin(appUid10000), std::end(appUid10000))},
            {10001, responseBytes(kGeneric, kZeroUuid)},
            {20000, responseBytes(kBadParameters, kZeroUuid)},
    };
    struct InfoAndAbove {
        InfoAndAbove() { __android_log_set_minimum_priority(ANDROID_LOG_INFO); }
        ~InfoAndAbove() { __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE); }
    } quiet;
    // No debug line comes to wait for: each reply is the end of its request's lines.
    for (const auto& c : cases) {
        const std::vector<uint8_t> request = requestBytes(CMD_GET_UUID_FROM_UID, c.uid);
        const ravlink_host::Reply reply =
                ravlink_host::sendRequest(kListenerId, request.data(), request.size(), kWait);
        ASSERT_EQ(Outcome::Answered, reply.outcome) << "uid " << c.uid;
        EXPECT_EQ(c.response, reply.response) << "uid " << c.uid;
    }
    const std::vector<LogLine> expected{
            errorLine("get_uuid_from_uid: the size of certificate is wrong :19."),
            errorLine("get_uuid_from_uid: uid(20000) is invalid."),
    };
    EXPECT_EQ(expected, lines());
}

// The hashed name is exactly the packages and the lowercase digest: a known pair of names.
TEST_F(UidLookupTest, TwoNamesAreJoinedWithoutSeparatorAndDigestIsLowercase) {
    mApps->setEntry(10001,
                    appEntry({"aaaaaaaaaa", "bbbbbbbbbbbb"}, std::vector<uint8_t>(20, 0xAB)));
    std::string expected = "aaaaaaaaaabbbbbbbbbbbb";
    for (int i = 0; i < 20; ++i) expected += "ab";
    ASSERT_EQ(62u, expected.size());
    expectAnswer(10001, 0, derivedUuid(expected));
}

// A service answering far more than fits the name buffer is refused with its true length.
TEST_F(UidLookupTest, OversizedPackageAnswersAreRefusedWithoutOverflow) {
    const std::vector<std::string> thousandNames(1000, std::string(255, 'n'));
    mApps->setEntry(10002, appEntry(thousandNames, digestBytes(7)));
    expectAnswer(10002, kGeneric, kZeroUuid);
    EXPECT_THAT(lines(),
                Contains(errorLine("get_uuid_from_uid: the length of package name is not right, "
                                   "len:255000.")));

    clearLog();
    mApps->setEntry(10003, appEntry({std::string(64 * 1024, 'm')}, digestBytes(8)));
    expectAnswer(10003, kGeneric, kZeroUuid);
    EXPECT_THAT(lines(),
                Contains(errorLine("get_uuid_from_uid: the length of package name is not right, "
                                   "len:65536.")));
}

// Whatever the out-parameters hold, a failed question is refused the same way.
TEST_F(UidLookupTest, FailedQuestionsAreRefusedEvenWithData) {
    mApps->setEntry(10010, appEntry({"com.example.status"}, digestBytes(9)));
    mApps->setEntry(10011, appEntry({"com.example.notok"}, digestBytes(10)));
    // 10010 answers a failed status alone, 10011 its entry with ok = false.
    mService->setAnswer([answerFromTable = answerFromApps()](
                                int32_t uid, std::vector<android::String16>* packageNames,
                                std::vector<uint8_t>* certificate, bool* ok) {
        if (uid == 10010) {
            return android::binder::Status::fromExceptionCode(android::binder::Status::EX_SECURITY);
        }
        const android::binder::Status status = answerFromTable(uid, packageNames, certificate, ok);
        if (uid == 10011) *ok = false;
        return status;
    });
    for (uint32_t uid : {10010u, 10011u, 10012u /* unknown to the service */}) {
        SCOPED_TRACE(uid);
        clearLog();
        expectAnswer(uid, kGeneric, kZeroUuid);
        EXPECT_EQ(loopLines({errorLine("get_uuid_from_uid: Failed to get info of uid(" +
                                       std::to_string(uid) + ") from CalvorinService."),
                             debugLine("get_uuid_from_uid: uid:" + std::to_string(uid) +
                                       " uuid:" + kZeroText)}),
                  lines());
    }
}

// A zero-filled response for every request: a refusal after an answer carries no old bytes.
TEST_F(UidLookupTest, RefusalAfterAnAnswerCarriesAZeroUuid) {
    expectAnswer(42, 0, derivedUuid("42"));
    expectAnswer(10020, kGeneric, kZeroUuid);
    expectAnswer(30000, kBadParameters, kZeroUuid);
}

// Only the first 8 bytes of a request matter.
TEST_F(UidLookupTest, TrailingRequestBytesNeverChangeTheAnswer) {
    std::vector<uint8_t> request = requestBytes(CMD_GET_UUID_FROM_UID, 1234);
    for (size_t i = 8; i < request.size(); ++i) request[i] = static_cast<uint8_t>(0xE0 + i);
    const ravlink_host::Reply reply =
            ravlink_host::sendRequest(kListenerId, request.data(), request.size(), kWait);
    ASSERT_EQ(Outcome::Answered, reply.outcome);
    EXPECT_EQ(responseBytes(0, derivedUuid("1234")), reply.response);
}

// The same uid gives the same UUID on every request and after a restart.
TEST_F(UidLookupTest, AnswersAreStableAcrossRequestsAndRestarts) {
    mApps->setEntry(15000, appEntry({"com.example.stable"}, digestBytes(11)));
    const ravlink_host::Reply first = lookup(15000);
    const ravlink_host::Reply again = lookup(15000);
    stopListener();
    startListener();
    const ravlink_host::Reply restarted = lookup(15000);
    ASSERT_EQ(Outcome::Answered, restarted.outcome);
    EXPECT_EQ(first.response, again.response);
    EXPECT_EQ(first.response, restarted.response);
    EXPECT_EQ(3u, mService->callCount());  // nothing is cached between requests
}

// A failed send is logged and returned; the status went into the bytes all the same.
TEST_F(UidLookupTest, FailedSendIsLoggedAndReturnedWithStatusSet) {
    ravlink_host::scriptSendFailure(5);
    const std::vector<uint8_t> request = requestBytes(CMD_GET_UUID_FROM_UID, 25000);
    const ravlink_host::Ticket ticket =
            ravlink_host::submit(kListenerId, request.data(), request.size());
    ASSERT_TRUE(ravlink_host::waitForCalls(ravlink_host::Call::Send, 1, kWait));
    expectAnswer(3, 0, derivedUuid("3"));  // the loop goes on with the next request
    EXPECT_EQ(Outcome::Unanswered, ravlink_host::await(ticket, kWait).outcome);

    const std::vector<ravlink_host::SendRecord> sends = ravlink_host::sends();
    ASSERT_EQ(2u, sends.size());
    EXPECT_EQ(5, sends[0].result);
    EXPECT_EQ(responseBytes(kBadParameters, kZeroUuid), sends[0].bytes);
    const std::vector<LogLine> logged = lines();
    EXPECT_THAT(logged, Contains(errorLine(" Ravlink_send_resp failed with ret value: 5")));
    EXPECT_THAT(logged, Contains(debugLine("finished handling the request and returned 5 ")));
}

class UidLookupWithoutServiceTest : public ListenerTest {};

// Without the service at start, app uids are refused and system uids still answered.
TEST_F(UidLookupWithoutServiceTest, AppUidsAreRefusedAndSystemUidsAnswered) {
    startListener();
    EXPECT_THAT(lines(), Contains(errorLine("start: Failed to get service of CalvorinService "
                                            "ret:0")));
    publishService();  // too late: the client looked once, at start
    mApps->setEntry(10000, appEntry({"com.example.app"}, digestBytes(0)));
    clearLog();
    ravlink_host::Reply reply = lookup(10000);
    ASSERT_EQ(Outcome::Answered, reply.outcome);
    EXPECT_EQ(responseBytes(kGeneric, kZeroUuid), reply.response);
    EXPECT_THAT(lines(), Contains(errorLine("get_uuid_from_uid: Failed to get info of uid(10000) "
                                            "from CalvorinService.")));
    reply = lookup(1000);
    ASSERT_EQ(Outcome::Answered, reply.outcome);
    EXPECT_EQ(responseBytes(0, derivedUuid("1000")), reply.response);
    EXPECT_EQ(0u, mService->callCount());
}

// A start without the service: waiting, the default, it polls as API 30's getService does and
// takes the service a poll finds; without waiting it looks once and logs only that the service
// was not found, and app uids are refused.
TEST_F(UidLookupWithoutServiceTest, StartWaitsForTheServiceUnlessToldNotTo) {
    struct PlayedWait {
        PlayedWait() {
            android::hostbinder::setGetServiceWait(
                    android::hostbinder::GetServiceWait::Api30BeforeBoot);
        }
        ~PlayedWait() {
            android::hostbinder::setGetServiceWait(android::hostbinder::GetServiceWait::None);
        }
    } playedWait;
    mApps->setEntry(10000, appEntry({"com.example.app"}, digestBytes(0)));
    const std::vector<LogLine> started{
            debugLine("start"),
            debugLine("registering listener to Ravlink is done!"),
            debugLine("begin to create a thread!"),
    };
    for (const bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "waiting" : "without waiting");
        clearLog();
        auto impl = std::make_shared<UIDLookupListener::Impl>();
        if (!wait) impl->set_wait_for_service(false);
        // Registered as the first poll is announced, so that the poll after it finds it.
        if (wait) mLog.runAtLine("Waiting for service", [this] { publishService(); });
        ASSERT_EQ(0, impl->start(static_cast<int>(kListenerId)));
        const std::vector<LogLine> polls = mLog.linesWithTag("ServiceManager");
        if (wait) {
            EXPECT_EQ(started, lines());
            ASSERT_EQ(1u, polls.size());
            EXPECT_EQ((LogLine{ANDROID_LOG_INFO, "ServiceManager",
                               "Waiting for service "
                               "'com.tarvelon.ostrel.kelmo.service.calvorin.GetClientAppInfo' on "
                               "'/dev/binder'..."}),
                      polls[0]);
            EXPECT_EQ(responseBytes(
                              0, derivedUuid(applicationName({"com.example.app"}, digestBytes(0)))),
                      lookup(10000).response);
        } else {
            std::vector<LogLine> expected = started;
            expected.insert(expected.begin() + 1,
                            errorLine("start: Failed to get service of CalvorinService ret:0"));
            EXPECT_EQ(expected, lines());
            EXPECT_TRUE(polls.empty());
            EXPECT_EQ(responseBytes(kGeneric, kZeroUuid), lookup(10000).response);
        }
        ASSERT_TRUE(ravlink_host::waitForReceivePending(kListenerId, kWait));
        EXPECT_EQ(0, impl->stop());
    }
}

// The service's process dies mid-run: app uids are refused from then on, system uids answered.
TEST_F(UidLookupWithoutServiceTest, ServiceDeathRefusesAppUidsOnly) {
    publishService();
    mApps->setEntry(10000, appEntry({"com.example.app"}, digestBytes(0)));
    startListener();
    ravlink_host::Reply reply = lookup(10000);
    EXPECT_EQ(responseBytes(0, derivedUuid(applicationName({"com.example.app"}, digestBytes(0)))),
              reply.response);
    killService();
    reply = lookup(10000);
    ASSERT_EQ(Outcome::Answered, reply.outcome);
    EXPECT_EQ(responseBytes(kGeneric, kZeroUuid), reply.response);
    reply = lookup(0);
    EXPECT_EQ(responseBytes(0, derivedUuid("0")), reply.response);
}

// Called through the public member on an Impl that has no client: refused, one response sent.
TEST_F(ListenerTest, LookupWithoutClientRefusesAndSendsOnce) {
    UIDLookupListener::Impl impl;
    ASSERT_EQ(0, Ravlink_register_listener(&impl.mHandle, kListenerId, LISTENER_BUFFER_SIZE, 0));
    const std::vector<uint8_t> request = requestBytes(CMD_GET_UUID_FROM_UID, 10000);
    const ravlink_host::Ticket ticket =
            ravlink_host::submit(kListenerId, request.data(), request.size());
    uint8_t received[LISTENER_BUFFER_SIZE];
    ASSERT_EQ(0, Ravlink_receive_req(impl.mHandle, received, sizeof(received)));
    uint8_t response[LISTENER_BUFFER_SIZE] = {};
    EXPECT_EQ(0, impl.get_uuid_from_uid(received, response));
    const ravlink_host::Reply reply = ravlink_host::await(ticket, kWait);
    ASSERT_EQ(Outcome::Answered, reply.outcome);
    EXPECT_EQ(responseBytes(kGeneric, kZeroUuid), reply.response);
    EXPECT_EQ(1u, ravlink_host::sends().size());
    EXPECT_EQ(0, Ravlink_unregister_listener(impl.mHandle));
    impl.mHandle = nullptr;
}

}  // namespace
}  // namespace morrowgate::testing
