// The demo's judgement: its exit status is only worth something if a wrong answer fails it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DemoCheck.h"
#include "DemoPlan.h"
#include "DemoReport.h"
#include "Hex.h"
#include "morrowgate/ListenerRecords.h"

namespace morrowgate::testing {
namespace {

using demo::checkReply;
using demo::defaultRequests;
using demo::DemoRequest;
using demo::DemoRow;
using demo::Expectation;
using demo::expectationFor;
using demo::formatSummary;
using demo::formatTable;
using demo::Kind;
using demo::kUnknownCommand;
using demo::responseBytes;
using demo::Verdict;

using ravlink_host::Outcome;
using ravlink_host::Reply;

// One table row: the package names and the certificate digest of an app. The digest is taken by
// value so that it can be moved into the entry.
sample::AppInfoEntry entry(const std::vector<android::String16>& names,
                           std::vector<uint8_t> certificate) {
    return {names, std::move(certificate)};
}

// Five characters with a zero in the middle. The table entry passes the length 5 explicitly, since
// a constructor that looks for the terminator would stop after "ab".
const char16_t kEmbeddedZero[] = u"ab\0cd";

// Each uid stands for one rule: 10000 has one name, 10001 two names to be joined, 10002 a digest
// one byte short, 10003 no name at all, 10004 a name with a zero inside, and 10005 a name of 256
// bytes, one more than is allowed. Several tests below rely on 10000 being a valid app.
sample::AppInfoTable sampleTable() {
    sample::AppInfoTable table;
    table[10000] = entry({android::String16("com.example.app")}, ascendingBytes(0, 20));
    table[10001] =
            entry({android::String16("a.b"), android::String16("c.d")}, ascendingBytes(0, 20));
    table[10002] = entry({android::String16("com.example.short")}, ascendingBytes(0, 19));
    table[10003] = entry({}, ascendingBytes(0, 20));
    table[10004] = entry({android::String16(kEmbeddedZero, 5)}, ascendingBytes(0, 20));
    table[10005] = entry({android::String16(std::string(256, 'x').c_str())}, ascendingBytes(0, 20));
    return table;
}

// The digest of the valid entries as it appears in the hashed name: the bytes 0x00 to 0x13, two
// lowercase hex digits each, 40 characters in all.
const std::string kCountingHex = "000102030405060708090a0b0c0d0e0f10111213";

// A request with the expectation it must lead to. A case fills either the name or the reason:
// hashed requests leave the reason empty, and refused or unserved ones leave the name empty.
struct PlanCase {
    DemoRequest request;
    Kind kind;
    bool answered;
    uint32_t status;
    std::string name;    // expected bytes hashed, empty for none
    std::string reason;  // part of the reason, when nothing is hashed
};

// Walks the uid ranges at their edges: 0 and 9999 are system uids, 10000 and 19999 fall in the app
// range, and 20000 and the largest 32-bit value are refused. For an app the hashed name is the
// package names, joined without a separator, followed by the digest in hex, so 10001 gives
// "a.bc.d" and then the 40 digits.
TEST(DemoPlan, ExpectationsFollowTheListenersRules) {
    const PlanCase cases[] = {
            {{CMD_GET_UUID_FROM_UID, 0}, Kind::System, true, TEEC_SUCCESS, "0", ""},
            {{CMD_GET_UUID_FROM_UID, 9999}, Kind::System, true, TEEC_SUCCESS, "9999", ""},
            {{CMD_GET_UUID_FROM_UID, 10000},
             Kind::App,
             true,
             TEEC_SUCCESS,
             "com.example.app" + kCountingHex,
             ""},
            {{CMD_GET_UUID_FROM_UID, 10001},
             Kind::App,
             true,
             TEEC_SUCCESS,
             "a.bc.d" + kCountingHex,
             ""},
            {{CMD_GET_UUID_FROM_UID, 10002},
             Kind::Refused,
             true,
             TEEC_ERROR_GENERIC,
             "",
             "certificate digest is 19 bytes"},
            {{CMD_GET_UUID_FROM_UID, 10003},
             Kind::Refused,
             true,
             TEEC_ERROR_GENERIC,
             "",
             "package names total 0 bytes"},
            // The listener's converted name ends at its first zero byte.
            {{CMD_GET_UUID_FROM_UID, 10004},
             Kind::App,
             true,
             TEEC_SUCCESS,
             "ab" + kCountingHex,
             ""},
            {{CMD_GET_UUID_FROM_UID, 10005},
             Kind::Refused,
             true,
             TEEC_ERROR_GENERIC,
             "",
             "package names total 256 bytes"},
            {{CMD_GET_UUID_FROM_UID, 19999},
             Kind::Refused,
             true,
             TEEC_ERROR_GENERIC,
             "",
             "unknown to the client-app-info service"},
            {{CMD_GET_UUID_FROM_UID, 20000},
             Kind::Refused,
             true,
             TEEC_ERROR_BAD_PARAMETERS,
             "",
             "20000 and above"},
            {{CMD_GET_UUID_FROM_UID, 0xFFFFFFFFu},
             Kind::Refused,
             true,
             TEEC_ERROR_BAD_PARAMETERS,
             "",
             "20000 and above"},
            {{kUnknownCommand, 0}, Kind::UnknownCommand, false, 0, "", "0x2000 is not served"},
            {{0, 10000}, Kind::UnknownCommand, false, 0, "", "0x0 is not served"},
    };
    const sample::AppInfoTable table = sampleTable();
    for (const PlanCase& c : cases) {
        // Names the request in the failure message, since all cases share the checks below.
        SCOPED_TRACE("command " + std::to_string(c.request.cmdId) + " uid " +
                     std::to_string(c.request.uid));
        const Expectation expected = expectationFor(c.request, table);
        EXPECT_EQ(c.kind, expected.kind);
        EXPECT_EQ(c.answered, expected.answered);
        EXPECT_EQ(c.status, expected.status);
        EXPECT_EQ(c.name, expected.name);
        // An empty reason is found at position 0 of any string, so this check only bites for the
        // cases that name one.
        EXPECT_NE(std::string::npos, expected.reason.find(c.reason)) << expected.reason;
        const std::vector<uint8_t> response = responseBytes(expected);
        // A command that is not served has no response at all, which differs from a refusal: that
        // one is a full-length response with an error status.
        if (!c.answered) {
            EXPECT_TRUE(response.empty());
        } else if (c.name.empty()) {
            // Refusals go out with the zero-filled UUID.
            ASSERT_EQ(LISTENER_BUFFER_SIZE, response.size());
            // The status takes the first 4 bytes of the 20, so the UUID is the 16 bytes from
            // offset 4 to the end.
            EXPECT_EQ(std::vector<uint8_t>(16, 0),
                      std::vector<uint8_t>(response.begin() + 4, response.end()));
        }
    }
}

// The table leaves a gap at 10002. The sequence is expected to ask for two system uids, then the
// table's own uids, then the lowest app uid the table lacks, here 10002 and not 10004, and last an
// out-of-range uid and an unserved command.
TEST(DemoPlan, DefaultSequenceCoversEveryKindOfRequest) {
    sample::AppInfoTable table;
    table[10000] = entry({android::String16("a")}, ascendingBytes(0, 20));
    table[10001] = entry({android::String16("b")}, ascendingBytes(0, 20));
    table[10003] = entry({android::String16("c")}, ascendingBytes(0, 20));
    const std::vector<DemoRequest> requests = defaultRequests(table);
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    // Pairs already have the comparison that EXPECT_EQ needs, and gtest can print them when the
    // sequences differ.
    for (const DemoRequest& r : requests) seen.emplace_back(r.cmdId, r.uid);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
            {CMD_GET_UUID_FROM_UID, 0},     {CMD_GET_UUID_FROM_UID, 1000},
            {CMD_GET_UUID_FROM_UID, 10000}, {CMD_GET_UUID_FROM_UID, 10001},
            {CMD_GET_UUID_FROM_UID, 10003}, {CMD_GET_UUID_FROM_UID, 10002},
            {CMD_GET_UUID_FROM_UID, 20000}, {kUnknownCommand, 0},
    };
    EXPECT_EQ(expected, seen);
}

Reply answered(std::vector<uint8_t> bytes) {
    return {Outcome::Answered, std::move(bytes)};
}

// A reply to the one request under test, with the verdict it must get. The problem is a part of
// the verdict's text, and empty where the reply is right.
struct ReplyCase {
    const char* what;
    Reply reply;
    bool asExpected;
    const char* problem;
};

// Starts from the exact bytes of a correct answer and changes one thing per case, so that a
// failure points at a single comparison in checkReply.
TEST(DemoCheck, AnAnswerPassesOnlyWhenEveryByteIsRight) {
    const sample::AppInfoTable table = sampleTable();
    const Expectation derived = expectationFor({CMD_GET_UUID_FROM_UID, 10000}, table);
    const std::vector<uint8_t> right = responseBytes(derived);
    std::vector<uint8_t> wrongStatus = right;
    // The correct status is zero, so a 1 in any of its four bytes makes it another status.
    wrongStatus[0] = 1;
    std::vector<uint8_t> wrongLastByte = right;
    // Flips the lowest bit of the last of the 20 bytes, which a comparison that stops early or
    // skips the UUID would let through.
    wrongLastByte[19] ^= 0x01;
    const ReplyCase cases[] = {
            {"exact", answered(right), true, ""},
            {"status differs", answered(wrongStatus), false, "expected TEEC_SUCCESS 0x00000000"},
            {"one UUID bit differs", answered(wrongLastByte), false, "expected TEEC_SUCCESS"},
            {"short response", answered(std::vector<uint8_t>(right.begin(), right.end() - 1)),
             false, "the response is 19 bytes, not 20"},
            {"never answered", {Outcome::Unanswered, {}}, false, "no answer"},
            {"timed out", {Outcome::TimedOut, {}}, false, "no answer within the time allowed"},
            {"no listener", {Outcome::NoListener, {}}, false, "no listener was registered"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Verdict verdict = checkReply(derived, c.reply);
        EXPECT_EQ(c.asExpected, verdict.asExpected);
        EXPECT_NE(std::string::npos, verdict.problem.find(c.problem)) << verdict.problem;
    }
}

// The expectation comes from an empty table, which is enough here: uid 20000 is refused for its
// range, whatever the table holds.
TEST(DemoCheck, ARefusalMustCarryAZeroUuid) {
    const Expectation refused =
            expectationFor({CMD_GET_UUID_FROM_UID, 20000}, sample::AppInfoTable());
    std::vector<uint8_t> bytes = responseBytes(refused);
    EXPECT_TRUE(checkReply(refused, answered(bytes)).asExpected);
    // Offset 4 is the first byte of the UUID, so the status stays right and only the UUID is
    // wrong.
    bytes[4] = 0x5A;  // a leftover of an earlier response
    EXPECT_FALSE(checkReply(refused, answered(bytes)).asExpected);
}

// The reverse of the usual judgement: for this request, the lack of an answer is the right result.
TEST(DemoCheck, AnUnservedCommandPassesOnlyWithoutAnswer) {
    const Expectation unserved = expectationFor({kUnknownCommand, 0}, sample::AppInfoTable());
    EXPECT_TRUE(checkReply(unserved, {Outcome::Unanswered, {}}).asExpected);
    // Twenty zero bytes would read as TEEC_SUCCESS with a zero UUID. Even so well-formed an answer
    // has to fail, because the command must get none.
    const Verdict answeredAnyway =
            checkReply(unserved, answered(std::vector<uint8_t>(LISTENER_BUFFER_SIZE, 0)));
    EXPECT_FALSE(answeredAnyway.asExpected);
    EXPECT_EQ("answered a command it does not serve", answeredAnyway.problem);
    // No bytes arrive in this case either, but a timeout is not accepted in place of Unanswered.
    EXPECT_FALSE(checkReply(unserved, {Outcome::TimedOut, {}}).asExpected);
}

TEST(DemoReport, UnexpectedRowsAreFlaggedAndCounted) {
    const sample::AppInfoTable table = sampleTable();
    // The fields are the request, its expectation, whether it was sent, the reply and the verdict.
    // The reply is filled in afterwards, because it is made from the row's own expectation.
    DemoRow good{{CMD_GET_UUID_FROM_UID, 0},
                 expectationFor({CMD_GET_UUID_FROM_UID, 0}, table),
                 true,
                 {},
                 {true, ""}};
    good.reply = answered(responseBytes(good.expected));
    DemoRow bad = good;
    bad.verdict = {false, "expected something else"};
    DemoRow unsent = good;
    // The verdict copied from the good row still says that all is well, so only the unset flag can
    // make this row count as unexpected.
    unsent.sent = false;

    const std::string table3 = formatTable({good, bad, unsent});
    EXPECT_NE(std::string::npos, table3.find("^ UNEXPECTED: expected something else\n")) << table3;
    EXPECT_NE(std::string::npos, table3.find("not sent")) << table3;
    // Counts agree with their nouns and verbs, one included.
    const struct {
        // The verb follows the number of failed requests and the noun the total, hence "1 of 2
        // requests was". In the first case the two failures are the bad row and the unsent one.
        std::vector<DemoRow> rows;
        const char* summary;
    } summaries[] = {
            {{good, bad, unsent}, "2 of 3 requests were NOT answered as expected.\n"},
            {{good, bad}, "1 of 2 requests was NOT answered as expected.\n"},
            {{bad}, "1 of 1 request was NOT answered as expected.\n"},
            {{good}, "The 1 request was answered as expected.\n"},
            {{good, good}, "All 2 requests were answered as expected.\n"},
    };
    for (const auto& expected : summaries) {
        EXPECT_EQ(expected.summary, formatSummary(expected.rows));
    }
}

}  // namespace
}  // namespace morrowgate::testing
