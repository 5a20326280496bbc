// The bare echo listener: a listener reduced to the secure channel's calls, the floor of any
// listener through the same channel. It receives on a registered handle and sends each request's
// bytes back, until a receive fails (the handle was unregistered).
#pragma once

#include "RavlinkAPI.h"

namespace bench {

void echoRequests(Ravlink_listener_handle handle);

}  // namespace bench
