// libRavlinkAPI's four functions on the system side of a bridged device: the process's
// RavlinkBridgeClient.
#include "RavlinkAPI.h"

#include "RavlinkBridgeClient.h"

using morrowgate::bridge::RavlinkBridgeClient;

extern "C" {

int Ravlink_register_listener(Ravlink_listener_handle* handle, uint32_t listener_id,
                              uint32_t sb_length, uint32_t flags) {
    return RavlinkBridgeClient::forThisProcess().registerListener(handle, listener_id, sb_length,
                                                                  flags);
}

int Ravlink_receive_req(Ravlink_listener_handle handle, void* buf, uint32_t len) {
    return RavlinkBridgeClient::forThisProcess().receive(handle, buf, len);
}

int Ravlink_send_resp(Ravlink_listener_handle handle, const void* buf, uint32_t len) {
    return RavlinkBridgeClient::forThisProcess().send(handle, buf, len);
}

int Ravlink_unregister_listener(Ravlink_listener_handle handle) {
    return RavlinkBridgeClient::forThisProcess().unregisterListener(handle);
}

}  // extern "C"
