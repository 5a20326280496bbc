// The benchmark's bare echo listener (bench/EchoListener.h) as a system process of the guest,
// through the bridge's libRavlinkAPI.so as the daemon's listener goes: the floor of a round trip
// through the same HAL. It registers under the listener id it is given and echoes until SIGTERM.
//
// Usage: morrowgate_echo_listener LISTENER_ID
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <thread>

#include "EchoListener.h"
#include "RavlinkAPI.h"
#include "morrowgate/ListenerRecords.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s LISTENER_ID\n", argv[0]);
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    const auto id = static_cast<uint32_t>(strtoul(argv[1], nullptr, 0));
    Ravlink_listener_handle handle = nullptr;
    if (Ravlink_register_listener(&handle, id, LISTENER_BUFFER_SIZE, 0) < 0) {
        fprintf(stderr, "echo listener: registration of %u failed\n", id);
        return 1;
    }
    std::thread echo(bench::echoRequests, handle);
    int received = 0;
    sigwait(&stop, &received);
    const int unregistered = Ravlink_unregister_listener(handle);
    echo.join();
    return unregistered == 0 ? 0 : 1;
}
