#include "EchoListener.h"

#include <stdint.h>

#include "morrowgate/ListenerRecords.h"

namespace bench {

void echoRequests(Ravlink_listener_handle handle) {
    uint8_t buffer[LISTENER_BUFFER_SIZE];
    while (Ravlink_receive_req(handle, buffer, sizeof(buffer)) == 0) {
        Ravlink_send_resp(handle, buffer, sizeof(buffer));
    }
}

}  // namespace bench
