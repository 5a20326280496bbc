/*
 * UIDLookupListener: answers the secure world's "uid -> TEEC_UUID" requests.
 *
 * A host process constructs one UIDLookupListener with its listener id and calls start(). The
 * listener then registers with the secure-channel library and serves requests on a thread of its
 * own. Destroying the object stops the service: it unregisters, waits for the request thread to
 * end and releases the client-app-info connection (later, when a service call still holds it;
 * see below).
 *
 * Threading and stop contract:
 *  - The constructor, set_service_deadline_ms(), start() and the destructor run on the host's
 *    thread. They must not be called concurrently with one another.
 *  - Requests are handled one at a time on the request thread. Every request the channel delivers
 *    (its receive returns it) while the listener is registered is answered before the listener
 *    unregisters, one delivered after destruction has begun too; requests still queued in the
 *    channel when the listener unregisters are never delivered and so never answered. One
 *    delivery cannot be answered: when the request thread has waited in its receive for longer
 *    than the grace period, the unregistration is what ends that receive, and a request the
 *    channel hands it at that very instant, before the thread has reported the receive's
 *    return, meets an unregistered handle.
 *  - The client-app-info service is asked on a worker thread, and a lookup waits for it for the
 *    service deadline at most (Impl::kDefaultServiceDeadlineMs, 5 s, unless the host set another
 *    before start()). An application uid whose call has not returned by then is answered
 *    TEEC_ERROR_GENERIC, and so is every further application uid, at once, until that call
 *    returns; system uids are answered meanwhile as ever. Once destruction has begun, the
 *    service is still asked, but waited for no longer than Impl::StopHandshake::kReceiveGraceNs
 *    (20 ms) from the start of the destruction, or what remains of the deadline if that is
 *    shorter: an application uid it has not answered by then is answered TEEC_ERROR_GENERIC,
 *    and one that comes after that bound is answered so without asking.
 *  - Destruction therefore waits on a stuck service for that bound at most. It waits for the
 *    request being handled, if any, and at most a further 20 ms when the request thread has just
 *    committed to its next receive; a thread that has long been waiting in its receive costs it
 *    nothing. A service call still out is left to its worker, which ends once the call returns;
 *    what it holds is freed by a later stop() in the process, or never if the process exits
 *    first.
 *  - If unregistration fails while the object is destroyed, the service cannot be stopped: the
 *    request thread keeps serving and its state is kept alive for the rest of the process.
 *
 * What the device's secure-channel library must do for the stop to be clean: end a receive
 * pending on a handle when that handle is unregistered, since nothing else wakes the request
 * thread; and make a receive made on a handle after its unregistration return nonzero at once,
 * without blocking. The listener cannot rule that last call out, only make it rare: a request
 * thread kept off the CPU for longer than the grace period between committing to a receive and
 * entering it makes it (see Impl::StopHandshake). The loop then ends as after any failed receive.
 */
#pragma once

#include <pthread.h>
#include <stdint.h>

#include <atomic>
#include <memory>

// TEEC_UUID and the result codes, and UID_NAMESPACE. A host that also uses its TEE client
// library includes that library's header BEFORE this one (see TeeClientRecords.h).
#include "morrowgate/TeeClientRecords.h"
#include "morrowgate/UidNamespace.h"

class GetAppInfoForTA;

class UIDLookupListener {
public:
    class Impl;

    explicit UIDLookupListener(int listenerId);
    ~UIDLookupListener();

    // Starts the service. Returns 0, TEEC_ERROR_GENERIC (registration failed, or already
    // running), or the error number of a failed thread creation. Waits for a client-app-info
    // service not yet registered, as Impl::set_wait_for_service() says: on API 30 up to 5 s.
    int start();

    // Sets how long a lookup waits for the client-app-info service, for the next start(); see
    // Impl::set_service_deadline_ms().
    int set_service_deadline_ms(int64_t deadlineMs);

private:
    UIDLookupListener(const UIDLookupListener&) = delete;
    UIDLookupListener& operator=(const UIDLookupListener&) = delete;

    std::shared_ptr<Impl> mImpl;
    int mListenerId;
};

class UIDLookupListener::Impl {
public:
    Impl();
    ~Impl();

    // Lifecycle.
    int start(int listenerId);
    int stop();

    // For an Impl whose stop() failed: its request thread still runs on it, so it must never be
    // freed. Detaches the thread, which nobody will wait for now, and keeps |impl| for the rest
    // of the process. An Impl without a request thread needs no keeping. Any thread.
    static void keepForProcessLifetime(std::shared_ptr<Impl> impl);

    // How long a lookup waits for the client-app-info service unless the host sets another, and
    // the longest it may set: a day is no deadline for a call the secure world waits on.
    static constexpr int64_t kDefaultServiceDeadlineMs = 5000;
    static constexpr int64_t kMaxServiceDeadlineMs = 24 * 60 * 60 * 1000;
    // Sets the service deadline for the next start(). Returns 0, TEEC_ERROR_BAD_PARAMETERS for a
    // value outside 1 to kMaxServiceDeadlineMs, or TEEC_ERROR_GENERIC while registered (the
    // request thread reads it); the deadline is unchanged on either refusal.
    int set_service_deadline_ms(int64_t deadlineMs);
    // How a start() that creates the client looks the client-app-info service up. Waiting, the
    // default, it asks as getService does, which on API 30 waits up to 5 s for a service not yet
    // registered, logging "Waiting for service ..." under the tag ServiceManager at each poll;
    // without waiting it asks once, as checkService does. Either way a service not found is
    // logged "start: Failed to get service of CalvorinService ret:0" and the listener starts
    // without it. For a host that follows the service's registrations itself and starts the
    // listener anew when it appears, as morrowgate_listenerd does.
    void set_wait_for_service(bool wait);

