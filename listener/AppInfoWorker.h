// The thread that makes the listener's calls to the client-app-info service, so that the request
// thread waits for one no longer than its deadline, and stop() no longer than its own bound.
//
// One worker per started listener, created by start() before the request thread. The request
// thread hands it one question at a time and waits for the answer with a deadline. A call that
// outlives the wait goes on without a waiter: until it returns, the worker is busy and further
// questions are refused at once. The worker owns what the call needs (its own reference to the
// client, the answer's buffers), so it may outlive the request and the listener.
//
// Threading: ask() runs on the request thread only; start(), boundForStop(), resume(), retire()
// and releaseReturned() on the host's thread, in Impl::start() and Impl::stop(). Every field
// below is guarded by mLock.
//
// Who frees what: retire() joins an idle worker and frees it at once. A busy one is abandoned
// instead (its thread detached, never joined); when its call returns it logs that, and hands
// itself to a process-wide list, which the next stop() of any listener empties on the host's
// thread. So the client and its binder proxy are always released on the host's thread, after
// every use the worker made of them: libutils' reference counting is
// invisible to ThreadSanitizer, and a host that orders its own uses of the proxy against
// stop() (as morrowgate_listenerd does with its binder lock) orders the library's releases too.
// A process that exits with a call still out leaves the worker blocked in it; nothing of the
// worker is destroyed at exit.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include <utils/String16.h>

class GetAppInfoForTA;

namespace morrowgate {

class AppInfoWorker {
public:
    // What one call brought back.
    struct Answer {
        bool reached = false;  // GetAppInfoForTA::getInfo's result
        bool ok = false;
        std::vector<android::String16> packageNames;
        std::vector<unsigned char> certificate;
    };

    enum class Outcome {
        Answered,  // returned within the deadline; the answer is the call's
        TimedOut,  // no return within the deadline; the call goes on without a waiter
        Busy,      // an earlier call has not returned; the service was not asked
        // No return by the stop's bound, which came before the deadline; or the bound had
        // passed and the service was not asked
        Stopping,
    };

    // How ask() went besides its outcome.
    struct Report {
        int64_t waitedNs = 0;       // how long the request waited
        int heldUid = 0;            // Busy: the uid of the call that has not returned
        int64_t heldNs = 0;         // Busy: how long that call has been out
        bool firstRefusal = false;  // Busy: the first refusal since that call began
    };

    // Starts a worker that asks |client|; null with *error set to the thread creation's error
    // number when the thread could not be created.
    static std::unique_ptr<AppInfoWorker> start(std::shared_ptr<GetAppInfoForTA> client,
                                                int* error);

    // Request thread: asks about |uid| and waits for the answer at most |deadlineNs|, and no
    // later than the stop's bound once one is set.
    Outcome ask(int uid, int64_t deadlineNs, Answer* answer, Report* report);

    // stop(), before it waits for the request being handled: from now on the service is waited
    // for until |boundNs| (CLOCK_MONOTONIC) at most, by a wait in ask() and by later asks, and
    // not asked at all once that has passed; until resume(). A responsive service is still
    // asked and waited for, so that a stop costs its answers nothing.
    void boundForStop(int64_t boundNs);
    // stop(), when the unregistration failed and the listener goes on serving.
    void resume();

    // stop(), once the request thread has ended: joins and frees an idle worker; abandons a busy
    // one, as said above.
    static void retire(std::unique_ptr<AppInfoWorker> worker);
    // Frees the abandoned workers whose calls have returned since the last time.
    static void releaseReturned();

    ~AppInfoWorker();

private:
    explicit AppInfoWorker(std::shared_ptr<GetAppInfoForTA> client);
    AppInfoWorker(const AppInfoWorker&) = delete;
    AppInfoWorker& operator=(const AppInfoWorker&) = delete;

    static void* threadEntry(void* worker);
    void run();

    const std::shared_ptr<GetAppInfoForTA> mClient;
    pthread_t mThread;
    pthread_mutex_t mLock;
    pthread_cond_t mChanged;  // its timed waits run on CLOCK_MONOTONIC

    bool mCalling = false;  // a call is out, from ask() until it returns
    bool mGaveUp = false;   // ...and no request waits for it any more
    bool mRefused = false;  // ...and a request was refused because of it
    int mUid = 0;           // the uid of the call out, or of the last one
    int64_t mCallBeganNs = 0;
    Answer mAnswer;            // the last call's answer until ask() takes it
    int64_t mStopBoundNs = 0;  // from boundForStop(); 0 while no stop is under way
    bool mQuit = false;
    bool mAbandoned = false;
};

}  // namespace morrowgate
