/*
 * UIDLookupListener: answers the secure world's "uid -> TEEC_UUID" requests.
 *
 * A host process constructs one UIDLookupListener with its listener id and calls start(). The
 * listener then registers with the secure-channel library and serves requests on a thread of its
 * own. Destroying the object stops the service: it unregisters, waits for the request thread to
 * end and releases the client-app-info connection.
 *
 * Threading and stop contract:
 *  - The constructor, start() and the destructor run on the host's thread. They must not be
 *    called concurrently with one another.
 *  - Requests are handled one at a time on the request thread. A request that is being handled
 *    when the object is destroyed is answered before the listener unregisters; a request that
 *    arrives once stopping has begun is not answered.
 *  - Destruction waits for the request being handled, if any, and at most a further
 *    Impl::StopHandshake::kReceiveGraceNs (20 ms) when the request thread has just committed to
 *    its next receive; a thread that has long been waiting in its receive costs it nothing.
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
    // running), or the error number of a failed thread creation.
    int start();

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

    // Orders stop() against the request thread so that no call reaches the secure channel with
    // an unregistered handle, as far as the channel's four functions allow.
    //
    // stop() raises the stopping flag and waits until no request is being handled. While the
    // flag is raised the request thread neither begins handling a request it has received nor
    // commits to a new receive; it waits to learn whether the unregistration succeeded, and ends
    // if it did. A request being handled is therefore answered on a live handle, and one received
    // as stopping began is dropped rather than answered on a dead one.
    //
    // No ordering can close the last gap: a receive the thread has committed to (it has read the
    // handle under the lock) but not yet entered. Nothing the thread does inside
    // Ravlink_receive_req can be seen from outside, and the receive returns only with a request
    // or the unregistration. So a thread kept off the CPU between committing and entering looks
    // exactly like one waiting inside for as long as it is kept off, and the unregistration, the
    // only way to wake it, is what a late entry then meets. stop() therefore does not unregister
    // until the thread has been committed for kReceiveGraceNs: only a thread kept off the CPU
    // for longer than that between the two can still enter late, and the channel must then fail
    // that receive at once.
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
        // Request thread, as soon as the receive has returned, whatever it returned.
        void receiveReturned();
        // Request thread, after a receive that brought a request: true when it may be handled.
        bool beginRequest();
        // Request thread, once the request has been answered (or passed over).
        void endRequest();

        // stop(), before it unregisters: holds back new requests and commitments, then waits
        // until no request is being handled and a committed receive has had the grace period.
        void beginStop();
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
    StopHandshake mStopHandshake;

private:
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
};
