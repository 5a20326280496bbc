// The secure channel's send, answered at once, so that a lookup is measured without the
// channel. The executable exports it, and the library's call binds to it ahead of the
// libRavlinkAPI it links.

#include <stdint.h>

extern "C" int Ravlink_send_resp(void*, const void*, uint32_t) {
    return 0;
}
