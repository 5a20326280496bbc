// A secure channel whose unregistration always fails, for a morrowgate_listenerd that cannot
// stop its listener. The executable exports it, so the library's call binds to it ahead of the
// libRavlinkAPI it links; registration, receive and send stay the host channel's.

#include <errno.h>

extern "C" int Ravlink_unregister_listener(void* /*handle*/) {
    errno = EIO;
    return 3;
}
