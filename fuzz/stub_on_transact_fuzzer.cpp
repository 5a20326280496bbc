// Feeds arbitrary data parcels to BnGetClientAppInfo::onTransact, with the scripted service
// counting its calls and answering as the input says.
//
// Input: byte 0 is control: bit 0 puts a valid interface token before the data, bit 1 takes the
// transaction code from bytes 2-5 (otherwise the code is 1). Byte 1 is the service's answer:
// bits 0-1 the status (OK, OK, a service-specific error, a transaction error), bit 2 the ok
// flag, bit 3 whether it adds a name and a byte to the vectors it was given. The rest is the
// data parcel's bytes.
//
// Invariants: the implementation is called exactly when the code is 1, the token is valid and
// uid and both out-vector sizes are present and within the stub's bounds, and then with those
// values and vectors of those sizes, empty names and zero bytes; every refusal gives the result
// and reply the wire format prescribes; an answer reaches the reply whole.

#include <cstdint>
#include <cstring>
#include <vector>

#include <binder/IBinder.h>
#include <binder/Parcel.h>
#include <binder/Status.h>
#include <utils/String16.h>
#include <utils/StrongPointer.h>

#include "AppInfoWireBytes.h"
#include "FuzzCheck.h"
#include "QuietLog.h"
#include "ScriptedAppInfoService.h"

