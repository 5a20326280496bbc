// The system side of the secure channel on a device whose channel is served by the vendor's
// IRavlinkChannel HAL: the four calls of RavlinkAPI.h made over binder, with the contract that
// header states. libRavlinkAPI.so's functions use the process's client (forThisProcess()).
//
// What a caller sees:
//  - Registration finds the HAL with checkService and never waits for it: with no HAL running
//    it fails at once with -1 (errno ENODEV), and the caller may try again later. After a HAL
//    died, the next registration reaches the HAL that runs then.
//  - The channel's results come back as they are; a failure of the bridge itself is -1 with
//    errno set (EBADF handle not registered, EINVAL bad argument, EPIPE the HAL died, EPROTO a
//    reply the interface does not allow, or the errno the HAL refused the call with). A failed
//    receive returns -1 with the channel's errno, EINTR included.
//  - A receive pending on a handle ends when the handle is unregistered, since the HAL's channel
//    ends it. A receive, send or unregistration on a handle that is not registered fails at once
//    without a binder call.
//  - When the HAL dies, every call pending on its listeners fails (the binder driver ends them)
//    and every later receive or send on them fails at once with EPIPE. Unregistering such a
//    handle returns 0: its registration ended with the HAL's process, and the handle is
//    released as after any unregistration.
//
// Threading: every member may be called from any thread, concurrently; calls on one handle keep
// the calling order of RavlinkAPI.h. No lock is held across a binder call. The HAL's death is
// learnt from a failed call, or from a death notice on one of the process's binder threads.
#pragma once

#include <binder/IBinder.h>
#include <utils/StrongPointer.h>
#include <vendor/morrowgate/ravlink/IRavlinkChannel.h>

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>

#include "RavlinkAPI.h"

namespace morrowgate::bridge {

class RavlinkBridgeClient {
public:
    // The process's client; never destroyed, since a listener thread may still be in a call
    // while the process exits.
    static RavlinkBridgeClient& forThisProcess();

    // A client of its own, with a token of its own, as in a process of its own. It is
    // destroyed only once no call of it is in progress.
    RavlinkBridgeClient();
    ~RavlinkBridgeClient();
    RavlinkBridgeClient(const RavlinkBridgeClient&) = delete;
    RavlinkBridgeClient& operator=(const RavlinkBridgeClient&) = delete;

    int registerListener(Ravlink_listener_handle* handle, uint32_t listenerId, uint32_t sbLength,
                         uint32_t flags);
    int receive(Ravlink_listener_handle handle, void* buf, uint32_t len);
    int send(Ravlink_listener_handle handle, const void* buf, uint32_t len);
    int unregisterListener(Ravlink_listener_handle handle);

    // The binder that stands for this client with the HAL.
    const android::sp<android::IBinder>& token() const { return mToken; }

private:
    // One HAL process as this client reached it.
    class Connection;
    // The client's death recipient, linked to the binder of each HAL it reaches.
    class HalWatch;

    struct Listener {
        std::shared_ptr<Connection> connection;
        int64_t remote;  // the handle the HAL knows it by
    };

    // The connection to the running HAL: the one in use, or a new one; null when none runs.
    std::shared_ptr<Connection> connect();
    void halDied(const android::wp<android::IBinder>& who);
    // The listener of |handle|, or false when it is not registered.
    bool find(Ravlink_listener_handle handle, Listener* listener);
    // The listener a receive or send on |handle| with |buf| goes to; else the errno it fails with.
    int prepare(Ravlink_listener_handle handle, const void* buf, Listener* listener);
    void forget(Ravlink_listener_handle handle);

    const android::sp<android::IBinder> mToken;
    const android::sp<HalWatch> mWatch;
    std::mutex mLock;
    std::shared_ptr<Connection> mConnection;
    std::map<uintptr_t, Listener> mListeners;
    uint64_t mNextHandle = 1;      // handles are never reused
    bool mReportedAbsent = false;  // a missing HAL is logged once until it is found
};

}  // namespace morrowgate::bridge
