// Answers CMD_GET_UUID_FROM_UID: derives the UUID that names the owner of a uid and sends it.

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include <utils/String16.h>
#include <utils/String8.h>

#include "GetAppInfoForTA.h"
#include "ListenerLog.h"
#include "ListenerRecords.h"
#include "RavlinkAPI.h"
#include "UIDLookupListener.h"

namespace {

constexpr uint32_t kLastSystemUid = 9999;
constexpr uint32_t kFirstRefusedUid = 20000;
constexpr size_t kCertificateDigestSize = 20;
constexpr size_t kMaxPackageStringLength = 255;
// Decimal uid: at most 10 digits and a terminator.
constexpr size_t kSystemNameSize = 11;
// Longest package string, 40 hex digits and room for snprintf's terminator.
constexpr size_t kApplicationNameSize = kMaxPackageStringLength + 2 * kCertificateDigestSize + 2;
constexpr size_t kUuidTextSize = 37;

const char kTag[] = "get_uuid_from_uid";

int asLogInt(size_t value) {
    return static_cast<int>(std::min<size_t>(value, INT_MAX));
}

// Fills |name| with the package string followed by the digest's hex digits and returns the
// number of bytes to hash, or 0 after logging why the service's answer is refused.
size_t buildApplicationName(const std::vector<android::String16>& packageNames,
                            const std::vector<unsigned char>& certificate,
                            char (&name)[kApplicationNameSize]) {
    if (certificate.size() != kCertificateDigestSize) {
        UIDL_LOGE("%s: the size of certificate is wrong :%d.", kTag, asLogInt(certificate.size()));
        return 0;
    }
    // The whole length is counted before it is judged, so an oversized answer is reported with
    // its true length, and nothing is copied past the buffer's package-string part.
    size_t length = 0;
    for (const android::String16& packageName : packageNames) {
        const android::String8 utf8(packageName);
        const size_t part = strlen(utf8.c_str());  // a converted name ends at its first zero
        if (length + part <= kMaxPackageStringLength) {
            memcpy(name + length, utf8.c_str(), part);
        }
        length += part;
    }
    if (length == 0 || length > kMaxPackageStringLength) {
        UIDL_LOGE("%s: the length of package name is not right, len:%d.", kTag,
                  asLogInt(length));
        return 0;
    }
    for (size_t i = 0; i < kCertificateDigestSize; ++i) {
        snprintf(name + length + 2 * i, 3, "%02x", certificate[i]);
    }
    return length + 2 * kCertificateDigestSize;
}

// Asks the client-app-info service who owns an application uid and derives its UUID into
// |uuid|. The service's answer is released before this returns, so before the send.
TEEC_Result deriveApplicationUuid(UIDLookupListener::Impl& impl, uint32_t uid, TEEC_UUID* uuid) {
    std::vector<android::String16> packageNames;
    std::vector<unsigned char> certificate;
    bool ok = false;
    // A call through the public member on an Impl that never started has no client: that is
    // answered like a question the service could not answer.
    if (!impl.mGetAppInfo ||
        !impl.mGetAppInfo->getInfo(static_cast<int>(uid), &packageNames, &certificate, &ok) ||
        !ok) {
        UIDL_LOGE("%s: Failed to get info of uid(%d) from CalvorinService.", kTag,
                  static_cast<int>(uid));
        return TEEC_ERROR_GENERIC;
    }
    char name[kApplicationNameSize];
    const size_t nameLength = buildApplicationName(packageNames, certificate, name);
    if (nameLength == 0) {
        return TEEC_ERROR_GENERIC;
    }
    impl.generate_uuid(uuid, &UID_NAMESPACE, name, nameLength);
    return TEEC_SUCCESS;
}

}  // namespace

int UIDLookupListener::Impl::get_uuid_from_uid(void* request, void* response) {
    auto* responseBytes = static_cast<unsigned char*>(response);
    uint32_t uid;
    memcpy(&uid, static_cast<const unsigned char*>(request) + offsetof(UIDLookupRequest, uid),
           sizeof(uid));

    // Refusals leave the response's uuid as the caller passed it.
    TEEC_UUID uuid;
    memcpy(&uuid, responseBytes + offsetof(UIDLookupResponse, uuid), sizeof(uuid));

    TEEC_Result status;
    if (uid <= kLastSystemUid) {
        char name[kSystemNameSize];
        const int length = snprintf(name, sizeof(name), "%d", static_cast<int>(uid));
        generate_uuid(&uuid, &UID_NAMESPACE, name, static_cast<unsigned long>(length));
        status = TEEC_SUCCESS;
    } else if (uid >= kFirstRefusedUid) {
        UIDL_LOGE("%s: uid(%d) is invalid.", kTag, static_cast<int>(uid));
        status = TEEC_ERROR_BAD_PARAMETERS;
    } else {
        status = deriveApplicationUuid(*this, uid, &uuid);
    }
    if (status == TEEC_SUCCESS) {
        memcpy(responseBytes + offsetof(UIDLookupResponse, uuid), &uuid, sizeof(uuid));
    }

    char text[kUuidTextSize];
    convert_uuid_to_string(&uuid, text, sizeof(text));
    UIDL_LOGD("%s: uid:%d uuid:%s", kTag, static_cast<int>(uid), text);

    memcpy(responseBytes + offsetof(UIDLookupResponse, status), &status, sizeof(status));

    const int sent = Ravlink_send_resp(mHandle, response, LISTENER_BUFFER_SIZE);
    if (sent != 0) {
        UIDL_LOGE(" Ravlink_send_resp failed with ret value: %d", sent);
    }
    return sent;
}
