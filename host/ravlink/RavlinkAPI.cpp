// The four secure-channel functions the listener calls, played by the simulated channel.
#include "RavlinkAPI.h"

#include <cerrno>

#include "SimulatedChannel.h"

using ravlink_host::SimulatedChannel;

extern "C" {

int Ravlink_register_listener(Ravlink_listener_handle* handle, uint32_t listener_id,
                              uint32_t sb_length, uint32_t flags) {
    int error = 0;
    const int result =
            SimulatedChannel::instance().registerListener(handle, listener_id, sb_length, flags,
                                                          &error);
    if (error != 0) errno = error;
    return result;
}

int Ravlink_receive_req(Ravlink_listener_handle handle, void* buf, uint32_t len) {
    int error = 0;
    const int result = SimulatedChannel::instance().receive(handle, buf, len, &error);
    // A failed receive always sets errno, so a caller never reads a stale EINTR.
    if (result != 0) errno = error;
    return result;
}

int Ravlink_send_resp(Ravlink_listener_handle handle, const void* buf, uint32_t len) {
    int error = 0;
    const int result = SimulatedChannel::instance().send(handle, buf, len, &error);
    if (error != 0) errno = error;
    return result;
}

int Ravlink_unregister_listener(Ravlink_listener_handle handle) {
    int error = 0;
    const int result = SimulatedChannel::instance().unregister(handle, &error);
    if (error != 0) errno = error;
    return result;
}

}  // extern "C"
