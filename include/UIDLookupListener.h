/*
 * UIDLookupListener: answers the secure world's "uid -> TEEC_UUID" requests.
 *
 * A host constructs one UIDLookupListener with its listener id and calls start(). The listener
 * registers with the secure-channel library and serves requests on a thread of its own.
 * Destroying the object stops the service.
 *
 * What a host may rely on:
 *  - The constructor, the setters, start() and the destructor run on the host's thread, one at
 *    a time.
 *  - Requests are handled one at a time. Every request the channel delivers while the listener
 *    is registered is answered before it unregisters, except one that arrives within
 *    microseconds of the unregistration of a long-idle receive (listener/StopHandshake.cpp).
 *  - The client-app-info service is asked on a worker thread, for the service deadline at most
 *    (5 s unless set). A uid it has not answered by then is refused, and so is every further
 *    application uid until that call returns. System uids are always answered.
 *  - During a stop the service is still asked, but waited for no longer than
 *    StopHandshake::kReceiveGraceNs (20 ms) from the stop's start, or the rest of the deadline
 *    if shorter. A stop never waits longer on a stuck service; a call still out is left to its
 *    worker, which a later stop() in the process frees once the call has returned.
 *  - If unregistration fails, the service cannot be stopped: the request thread keeps serving
 *    and its state is kept for the rest of the process.
 *  - The secure-channel library must end a receive pending on a handle when that handle is
 *    unregistered, and fail at once a receive made on it afterwards.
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
namespace morrowgate {
class AppInfoWorker;
}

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
    // How start() looks the client-app-info service up when it creates the client: waiting, the
    // default, as getService does (on API 30 up to 5 s for a service not yet registered, logging
    // "Waiting for service ..." at each poll), or once, as checkService does. A service not found
    // is logged "start: Failed to get service of CalvorinService ret:0" and the listener starts
    // without it. For a host that follows the service's registrations itself, as
    // morrowgate_listenerd does.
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

    // Orders stop() against the request thread: every delivered request is answered on a live
    // handle, none on a dead one. The reasoning is in listener/StopHandshake.cpp.
    class StopHandshake {
    public:
        // How long a receive the thread has committed to is given to enter the channel before
        // stop() unregisters; also the longest a stop waits for the service.
        static constexpr int64_t kReceiveGraceNs = 20 * 1000 * 1000;

        explicit StopHandshake(void*& handle);
        ~StopHandshake();

        // Request thread, before each receive: the handle to receive on, null once unregistered.
        void* commitToReceive();
        // Request thread, as the receive returns: whether to handle the request it |delivered|
        // (endRequest() follows), false when the listener was unregistered first.
        bool receiveReturned(bool delivered);
        // Request thread, once the request is answered or passed over.
        void endRequest();

        // stop(): holds back new receives; true when a request is being handled.
        bool beginStop();
        // stop(): waits for the request being handled, and a committed receive's grace period.
        void awaitQuiet();
        // stop(), after unregistering: clears the handle if |unregistered|; the thread goes on.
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

    int64_t mServiceDeadlineMs;
    // Asks the service under the deadline (listener/AppInfoWorker.h), between start() and
    // stop(). A lookup on an Impl not started asks on the calling thread, with no deadline.
    std::unique_ptr<morrowgate::AppInfoWorker> mAppInfoWorker;

private:
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
};
