/*
 * Turns SIGTERM and SIGINT into calls of a callback on an ordinary detached thread, where the
 * async-signal-safety limits of a handler do not apply.
 */
#include "StopSignals.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>

#include <utility>

#include "DaemonLog.h"

namespace {

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

void* takeSignals(void* callback) {
    auto* onSignal = static_cast<std::function<void(int)>*>(callback);
    const sigset_t set = stopSignals();
    for (;;) {
        const int signalNumber = sigwaitinfo(&set, nullptr);
        // sigwaitinfo returns the signal's number, or -1 with errno set; EINTR just means waiting
        // again.
        if (signalNumber > 0) {
            (*onSignal)(signalNumber);
        } else if (errno != EINTR) {
            DAEMON_LOGE("cannot wait for stop signals: %s", strerror(errno));
            break;
        }
    }
    delete onSignal;
    return nullptr;
}

}  // namespace

// Call before other threads are created, since they inherit the mask: a thread with these signals
// unblocked could receive one and, by default, end the process.
bool blockStopSignals() {
    const sigset_t set = stopSignals();
    const int error = pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (error != 0) {
        DAEMON_LOGE("cannot block SIGTERM and SIGINT: %s", strerror(error));
        return false;
    }
    return true;
}

bool startStopSignalThread(std::function<void(int signalNumber)> onSignal) {
    // On the heap because it must outlive this call; takeSignals owns it once pthread_create
    // succeeds.
    auto* callback = new std::function<void(int)>(std::move(onSignal));
    pthread_t thread;
    const int error = pthread_create(&thread, nullptr, takeSignals, callback);
    if (error != 0) {
        DAEMON_LOGE("cannot start the thread that takes stop signals: %s", strerror(error));
        delete callback;
        return false;
    }
    pthread_detach(thread);
    return true;
}
