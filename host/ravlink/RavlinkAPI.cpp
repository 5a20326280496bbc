// The four secure-channel functions the listener calls, played by the simulated channel.
#include "RavlinkAPI.h"

#include "RavlinkHostControl.h"

extern "C" {

// The C entry points add nothing of their own. errno is already set when the inner call returns,
// so work added after that call could overwrite the value the listener is about to read.
int Ravlink_register_listener(Ravlink_listener_handle* handle, uint32_t listener_id,
                              uint32_t sb_length, uint32_t flags) {
    return ravlink_host::registerListener(handle, listener_id, sb_length, flags);
}

int Ravlink_receive_req(Ravlink_listener_handle handle, void* buf, uint32_t len) {
    return ravlink_host::receiveRequest(handle, buf, len);
}

int Ravlink_send_resp(Ravlink_listener_handle handle, const void* buf, uint32_t len) {
    return ravlink_host::sendResponse(handle, buf, len);
}

int Ravlink_unregister_listener(Ravlink_listener_handle handle) {
    return ravlink_host::unregisterListener(handle);
}

}  // extern "C"
