// Answers uid lookups with arbitrary client-app-info service answers: package names, digest,
// the ok flag and the binder status. The service is registered with the host service manager,
// so the answer crosses the binder stand-in as bytes, and the response goes out through the
// host secure channel as a request of the simulated secure world.
//
// Input: an 8-byte header, then the digest's bytes, then the names.
//   byte 0     bits 0-1: 0-2 an application uid (10000 + bytes 1-4 modulo 10000), 3 the uid
//              in bytes 1-4 as it stands
//   bytes 1-4  uid bits
//   byte 5     bits 0-2 the status: 0-3 OK, 4 EX_ILLEGAL_STATE, 5 a service-specific error,
//              6 a transaction error, 7 EX_NULL_POINTER; bit 3 set answers ok = false
//   byte 6     the digest's length in bytes (missing bytes read as 0)
//   byte 7     fills the uuid the response carries in
//   names      each a unit count byte and that many UTF-16 units, little-endian
//
// Invariants: exactly one response goes out, on the received request, with no breach of the
// channel's contract; its status is 0 exactly when the answer is usable (OK status, ok, 20-byte
// digest, 1 to 255 bytes of package string), and its uuid is then the name-based UUID of the
// package string and the digest's lowercase hex, otherwise the bytes it came with; system uids
// are answered without asking the service and higher uids refused; the log shows one debug
// line with the uuid sent, and one error line exactly on a refusal.

#include <openssl/evp.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <android/log.h>
#include <binder/IServiceManager.h>
#include <binder/Status.h>
#include <utils/String16.h>
#include <utils/String8.h>
#include <utils/StrongPointer.h>

#include "FuzzCheck.h"
#include "GetAppInfoForTA.h"
#include "Hex.h"
#include "RavlinkAPI.h"
#include "RavlinkHostControl.h"
#include "ScriptedAppInfoService.h"
#include "UIDLookupListener.h"
#include "morrowgate/ClientAppInfoService.h"

namespace {

using ::android::sp;
using ::android::String16;
using ::android::String8;
using ::android::binder::Status;
using ::morrowgate::kClientAppInfoServiceName;
using ::morrowgate::testing::ScriptedAppInfoService;

constexpr uint32_t kListenerId = 0x46555a5a;
constexpr char kLogTag[] = "UIDLookupListener";
constexpr uint32_t kCommand = 0x1000;
constexpr size_t kBufferSize = 20;
constexpr size_t kHeaderSize = 8;
constexpr std::chrono::milliseconds kGuardTimeout(10000);
constexpr uint64_t kLookupsPerRegistration = 4096;

struct Answer {
    int statusKind = 0;
    bool ok = true;
    std::vector<uint8_t> certificate;
    std::vector<String16> names;

    bool statusOk() const { return statusKind < 4; }