    // Request loop: the body of the request thread; ends the thread with pthread_exit().
    void dispatch();
    // Routes one command as the loop does, without taking mNotificationLock.
    int handle_command(unsigned int cmdId, void* request, void* response);

    // Answers one uid lookup request and sends the response; returns the send's result.
    int get_uuid_from_uid(void* request, void* response);

    // UUID operations; they touch no member and may run on any thread.
    TEEC_Result generate_uuid(TEEC_UUID* uuid, TEEC_UUID const* nameSpace, char const* name,
                              unsigned long nameLength);
    TEEC_Result convert_uuid_to_string(TEEC_UUID* uuid, char* buffer, unsigned long size);
    unsigned long hex_to_bin(char const* hex, unsigned long hexLength, unsigned char* out,
                             unsigned long outLength);
    TEEC_Result convert_string_to_uuid(char* text, TEEC_UUID* uuid);

    // Orders stop() against the request thread so that every request the channel delivers while
    // the listener is registered is answered, and no call reaches the secure channel with an
    // unregistered handle, as far as the channel's four functions allow.
    //
    // stop() raises the stopping flag, then waits until no request is being handled and a
    // committed receive has had the grace period (below). While the flag is raised the request
    // thread commits to no new receive, but the receive it is in may still bring a request: the
    // thread reports the receive's return at once, is handling from that moment, and stop() waits
    // for that answer too. Only a report made after stop() has decided to unregister waits, to
    // learn whether the unregistration succeeded; the thread ends if it did. A delivered request
    // is therefore answered on a live handle, and none is answered on a dead one.
    //
    // Two gaps remain, one at each edge of the receive, since nothing the thread does inside
    // Ravlink_receive_req can be seen from outside. Before it: a receive the thread has committed
    // to (it has read the handle under the lock) but not yet entered looks exactly like one
    // waiting inside, and the unregistration, the only way to wake it, is what a late entry then
    // meets. stop() therefore does not unregister until the thread has been committed for
    // kReceiveGraceNs: only a thread kept off the CPU for longer than that between the two can
    // still enter late, and the channel must then fail that receive at once. After it: a receive
    // that returns a request at the instant of the unregistration, before the thread could report
    // it, leaves a delivered request that can no longer be answered, and the thread drops it.
    // That takes a request arriving within microseconds of the unregistration of a receive that
    // has waited for longer than the grace period.
    class StopHandshake {
    public:
        // About twice the longest gap measured between the commitment and the channel's check
        // of the handle (10.4 ms, with the CPUs shared four ways, when the thread waits out
        // others' time slices; 2.3 ms at most without that load). A stop pays it only when it
        // comes that soon after a commitment and no request ends the receive meanwhile.
        static constexpr int64_t kReceiveGraceNs = 20 * 1000 * 1000;

        explicit StopHandshake(void*& handle);
        ~StopHandshake();

        // Request thread, before each receive: waits while stopping, then records the commitment
        // and returns the handle to receive on, or null once the listener is unregistered.
        void* commitToReceive();
        // Request thread, as soon as the receive has returned, whatever it returned; |delivered|
        // when it brought a request. For a delivered request, true when the thread is to handle
        // it (endRequest() follows), false when the listener was unregistered first.
        bool receiveReturned(bool delivered);
        // Request thread, once the request has been answered (or passed over).
        void endRequest();

        // stop(), before it unregisters: holds back new commitments from now on; true when a
        // request is being handled...
        bool beginStop();
        // ...then waits until no request is being handled and a committed receive has had the
        // grace period.
        void awaitQuiet();
        // stop(), after the unregistration: clears the handle if it succeeded and lets the
        // request thread go on.
        void finishStop(bool unregistered);

    private:
        StopHandshake(const StopHandshake&) = delete;
        StopHandshake& operator=(const StopHandshake&) = delete;

        // Every field is guarded by mLock; so are writes of the Impl's mHandle while a request
        // thread runs.
        void*& mHandle;
        pthread_mutex_t mLock;
        pthread_cond_t mChanged;  // its timed waits run on CLOCK_MONOTONIC
        bool mStopping;
        bool mHandling;
        bool mUnregistering;   // from awaitQuiet()'s return to finishStop()
        int64_t mCommittedNs;  // CLOCK_MONOTONIC of the commitment to a receive; 0 when none
    };

    void* mHandle;
    std::atomic<bool> mRunning;
    pthread_t mThread;
    pthread_mutex_t mNotificationLock;
    std::shared_ptr<GetAppInfoForTA> mGetAppInfo;

    // Our own bookkeeping of what start() acquired, so stop() releases exactly that.
    bool mThreadStarted;
    bool mLockInitialised;
    // set_wait_for_service(); declared here, in what was padding, so that no other member moves.
    bool mWaitForService;
    StopHandshake mStopHandshake;

    // Asks the client-app-info service for the lookup, under the deadline; see
    // listener/AppInfoWorker.h.
    class AppInfoWorker;
    int64_t mServiceDeadlineMs;
    // Between start() and stop(); a lookup made through the public member on an Impl that was
    // not started, which has none, asks the service on the calling thread and waits without a
    // deadline.
    std::unique_ptr<AppInfoWorker> mAppInfoWorker;

private:
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
};
