// The listener's four calls into the simulated channel, with errno set as RavlinkAPI.h says.
#include <cerrno>

#include "RavlinkHostControl.h"
#include "SimulatedChannel.h"

namespace ravlink_host {

int registerListener(Ravlink_listener_handle* handle, uint32_t listenerId, uint32_t sbLength,
                     uint32_t flags) {
    int error = 0;
    const int result = SimulatedChannel::instance().registerListener(handle, listenerId, sbLength,
                                                                     flags, &error);
    if (error != 0) errno = error;
    return result;
}

int receiveRequest(Ravlink_listener_handle handle, void* buf, uint32_t len) {
    int error = 0;
    const int result = SimulatedChannel::instance().receive(handle, buf, len, &error);
    // A failed receive always sets errno, so a caller never reads a stale EINTR.
    if (result != 0) errno = error;
    return result;
}

int sendResponse(Ravlink_listener_handle handle, const void* buf, uint32_t len) {
    int error = 0;
    const int result = SimulatedChannel::instance().send(handle, buf, len, &error);
    if (error != 0) errno = error;
    return result;
}

int unregisterListener(Ravlink_listener_handle handle) {
    int error = 0;
    const int result = SimulatedChannel::instance().unregister(handle, &error);
    if (error != 0) errno = error;
    return result;
}

}  // namespace ravlink_host