namespace {

using ::android::Parcel;
using ::android::sp;
using ::android::status_t;
using ::android::String16;
using ::android::binder::Status;
using ::com::tarvelon::ostrel::kelmo::api::velmacord::BnGetClientAppInfo;
using ::morrowgate::fuzz::int32At;
using ::morrowgate::fuzz::interfaceToken;
using ::morrowgate::fuzz::kCheckedTokenOffset;
using ::morrowgate::testing::ScriptedAppInfoService;

constexpr int32_t kServiceSpecificBase = 1000;

struct Answer {
    int statusKind = 0;  // 0, 1: OK; 2: service-specific error; 3: transaction error
    bool ok = false;
    bool grow = false;
    uint8_t code = 0;
};

// What the implementation was handed, seen in place: the service keeps no record, since a copy
// of vectors up to the stub's bounds on every call would cost more than the call.
struct Handed {
    int32_t uid = 0;
    size_t names = 0;
    size_t namesCapacity = 0;
    bool namesEmpty = true;
    size_t certificate = 0;
    size_t certificateCapacity = 0;
    bool certificateZero = true;
};

ScriptedAppInfoService::Answer answering(const Answer& answer, Handed* handed) {
    return [answer, handed](int32_t uid, std::vector<String16>* packageNames,
                            std::vector<uint8_t>* certificate, bool* ok) {
        handed->uid = uid;
        handed->names = packageNames->size();
        handed->namesCapacity = packageNames->capacity();
        for (const String16& name : *packageNames) handed->namesEmpty &= name.size() == 0;
        handed->certificate = certificate->size();
        handed->certificateCapacity = certificate->capacity();
        for (uint8_t byte : *certificate) handed->certificateZero &= byte == 0;

        *ok = answer.ok;
        if (answer.grow) {
            packageNames->push_back(String16("fuzz.name"));
            certificate->push_back(answer.code);
        }
        switch (answer.statusKind) {
            case 2:
                return Status::fromServiceSpecificError(kServiceSpecificBase + answer.code);
            case 3:
                return Status::fromStatusT(::android::BAD_VALUE);
            default:
                return Status::ok();
        }
    };
}

std::vector<uint8_t> bytesOf(const Parcel& parcel) {
    return std::vector<uint8_t>(parcel.data(), parcel.data() + parcel.dataSize());
}

// The reply parcel read back from its bytes, as a client's copy would be.
void readBack(const std::vector<uint8_t>& bytes, Parcel* parcel) {
    parcel->setData(bytes.data(), bytes.size());
    parcel->setDataPosition(0);
}

bool tokenValid(const std::vector<uint8_t>& data) {
    const std::vector<uint8_t>& token = interfaceToken();
    return data.size() >= token.size() &&
           memcmp(data.data() + kCheckedTokenOffset, token.data() + kCheckedTokenOffset,
                  token.size() - kCheckedTokenOffset) == 0;
}

void checkNullPointerReply(const std::vector<uint8_t>& reply) {
    const std::vector<uint8_t> expected = {0xfc, 0xff, 0xff, 0xff, 0, 0, 0, 0,
                                           0,    0,    0,    0,    0, 0, 0, 0};
    FUZZ_CHECK(reply == expected, "a refused size did not give a bare EX_NULL_POINTER reply");
}

// The stub's handling of code 1, predicted from the data's bytes.
void checkRequest(const ScriptedAppInfoService& service, const Answer& answer, const Handed& call,
                  const std::vector<uint8_t>& data, status_t result,
                  const std::vector<uint8_t>& reply) {
    const size_t base = interfaceToken().size();
    int32_t uid = 0;
    int32_t names = 0;
    int32_t certificate = 0;
    if (!tokenValid(data)) {
        FUZZ_CHECK(result == ::android::BAD_TYPE, "a bad token gave %d", result);
        FUZZ_CHECK(reply.empty(), "a bad token wrote %zu reply bytes", reply.size());
        FUZZ_CHECK(service.callCount() == 0, "a bad token reached the implementation");
        return;
    }
    const bool haveUid = int32At(data, base, &uid);
    const bool haveNames = haveUid && int32At(data, base + 4, &names);
    const bool namesUsable =
            haveNames && names >= 0 && names <= BnGetClientAppInfo::kMaxOutPackageNames;
    const bool haveCertificate = namesUsable && int32At(data, base + 8, &certificate);
    const bool certificateUsable = haveCertificate && certificate >= 0 &&
                                   certificate <= BnGetClientAppInfo::kMaxOutCertificateBytes;
    if (!haveNames || (namesUsable && !haveCertificate)) {
        FUZZ_CHECK(result == ::android::NOT_ENOUGH_DATA, "short data gave %d", result);
        FUZZ_CHECK(reply.empty(), "short data wrote %zu reply bytes", reply.size());
        FUZZ_CHECK(service.callCount() == 0, "short data reached the implementation");
        return;
    }
    if (!namesUsable || !certificateUsable) {
        FUZZ_CHECK(result == ::android::OK, "a refused size gave %d", result);
        checkNullPointerReply(reply);
        FUZZ_CHECK(service.callCount() == 0, "sizes %d and %d reached the implementation", names,
                   certificate);
        return;
    }

    FUZZ_CHECK(service.callCount() == 1, "%zu calls for one transaction", service.callCount());
    FUZZ_CHECK(call.uid == uid, "uid %d arrived as %d", uid, call.uid);
    FUZZ_CHECK(call.names == static_cast<size_t>(names) && call.namesEmpty,
               "%d names announced, %zu given (all empty: %d)", names, call.names, call.namesEmpty);
    FUZZ_CHECK(call.certificate == static_cast<size_t>(certificate) && call.certificateZero,
               "%d bytes announced, %zu given (all zero: %d)", certificate, call.certificate,
               call.certificateZero);
    FUZZ_CHECK(call.namesCapacity <= static_cast<size_t>(BnGetClientAppInfo::kMaxOutPackageNames) &&
                       call.certificateCapacity <=
                               static_cast<size_t>(BnGetClientAppInfo::kMaxOutCertificateBytes),
               "capacities %zu and %zu exceed the bounds", call.namesCapacity,
               call.certificateCapacity);

    Parcel parcel;
    readBack(reply, &parcel);
    Status status;
    if (answer.statusKind == 3) {
        // A transaction error is not written; the binder thread sends the status_t alone.
        FUZZ_CHECK(result == ::android::BAD_VALUE, "a transaction error gave %d", result);
        FUZZ_CHECK(reply.empty(), "a transaction error wrote %zu reply bytes", reply.size());
        return;
    }
    FUZZ_CHECK(result == ::android::OK, "an answered call gave %d", result);
    FUZZ_CHECK(status.readFromParcel(parcel) == ::android::OK, "the reply's status is unreadable");
    if (answer.statusKind == 2) {
        FUZZ_CHECK(status.exceptionCode() == Status::EX_SERVICE_SPECIFIC &&
                           status.serviceSpecificErrorCode() == kServiceSpecificBase + answer.code,
                   "the service's error arrived as exception %d code %d", status.exceptionCode(),
                   status.serviceSpecificErrorCode());
        FUZZ_CHECK(parcel.dataAvail() == 0, "%zu bytes follow an error status", parcel.dataAvail());
        return;
    }
    FUZZ_CHECK(status.isOk(), "an OK answer arrived as exception %d", status.exceptionCode());
    bool ok = !answer.ok;
    std::vector<String16> replyNames;
    std::vector<uint8_t> replyCertificate;
    FUZZ_CHECK(parcel.readBool(&ok) == ::android::OK && ok == answer.ok, "ok did not arrive");
    FUZZ_CHECK(parcel.readString16Vector(&replyNames) == ::android::OK, "the names did not arrive");
    FUZZ_CHECK(parcel.readByteVector(&replyCertificate) == ::android::OK,
               "the certificate did not arrive");
    FUZZ_CHECK(parcel.dataAvail() == 0, "%zu bytes follow the answer", parcel.dataAvail());
    const size_t added = answer.grow ? 1 : 0;
    FUZZ_CHECK(replyNames.size() == static_cast<size_t>(names) + added &&
                       replyCertificate.size() == static_cast<size_t>(certificate) + added,
               "the answer's vectors arrived as %zu names and %zu bytes", replyNames.size(),
               replyCertificate.size());
    for (size_t i = 0; i < static_cast<size_t>(names); ++i) {
        FUZZ_CHECK(replyNames[i].size() == 0, "name %zu arrived changed", i);
    }
    if (answer.grow) {
        FUZZ_CHECK(replyNames.back() == String16("fuzz.name") &&
                           replyCertificate.back() == answer.code,
                   "what the service added did not arrive");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    morrowgate::testing::dropLogLines(morrowgate::testing::DebugLines::AsSet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 2) return 0;
    const bool withToken = (input[0] & 1) != 0;
    const bool anyCode = (input[0] & 2) != 0;
    size_t offset = 2;
    uint32_t code = BnGetClientAppInfo::TRANSACTION_request;
    if (anyCode) {
        if (size < offset + sizeof(code)) return 0;
        memcpy(&code, input + offset, sizeof(code));
        offset += sizeof(code);
    }

    Answer answer;
    answer.statusKind = input[1] & 3;
    answer.ok = (input[1] & 4) != 0;
    answer.grow = (input[1] & 8) != 0;
    answer.code = static_cast<uint8_t>(input[1] >> 4);
    Handed handed;
    sp<ScriptedAppInfoService> service = new ScriptedAppInfoService(answering(answer, &handed));
    service->setRecordLimit(0);

    std::vector<uint8_t> data;
    if (withToken) data = interfaceToken();
    data.insert(data.end(), input + offset, input + size);

    Parcel dataParcel;
    dataParcel.setData(data.data(), data.size());
    Parcel reply;
    const status_t result = service->onTransact(code, dataParcel, &reply, 0);
    const std::vector<uint8_t> replyBytes = bytesOf(reply);

    FUZZ_CHECK(result != ::android::UNEXPECTED_NULL, "UNEXPECTED_NULL escaped onTransact");
    if (code == BnGetClientAppInfo::TRANSACTION_request) {
        checkRequest(*service, answer, handed, data, result, replyBytes);
    } else {
        FUZZ_CHECK(service->callCount() == 0, "code 0x%x reached the implementation", code);
    }
    return 0;
}