    Status status() const {
        switch (statusKind) {
            case 4:
                return Status::fromExceptionCode(Status::EX_ILLEGAL_STATE, "fuzz");
            case 5:
                return Status::fromServiceSpecificError(7);
            case 6:
                return Status::fromStatusT(::android::BAD_VALUE);
            case 7:
                return Status::fromExceptionCode(Status::EX_NULL_POINTER);
            default:
                return Status::ok();
        }
    }
};

struct LogLine {
    int priority;
    std::string text;
};

std::vector<LogLine>* gLines = nullptr;

void recordLine(const struct __android_logger_data* data, const char* message) {
    if (data->tag != nullptr && strcmp(data->tag, kLogTag) == 0) {
        gLines->push_back({data->priority, message != nullptr ? message : ""});
    }
}

struct Fixture {
    sp<ScriptedAppInfoService> service;
    UIDLookupListener::Impl impl;
    uint64_t lookups = 0;
};

Fixture* gFixture = nullptr;

Answer decodeAnswer(const uint8_t* data, size_t size) {
    Answer answer;
    answer.statusKind = data[5] & 7;
    answer.ok = (data[5] & 8) == 0;
    size_t pos = kHeaderSize;
    const size_t certificateSize = data[6];
    for (size_t i = 0; i < certificateSize; ++i, ++pos) {
        answer.certificate.push_back(pos < size ? data[pos] : 0);
    }
    while (pos < size) {
        const size_t units = data[pos++];
        std::u16string name;
        for (size_t i = 0; i < units; ++i, pos += 2) {
            const uint8_t low = pos < size ? data[pos] : 0;
            const uint8_t high = pos + 1 < size ? data[pos + 1] : 0;
            name.push_back(static_cast<char16_t>(low | (high << 8)));
        }
        answer.names.push_back(String16(name.data(), name.size()));
    }
    return answer;
}

// The name-based SHA-1 UUID of |name| under the listener's namespace, as its 16 bytes.
std::vector<uint8_t> derive(const std::string& name) {
    std::string input(reinterpret_cast<const char*>(&UID_NAMESPACE), sizeof(UID_NAMESPACE));
    input += name;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    FUZZ_CHECK(
            EVP_Digest(input.data(), input.size(), digest, &digestSize, EVP_sha1(), nullptr) == 1,
            "SHA-1 failed");
    std::vector<uint8_t> uuid(digest, digest + 16);
    uuid[6] = static_cast<uint8_t>((uuid[6] & 0x0f) | 0x50);
    uuid[8] = static_cast<uint8_t>((uuid[8] & 0x1f) | 0x80);
    return uuid;
}

// The status and uuid bytes a lookup of |uid| must send, given the service's |answer|.
uint32_t expectedResponse(uint32_t uid, const Answer& answer, std::vector<uint8_t>* uuid) {
    if (uid <= 9999) {
        *uuid = derive(std::to_string(uid));
        return TEEC_SUCCESS;
    }
    if (uid >= 20000) return TEEC_ERROR_BAD_PARAMETERS;
    if (!answer.statusOk() || !answer.ok || answer.certificate.size() != 20) {
        return TEEC_ERROR_GENERIC;
    }
    std::string name;
    for (const String16& packageName : answer.names) {
        const String8 utf8(packageName);
        name.append(utf8.c_str(), strlen(utf8.c_str()));
    }
    if (name.empty() || name.size() > 255) return TEEC_ERROR_GENERIC;
    name += morrowgate::testing::toHex(answer.certificate, morrowgate::testing::HexLayout::Plain);
    *uuid = derive(name);
    return TEEC_SUCCESS;
}

std::string uuidText(const uint8_t* bytes) {
    TEEC_UUID uuid;
    memcpy(&uuid, bytes, sizeof(uuid));
    char text[64];
    snprintf(text, sizeof(text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", uuid.timeLow,
             uuid.timeMid, uuid.timeHiAndVersion, uuid.clockSeqAndNode[0], uuid.clockSeqAndNode[1],
             uuid.clockSeqAndNode[2], uuid.clockSeqAndNode[3], uuid.clockSeqAndNode[4],
             uuid.clockSeqAndNode[5], uuid.clockSeqAndNode[6], uuid.clockSeqAndNode[7]);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gLines = new std::vector<LogLine>();
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    __android_log_set_logger(&recordLine);

    gFixture = new Fixture();
    gFixture->service = new ScriptedAppInfoService();
    FUZZ_CHECK(::android::defaultServiceManager()->addService(String16(kClientAppInfoServiceName),
                                                              gFixture->service) == ::android::OK,
               "the service could not be registered");
    gFixture->impl.mGetAppInfo = std::make_shared<GetAppInfoForTA>();
    FUZZ_CHECK(gFixture->impl.mGetAppInfo->Init(), "the client found no service");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderSize) return 0;
    uint32_t uidBits;
    memcpy(&uidBits, data + 1, sizeof(uidBits));
    const uint32_t uid = (data[0] & 3) == 3 ? uidBits : 10000 + uidBits % 10000;

    ScriptedAppInfoService& service = *gFixture->service;
    const Answer answer = decodeAnswer(data, size);
    service.setAnswer([answer](int32_t, std::vector<String16>* packageNames,
                               std::vector<uint8_t>* certificate, bool* ok) {
        *packageNames = answer.names;
        *certificate = answer.certificate;
        *ok = answer.ok;
        return answer.status();
    });
    service.clearCalls();
    gLines->clear();

    // The channel records every call until it is reset, and remembers every handle it ever
    // retired: resetting now and then bounds both.
    UIDLookupListener::Impl& impl = gFixture->impl;
    if (gFixture->lookups++ % kLookupsPerRegistration == 0) {
        ravlink_host::reset();
        FUZZ_CHECK(Ravlink_register_listener(&impl.mHandle, kListenerId, kBufferSize, 0) == 0 &&
                           impl.mHandle != nullptr,
                   "the listener could not be registered");
    }

    uint8_t request[kBufferSize] = {};
    memcpy(request, &kCommand, sizeof(kCommand));
    memcpy(request + 4, &uid, sizeof(uid));
    const ravlink_host::Ticket ticket = ravlink_host::submit(kListenerId, request, sizeof(request));
    uint8_t received[kBufferSize];
    FUZZ_CHECK(Ravlink_receive_req(impl.mHandle, received, sizeof(received)) == 0 &&
                       memcmp(received, request, sizeof(request)) == 0,
               "the request was not received as sent");

    uint8_t response[kBufferSize];
    memset(response, 0xee, 4);
    memset(response + 4, data[7], 16);
    uint8_t incoming[kBufferSize];
    memcpy(incoming, response, sizeof(response));
    const int sent = impl.get_uuid_from_uid(received, response);
    FUZZ_CHECK(sent == 0, "the send returned %d", sent);

    const ravlink_host::Reply reply = ravlink_host::await(ticket, kGuardTimeout);
    FUZZ_CHECK(reply.outcome == ravlink_host::Outcome::Answered, "the request came out %s",
               ravlink_host::toString(reply.outcome));
    FUZZ_CHECK(reply.response.size() == kBufferSize &&
                       memcmp(reply.response.data(), response, kBufferSize) == 0,
               "the secure world got other bytes than the response");
    const std::vector<std::string> violations = ravlink_host::takeViolations();
    FUZZ_CHECK(violations.empty(), "channel contract broken: %s", violations[0].c_str());

    const bool application = uid >= 10000 && uid <= 19999;
    FUZZ_CHECK(service.callCount() == (application ? 1u : 0u), "%zu service calls for uid %u",
               service.callCount(), uid);
    if (application) {
        // The lookup asks with empty out-vectors; anything else would reach the service as a
        // demand for room.
        const ScriptedAppInfoService::Call call = service.calls()[0];
        FUZZ_CHECK(call.uid == static_cast<int32_t>(uid), "the service was asked about %d, not %u",
                   call.uid, uid);
        FUZZ_CHECK(call.packageNames.empty() && call.certificate.empty(),
                   "the lookup announced %zu names and %zu bytes", call.packageNames.size(),
                   call.certificate.size());
    }

    std::vector<uint8_t> uuid(incoming + 4, incoming + kBufferSize);
    const uint32_t status = expectedResponse(uid, answer, &uuid);
    uint32_t sentStatus;
    memcpy(&sentStatus, response, sizeof(sentStatus));
    FUZZ_CHECK(sentStatus == status, "uid %u answered 0x%x, expected 0x%x", uid, sentStatus,
               status);
    FUZZ_CHECK(memcmp(response + 4, uuid.data(), uuid.size()) == 0,
               "uid %u: the uuid sent is not the one expected (status 0x%x)", uid, status);
    if (status == TEEC_SUCCESS) {
        FUZZ_CHECK((response[4 + 6] >> 4) == 5 && (response[4 + 8] & 0xe0) == 0x80,
                   "a derived uuid without version 5 and variant bits");
    }

    size_t errors = 0;
    size_t debugLines = 0;
    const std::string expectedDebug =
            "get_uuid_from_uid: uid:" + std::to_string(static_cast<int>(uid)) +
            " uuid:" + uuidText(response + 4);
    for (const LogLine& line : *gLines) {
        if (line.priority == ANDROID_LOG_ERROR) ++errors;
        if (line.priority == ANDROID_LOG_DEBUG) {
            ++debugLines;
            FUZZ_CHECK(line.text == expectedDebug, "logged \"%s\", expected \"%s\"",
                       line.text.c_str(), expectedDebug.c_str());
        }
    }
    FUZZ_CHECK(debugLines == 1, "%zu debug lines for one lookup", debugLines);
    FUZZ_CHECK(errors == (status == TEEC_SUCCESS ? 0u : 1u), "%zu error lines for status 0x%x",
               errors, status);
    return 0;
}
