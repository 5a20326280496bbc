// The tool's answers equal the listener's: for each identity, the UUID bytes a running listener
// sends the secure world are the bytes morrowgate-uuid prints, under the build's namespace.

#include <string.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllowedCallersHeader.h"
#include "AppInfoTable.h"
#include "ChildProcess.h"
#include "IdentityName.h"
#include "RavlinkHostControl.h"
#include "RavlinkTestFixture.h"
#include "SampleAppInfoService.h"
#include "ServiceRegistration.h"
#include "SystemUidNames.h"
#include "UIDLookupListener.h"
#include "morrowgate/ListenerRecords.h"
#include "morrowgate/ReadInput.h"
#include "morrowgate/TableText.h"

namespace morrowgate::testing {
namespace {

constexpr uint32_t kListenerId = 0x7007;
constexpr std::chrono::milliseconds kWait{10000};
const std::string kTool = MORROWGATE_UUID_TOOL;
const std::string kData = TOOLS_TEST_DATA_DIR;

struct Identity {
    const char* what;
    uint32_t uid;
    std::vector<std::string> packages;  // empty for a system uid
    std::vector<uint8_t> digest;
    std::string certificateFile;  // given to the tool instead of the digest, if set
};

std::vector<uint8_t> bytesOf(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::vector<uint8_t> filled(uint8_t first, uint8_t step) {
    std::vector<uint8_t> digest(20);
    for (size_t i = 0; i < digest.size(); ++i) {
        digest[i] = static_cast<uint8_t>(first + step * i);
    }
    return digest;
}

const std::vector<Identity>& identities() {
    static const std::vector<Identity> kIdentities = {
            {"root", 0, {}, {}, ""},
            {"uid 1", 1, {}, {}, ""},
            {"uid 999", 999, {}, {}, ""},
            {"system", 1000, {}, {}, ""},
            {"last system uid", 9999, {}, {}, ""},
            {"first app uid", 10000, {"com.example.first"}, filled(0, 1), ""},
            {"shared uid",
             10001,
             {"com.example.mail", "com.example.mail.sync"},
             filled(0xA0, 3),
             ""},
            {"three packages", 10002, {"p.one", "p.two", "p.three"}, filled(0xFF, 0xFF), ""},
            // They add nothing: as the names alone.
            {"empty names among others",
             10006,
             {"", "com.example.a", "", "com.example.b", ""},
             filled(0x33, 5),
             ""},
            {"255-byte package string", 10003, {std::string(255, 'z')}, filled(0x10, 0x11), ""},
            {"non-ASCII name",
             10004,
             {"com.ex\xc3\xa4mple.\xe6\x97\xa5\xe6\x9c\xac"},
             filled(7, 0),
             ""},
            // Outside the BMP: a surrogate pair on the service's UTF-16 side.
            {"supplementary character", 10005, {"app.\xf0\x9f\x94\x91"}, filled(0x80, 1), ""},
            {"last app uid, signed by the test certificate",
             19999,
             {"com.example.signed"},
             bytesOf("9432602e13c4a4434fdf5174d6e194923aefa735"),
             kData + "/signer.pem"},
    };
    return kIdentities;
}

class ToolMatchesListener : public RavlinkTest {
protected:
    void SetUp() override {
        for (const Identity& identity : identities()) {
            if (identity.packages.empty()) continue;
            sample::AppInfoEntry entry;
            for (const std::string& name : identity.packages) {
                entry.packageNames.emplace_back(android::String16(name.data(), name.size()));
            }
            entry.certificate = identity.digest;
            mService->setEntry(static_cast<int32_t>(identity.uid), entry);
        }
        ASSERT_EQ(android::OK, sample::registerSampleService(mService));
        mListener = std::make_unique<UIDLookupListener>(kListenerId);
        ASSERT_EQ(0, mListener->start());
    }

    void TearDown() override {
        // Stop once the listener waits in a receive, not while it is about to make one.
        EXPECT_TRUE(ravlink_host::waitForReceivePending(kListenerId, kWait));
        mListener.reset();
        sample::removeSampleService();
    }

    // The 16 UUID bytes the listener sends for |uid|, as lowercase hex; empty if refused.
    std::string listenerAnswer(uint32_t uid) {
        UIDLookupRequest request{};
        request.cmd_id = CMD_GET_UUID_FROM_UID;
        request.uid = uid;
        const ravlink_host::Reply reply =
                ravlink_host::sendRequest(kListenerId, &request, sizeof(request), kWait);
        EXPECT_EQ(ravlink_host::Outcome::Answered, reply.outcome);
        if (reply.response.size() != sizeof(UIDLookupResponse)) return "";
        UIDLookupResponse response;
        memcpy(&response, reply.response.data(), sizeof(response));
        EXPECT_EQ(TEEC_SUCCESS, response.status);
        return tools::wireBytesHex(response.uuid);
    }

    // The tool's "wire_bytes" for the identity, or the reason it gave none.
    static std::string toolAnswer(const Identity& identity) {
        std::vector<std::string> arguments = {"--json"};
        if (identity.packages.empty()) {
            arguments.insert(arguments.end(), {"--uid", std::to_string(identity.uid)});
        } else {
            for (const std::string& name : identity.packages) {
                arguments.insert(arguments.end(), {"--package", name});
            }
            if (identity.certificateFile.empty()) {
                arguments.insert(arguments.end(),
                                 {"--cert-digest",
                                  tools::lowerHex(identity.digest.data(), identity.digest.size())});
            } else {
                arguments.insert(arguments.end(), {"--cert", identity.certificateFile});
            }
        }
        const RunResult run = runBuiltProgram(kTool, arguments);
        if (run.exitStatus != 0) return "tool failed: " + run.err;
        const std::string key = "\"wire_bytes\":\"";
        const size_t at = run.out.find(key);
        if (at == std::string::npos) return "no wire_bytes in: " + run.out;
        return run.out.substr(at + key.size(), 32);
    }

    android::sp<sample::SampleAppInfoService> mService = new sample::SampleAppInfoService();
    std::unique_ptr<UIDLookupListener> mListener;
};

// The identities as one table in the demo's format, for --table.
std::string tableOf(const std::vector<Identity>& identities) {
    std::string table;
    for (const Identity& identity : identities) {
        table += std::to_string(identity.uid) + " ";
        if (identity.packages.empty()) {
            table += "- -\n";
            continue;
        }
        table += tools::lowerHex(identity.digest.data(), identity.digest.size()) + " ";
        for (size_t i = 0; i < identity.packages.size(); ++i) {
            table += (i > 0 ? "," : "") + identity.packages[i];
        }
        table += "\n";
    }
    return table;
}

TEST_F(ToolMatchesListener, EveryIdentityGetsTheSameUuidBytesFromBoth) {
    for (const Identity& identity : identities()) {
        SCOPED_TRACE(identity.what);
        const std::string fromListener = listenerAnswer(identity.uid);
        EXPECT_EQ(32u, fromListener.size());
        EXPECT_EQ(fromListener, toolAnswer(identity));
    }
}

TEST_F(ToolMatchesListener, ATableGetsTheListenersBytesForEachOfItsUids) {
    RunOptions options;
    options.input = tableOf(identities());
    const RunResult run = runBuiltProgram(kTool, {"--table", "-", "--json"}, options);
    ASSERT_EQ(0, run.exitStatus) << run.err;
    size_t lines = 0;
    for (size_t begin = 0; begin < run.out.size(); ++lines) {
        const size_t end = run.out.find('\n', begin);
        const std::string line = run.out.substr(begin, end - begin);
        begin = end == std::string::npos ? run.out.size() : end + 1;
        const size_t uidAt = line.find("\"uid\":");
        const size_t bytesAt = line.find("\"wire_bytes\":\"");
        ASSERT_NE(std::string::npos, uidAt) << line;
        ASSERT_NE(std::string::npos, bytesAt) << line;
        const uint32_t uid = static_cast<uint32_t>(std::stoul(line.substr(uidAt + 6)));
        SCOPED_TRACE("uid " + std::to_string(uid));
        EXPECT_EQ(listenerAnswer(uid), line.substr(bytesAt + 14, 32));
    }
    EXPECT_EQ(identities().size(), lines);
}

// The header morrowgate-uuid --format c made of C_HEADER_TABLE at build time, compiled as C
// (AllowedCallersHeader.c): every entry holds the bytes the listener sends for its line's uid,
// with the service answering that line's certificate; its name is the line's; and the header's
// lookup finds each entry by those bytes, and no entry for other bytes.
TEST_F(ToolMatchesListener, EveryEntryOfTheGeneratedCHeaderHoldsTheListenersBytes) {
    std::string text;
    std::string reason;
    ASSERT_TRUE(readInput(C_HEADER_TABLE, kMaxTableFileSize, &text, &reason)) << reason;
    const ParsedTable parsed = parseTableText(text, tools::systemUidOfName);
    ASSERT_TRUE(parsed.faults.empty()) << parsed.faults.front().reason;

    ASSERT_EQ(parsed.lines.size(), allowedCallersCount());
    EXPECT_EQ(allowedCallersCount(), allowedCallersArrayLength());
    EXPECT_EQ(allowedCallersCount(), allowedCallerNamesLength());
    for (size_t i = 0; i < parsed.lines.size(); ++i) {
        const TableLine& line = parsed.lines[i];
        SCOPED_TRACE("line " + std::to_string(line.line) + ", uid " + std::to_string(line.uid));
        std::string name = line.uidName.empty() ? std::to_string(line.uid) : line.uidName;
        if (!line.packageNames.empty()) {
            sample::AppInfoEntry entry;
            name.clear();
            for (const std::string& package : line.packageNames) {
                entry.packageNames.emplace_back(package.data(), package.size());
                name += (name.empty() ? "" : ",") + package;
            }
            entry.certificate = line.certificate;
            mService->setEntry(static_cast<int32_t>(line.uid), entry);
        }
        EXPECT_EQ(listenerAnswer(line.uid),
                  tools::lowerHex(allowedCallerBytes(i), sizeof(TEEC_UUID)));
        EXPECT_EQ(name, allowedCallerName(i));
        EXPECT_EQ(static_cast<int>(i), allowedCallerIndex(allowedCallerBytes(i)));
    }
    unsigned char other[sizeof(TEEC_UUID)];
    for (size_t byte = 0; byte < sizeof(other); ++byte) {
        // Each byte of the first entry changed in turn: none of them is an entry.
        memcpy(other, allowedCallerBytes(0), sizeof(other));
        other[byte] ^= 0x01;
        EXPECT_EQ(-1, allowedCallerIndex(other)) << "byte " << byte;
    }
}

}  // namespace
}  // namespace morrowgate::testing
