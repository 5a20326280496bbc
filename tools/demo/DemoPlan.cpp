/*
 * Chooses the requests the demo sends and works out, without asking the listener, what answer each
 * one is owed. defaultRequests or lookupRequests makes the list; expectationFor then sorts a
 * request by command and by uid range, and builds its Expectation through refusal or derived.
 * requestBytes and responseBytes copy requests and expectations into the raw records that cross
 * the channel. No state is kept between calls, so a result depends on the arguments alone, and the
 * table passed in must match the one the service holds.
 */
#include "DemoPlan.h"

#include <stdio.h>
#include <string.h>

#include "IdentityName.h"
#include "morrowgate/ListenerRecords.h"
#include "morrowgate/Utf16PackageNames.h"

namespace morrowgate::demo {

// The 10001 entry is one table line split over two literals, so its first half must not end in a
// newline.
const char kBuiltInTable[] =
        "# uid   certificate digest                         package names\n"
        "10000   5f1e0a3ce4c8b0a26fb5d1e93c7a48e06b2d9f14   com.example.notes\n"
        "# one uid shared by two packages\n"
        "10001   c3a1d7e2f08b94c65a3e17d2b8f0c64e9a1d5b37   "
        "com.example.mail,com.example.mail.sync\n"
        "# a digest of 4 bytes, not 20: the listener refuses it\n"
        "10002   0badc0de                                   com.example.truncated.cert\n";

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::System:
            return "system";
        case Kind::App:
            return "app";
        case Kind::Refused:
            return "refused";
        case Kind::UnknownCommand:
            return "unknown command";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new Kind is not handled.
    return "?";
}

std::vector<DemoRequest> defaultRequests(const sample::AppInfoTable& table) {
    std::vector<DemoRequest> requests = {{CMD_GET_UUID_FROM_UID, 0}, {CMD_GET_UUID_FROM_UID, 1000}};
    for (const auto& entry : table) {
        requests.push_back({CMD_GET_UUID_FROM_UID, static_cast<uint32_t>(entry.first)});
    }
    // Stops at the lowest application uid the table lacks, so that one request meets a uid the
    // service does not know. With the built-in table, 10000, 10001 and 10002 can't be the one
    // picked. A table that fills the whole range adds no such request.
    for (uint32_t uid = identity::kFirstApplicationUid; uid < identity::kFirstRefusedUid; ++uid) {
        if (table.count(static_cast<int32_t>(uid)) == 0) {
            requests.push_back({CMD_GET_UUID_FROM_UID, uid});
            break;
        }
    }
    requests.push_back({CMD_GET_UUID_FROM_UID, identity::kFirstRefusedUid});
    requests.push_back({kUnknownCommand, 0});
    return requests;
}

std::vector<DemoRequest> lookupRequests(const std::vector<uint32_t>& uids) {
    std::vector<DemoRequest> requests;
    for (uint32_t uid : uids) requests.push_back({CMD_GET_UUID_FROM_UID, uid});
    return requests;
}

namespace {

// Value initialisation leaves uuid all zeros and name empty. Both matter: the zeros are sent as
// part of the expected refusal, and the report shows the reason only when name is empty.
Expectation refusal(uint32_t status, std::string reason) {
    Expectation expectation{};
    expectation.kind = Kind::Refused;
    expectation.answered = true;
    expectation.status = status;
    expectation.reason = std::move(reason);
    return expectation;
}

Expectation derived(Kind kind, std::string name) {
    Expectation expectation{};
    expectation.kind = kind;
    expectation.answered = true;
    expectation.status = TEEC_SUCCESS;
    // Hash the name before the move below, which leaves it in an unspecified state.
    expectation.uuid = tools::deriveUuid(UID_NAMESPACE, name);
    expectation.name = std::move(name);
    return expectation;
}

Expectation applicationExpectation(uint32_t uid, const sample::AppInfoTable& table) {
    const auto entry = table.find(static_cast<int32_t>(uid));
    if (entry == table.end()) {
        return refusal(TEEC_ERROR_GENERIC, "uid unknown to the client-app-info service");
    }
    const std::vector<android::String16>& packageNames = entry->second.packageNames;
    const std::vector<uint8_t>& certificate = entry->second.certificate;
    char name[identity::kApplicationNameSize];
    // built.length has two meanings: the bytes written to name when there is no fault, otherwise
    // the size that was refused. For uid 10002 of the built-in table it is 4, which gives
    // "certificate digest is 4 bytes, not 20".
    const identity::NameResult built =
            identity::buildApplicationName(packageNames, certificate, name);
    switch (built.fault) {
        case identity::NameFault::None:
            break;
        case identity::NameFault::CertificateSize:
            return refusal(TEEC_ERROR_GENERIC,
                           "certificate digest is " + std::to_string(built.length) +
                                   " bytes, not " +
                                   std::to_string(identity::kCertificateDigestSize));
        case identity::NameFault::PackageStringLength:
            return refusal(TEEC_ERROR_GENERIC,
                           "package names total " + std::to_string(built.length) + " bytes, not " +
                                   std::to_string(identity::kMinPackageStringLength) + " to " +
                                   std::to_string(identity::kMaxPackageStringLength));
    }
    // The length is passed on, so the buffer need not end in a NUL.
    return derived(Kind::App, std::string(name, built.length));
}

}  // namespace

// The command is judged before the uid, so an unknown command is never answered, whatever uid it
// carries.
Expectation expectationFor(const DemoRequest& request, const sample::AppInfoTable& table) {
    if (request.cmdId != CMD_GET_UUID_FROM_UID) {
        Expectation expectation{};
        expectation.kind = Kind::UnknownCommand;
        expectation.answered = false;
        // The longest text, with 0xffffffff as the command, takes 32 characters and a NUL, so it
        // fits.
        char reason[64];
        snprintf(reason, sizeof(reason), "command 0x%x is not served", request.cmdId);
        expectation.reason = reason;
        return expectation;
    }
    switch (identity::uidKind(request.uid)) {
        case identity::UidKind::System:
            return derived(Kind::System, tools::systemName(request.uid));
        case identity::UidKind::Application:
            return applicationExpectation(request.uid, table);
        case identity::UidKind::Refused:
            break;
    }
    return refusal(
            TEEC_ERROR_BAD_PARAMETERS,
            "uids of " + std::to_string(identity::kFirstRefusedUid) + " and above are refused");
}

std::vector<uint8_t> requestBytes(const DemoRequest& request) {
    UIDLookupRequest record{};
    record.cmd_id = request.cmdId;
    record.uid = request.uid;
    std::vector<uint8_t> bytes(sizeof(record));
    memcpy(bytes.data(), &record, sizeof(record));
    return bytes;
}

// A refusal still gives a full record, with its status and a zero UUID; only an unanswered
// expectation gives no bytes.
std::vector<uint8_t> responseBytes(const Expectation& expectation) {
    if (!expectation.answered) return {};
    UIDLookupResponse record{};
    record.status = expectation.status;
    record.uuid = expectation.uuid;
    std::vector<uint8_t> bytes(sizeof(record));
    memcpy(bytes.data(), &record, sizeof(record));
    return bytes;
}

}  // namespace morrowgate::demo
