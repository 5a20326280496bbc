// The four listener calls of the device's secure-channel library, as the service's core reaches
// them. The core never calls them by name: the system side's libRavlinkAPI exports the same
// names, and on the host both live in one process. The device's main fills the table from the
// vendor's library; the host fills it from the simulated channel.
#pragma once

#include <stdint.h>

#include "RavlinkAPI.h"

namespace morrowgate::bridge {

struct RavlinkFunctions {
    int (*registerListener)(Ravlink_listener_handle* handle, uint32_t listenerId, uint32_t sbLength,
                            uint32_t flags);
    int (*receiveRequest)(Ravlink_listener_handle handle, void* buf, uint32_t len);
    int (*sendResponse)(Ravlink_listener_handle handle, const void* buf, uint32_t len);
    int (*unregisterListener)(Ravlink_listener_handle handle);
};

}  // namespace morrowgate::bridge
