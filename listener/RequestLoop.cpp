// The request thread: receive one request, route it, answer it, repeat.

#include <errno.h>
#include <string.h>

#include "ListenerLog.h"
#include "RavlinkAPI.h"
#include "UIDLookupListener.h"
#include "morrowgate/ListenerRecords.h"

int UIDLookupListener::Impl::handle_command(unsigned int cmdId, void* request, void* response) {
    switch (cmdId) {
        case CMD_GET_UUID_FROM_UID:
            return get_uuid_from_uid(request, response);
        default:
            // Unknown commands get no response; the secure side owns what happens next.
            return static_cast<int>(TEEC_ERROR_NOT_SUPPORTED);
    }
}

void UIDLookupListener::Impl::dispatch() {
    unsigned char request[LISTENER_BUFFER_SIZE];
    unsigned char response[LISTENER_BUFFER_SIZE];

    while (mRunning.load()) {
        // Zero-filled anew so nothing of an earlier answer can leak into a later one.
        memset(request, 0, sizeof(request));
        memset(response, 0, sizeof(response));

        void* handle = mStopHandshake.commitToReceive();
        if (handle == nullptr) {
            break;  // stop() has unregistered the listener
        }
        const int received = Ravlink_receive_req(handle, request, LISTENER_BUFFER_SIZE);
        const int receiveError = errno;
        // Reported at once: a stop that has not unregistered yet waits for the answer.
        const bool answerable = mStopHandshake.receiveReturned(received == 0);
        if (received != 0) {
            if (receiveError == EINTR) {
                UIDL_LOGD(" Ravlink_rcv_req got restartsys, resending the request\n");
                continue;
            }
            UIDL_LOGE(" Ravlink_rcv_req failed: ret value: %d\n", received);
            break;
        }

        uint32_t cmdId;
        memcpy(&cmdId, request + offsetof(UIDLookupRequest, cmd_id), sizeof(cmdId));
        if (!answerable) {
            // Delivered as the listener was being unregistered: it can no longer be answered.
            UIDL_LOGD("dropping command id = 0x%x: the listener has been unregistered", cmdId);
            break;
        }
        UIDL_LOGD("received command id = 0x%x", cmdId);
        pthread_mutex_lock(&mNotificationLock);
        // The handler has sent its response, if the command gets one, by the time it returns.
        const int result = handle_command(cmdId, request, response);
        pthread_mutex_unlock(&mNotificationLock);
        UIDL_LOGD("GP listener Dispatch unlocked mNotificationLock");
        UIDL_LOGD("finished handling the request and returned %d ", result);
        mStopHandshake.endRequest();
    }
    UIDL_LOGD("Exiting UIDLookupListener::dispatch");
    pthread_exit(nullptr);
}
