// Answers CMD_GET_UUID_FROM_UID: derives the UUID that names the owner of a uid and sends it.

#include <limits.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include <utils/String16.h>

#include "AppInfoWorker.h"
#include "GetAppInfoForTA.h"
#include "ListenerLog.h"
#include "MonotonicWait.h"
#include "RavlinkAPI.h"
#include "UIDLookupListener.h"
#include "morrowgate/Identity.h"
#include "morrowgate/ListenerRecords.h"
#include "morrowgate/Utf16PackageNames.h"
#include "morrowgate/UuidUtils.h"

namespace {

namespace identity = morrowgate::identity;

// The operation's name, with which its log lines begin (the log tag is UIDL_LOG_TAG).
const char kOperation[] = "get_uuid_from_uid";

using morrowgate::AppInfoWorker;

int asLogInt(size_t value) {
    return static_cast<int>(std::min<size_t>(value, INT_MAX));
}

long long asLogMs(int64_t ns) {
    return static_cast<long long>(ns / morrowgate::kNsPerMs);
}

// Asks the client-app-info service about an application uid: through the worker, under the
// deadline, on a started listener; on the calling thread otherwise. False, logged, when there is
// no answer to judge.
bool askService(UIDLookupListener::Impl& impl, int uid, AppInfoWorker::Answer* answer) {
    if (!impl.mAppInfoWorker) {
        // A call through the public member on an Impl that never started may have no client:
        // that is answered like a question the service could not answer.
        answer->reached =
                impl.mGetAppInfo && impl.mGetAppInfo->getInfo(uid, &answer->packageNames,
                                                              &answer->certificate, &answer->ok);
        return true;
    }
    AppInfoWorker::Report report;
    switch (impl.mAppInfoWorker->ask(uid, impl.mServiceDeadlineMs * morrowgate::kNsPerMs, answer,
                                     &report)) {
        case AppInfoWorker::Outcome::Answered:
            return true;
        case AppInfoWorker::Outcome::TimedOut:
            UIDL_LOGE("%s: CalvorinService has not answered for uid(%d) in %lld ms.", kOperation,
                      uid, asLogMs(report.waitedNs));
            return false;
        case AppInfoWorker::Outcome::Busy:
            // One line for the whole wait, not one per request refused.
            if (report.firstRefusal) {
                UIDL_LOGE(
                        "%s: CalvorinService has not returned the call for uid(%d) after %lld "
                        "ms: application uids are refused until it does.",
                        kOperation, report.heldUid, asLogMs(report.heldNs));
            }
            return false;
        case AppInfoWorker::Outcome::Stopping:
            UIDL_LOGE(
                    "%s: stopping: uid(%d) refused after %lld ms without an answer from "
                    "CalvorinService.",
                    kOperation, uid, asLogMs(report.waitedNs));
            return false;
    }
    return false;
}

// Asks the client-app-info service who owns an application uid and derives its UUID into
// |uuid|. The service's answer is released before this returns, so before the send.
TEEC_Result deriveApplicationUuid(UIDLookupListener::Impl& impl, uint32_t uid, TEEC_UUID* uuid) {
    AppInfoWorker::Answer answer;
    if (!askService(impl, static_cast<int>(uid), &answer)) {
        return TEEC_ERROR_GENERIC;
    }
    if (!answer.reached || !answer.ok) {
        UIDL_LOGE("%s: Failed to get info of uid(%d) from CalvorinService.", kOperation,
                  static_cast<int>(uid));
        return TEEC_ERROR_GENERIC;
    }
    char name[identity::kApplicationNameSize];
    const identity::NameResult built =
            identity::buildApplicationName(answer.packageNames, answer.certificate, name);
    switch (built.fault) {
        case identity::NameFault::None:
            break;
        case identity::NameFault::CertificateSize:
            UIDL_LOGE("%s: the size of certificate is wrong :%d.", kOperation,
                      asLogInt(built.length));
            return TEEC_ERROR_GENERIC;
        case identity::NameFault::PackageStringLength:
            UIDL_LOGE("%s: the length of package name is not right, len:%d.", kOperation,
                      asLogInt(built.length));
            return TEEC_ERROR_GENERIC;
    }
    morrowgate::deriveUuid(uuid, &UID_NAMESPACE, name, built.length);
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

    TEEC_Result status = TEEC_ERROR_BAD_PARAMETERS;
    switch (identity::uidKind(uid)) {
        case identity::UidKind::System: {
            char name[identity::kSystemNameSize];
            const size_t length = identity::writeSystemName(uid, name);
            morrowgate::deriveUuid(&uuid, &UID_NAMESPACE, name, length);
            status = TEEC_SUCCESS;
            break;
        }
        case identity::UidKind::Application:
            status = deriveApplicationUuid(*this, uid, &uuid);
            break;
        case identity::UidKind::Refused:
            UIDL_LOGE("%s: uid(%d) is invalid.", kOperation, static_cast<int>(uid));
            status = TEEC_ERROR_BAD_PARAMETERS;
            break;
    }
    if (status == TEEC_SUCCESS) {
        memcpy(responseBytes + offsetof(UIDLookupResponse, uuid), &uuid, sizeof(uuid));
    }

    // Where debug lines are dropped, as on a user build, the text is not worth formatting.
    if (__android_log_is_loggable(ANDROID_LOG_DEBUG, UIDL_LOG_TAG, ANDROID_LOG_DEBUG)) {
        char text[identity::kUuidTextSize];
        morrowgate::printUuid(&uuid, text, sizeof(text));
        UIDL_LOGD("%s: uid:%d uuid:%s", kOperation, static_cast<int>(uid), text);
    }

    memcpy(responseBytes + offsetof(UIDLookupResponse, status), &status, sizeof(status));

    const int sent = Ravlink_send_resp(mHandle, response, LISTENER_BUFFER_SIZE);
    if (sent != 0) {
        UIDL_LOGE(" Ravlink_send_resp failed with ret value: %d", sent);
    }
    return sent;
}
