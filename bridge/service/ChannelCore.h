// The secure-channel HAL's core, whichever binder backend serves it: IRavlinkChannel's four
// calls checked and handed to the device's channel, and the listeners of a client that died
// unregistered.
//
// Registrations are keyed by the client and the handle the client chose, so that one client can
// never reach another's listener. A client is known by its token's identity (ClientId), which
// the glue keeps valid, by holding the token, for as long as the core may hold registrations of
// it; the glue also tells the core when a token dies (clientDied).
//
// Every refusal is an errno value, and so is a failed receive (IRavlinkChannel.aidl lists them).
// The core checks each length from the client once, here: the buffer size at registration, and
// the length of each receive and send against it.
//
// Threading: every member may be called from any binder thread, concurrently. No lock is held
// while the channel is called. At most one receive per registration is in the channel at a time
// (a second one is refused with EBUSY), so no more than kMaxRegistrations binder threads ever
// wait in receives, and one more thread always serves the unregistration, or the client's death
// notice, that ends one: the service's thread pool has kBinderThreads. A receive made once its
// registration is being ended never reaches the channel. One that passed that check just before
// the unregistration began may not have entered the channel yet: the unregistration waits until
// it returns or has had kReceiveGrace to enter, so only a thread kept off the CPU for longer can
// enter after it, which the channel's contract makes fail at once (RavlinkAPI.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "RavlinkFunctions.h"

namespace morrowgate::bridge {

class ChannelCore {
public:
    using ClientId = const void*;

    // A device runs one listener through the HAL; the rest leaves room for a client that
    // registers again while its old registration is being torn down.
    static constexpr size_t kMaxRegistrations = 4;
    static constexpr size_t kBinderThreads = kMaxRegistrations + 1;
    // Far above any listener's shared buffer, and small enough that kMaxRegistrations pending
    // receives fit in a binder transaction buffer together.
    static constexpr int32_t kMaxBufferSize = 64 * 1024;
    // The listener's own grace period (kReceiveGraceNs in UIDLookupListener.h, which this code may
    // not include), for the same gap one hop further: a test keeps the two equal.
    static constexpr std::chrono::milliseconds kReceiveGrace{20};

    // |receiveGrace|: tests lengthen it, so that what they order never depends on the scheduler.
    explicit ChannelCore(const RavlinkFunctions& channel,
                         std::chrono::nanoseconds receiveGrace = kReceiveGrace);
    ChannelCore(const ChannelCore&) = delete;
    ChannelCore& operator=(const ChannelCore&) = delete;

    // Each returns 0 when the call reached the channel, with the channel's result in *result;
    // otherwise the errno the call is refused with.
    //
    // |clientAlive| tells whether the client's token is alive still. A death notice that comes
    // while the channel registers finds nothing to end, so registerListener asks once the
    // registration is made, and ends it if the client died meanwhile.
    int registerListener(ClientId client, const std::function<bool()>& clientAlive, int64_t handle,
                         int32_t listenerId, int32_t bufferSize, int32_t flags, int32_t* result);
    int send(ClientId client, int64_t handle, const uint8_t* response, size_t length,
             int32_t* result);
    int unregisterListener(ClientId client, int64_t handle, int32_t* result);
    // 0 with the request in *request; otherwise the errno of the refusal, or of the channel's
    // failed receive (EIO when the channel set none).
    int receive(ClientId client, int64_t handle, int32_t length, std::vector<uint8_t>* request);

    // The client's token died: each of its listeners is unregistered from the channel, but for
    // one still being made, which registerListener ends itself, and one being unregistered,
    // which its unregistration ends whatever the channel answers.
    void clientDied(ClientId client);

    // Registrations held, being made or being ended.
    size_t registrations() const;

private:
    using Clock = std::chrono::steady_clock;

    struct Registration {
        Ravlink_listener_handle channelHandle = nullptr;
        uint32_t listenerId = 0;
        int32_t bufferSize = 0;
        bool registering = true;  // the channel's registration has not returned yet
        bool closing = false;     // being unregistered
        bool clientDied = false;  // its client died while it was being unregistered
        bool receiving = false;
        Clock::time_point receiveBegan;  // when the receive in progress passed its check
    };
    // The client as a number: pointers to distinct objects have no order of their own.
    using Key = std::pair<uintptr_t, int64_t>;
    static Key keyOf(ClientId client, int64_t handle);

    // The registration that may take a receive (|receiving|, which it marks) or a send of
    // |length| bytes now, or null with the refusal in *error.
    std::shared_ptr<Registration> usable(ClientId client, int64_t handle, size_t length,
                                         bool receiving, int* error);
    // Before a closing registration is unregistered, with |lock| held: waits until a receive
    // that passed its check returns or has had the grace period to enter the channel.
    void awaitReceiveEntry(std::unique_lock<std::mutex>& lock, const Registration& registration);
    // Unregisters |registration|, closing already, of a client that died, and forgets it
    // whatever the channel answers: nobody is left to use or end it.
    void endForDeadClient(const Key& key, const std::shared_ptr<Registration>& registration);
    void forgetLocked(const Key& key, const std::shared_ptr<Registration>& registration);

    const RavlinkFunctions mChannel;
    const std::chrono::nanoseconds mReceiveGrace;
    mutable std::mutex mLock;
    // Signalled when a receive returns.
    std::condition_variable mReceiveReturned;
    std::map<Key, std::shared_ptr<Registration>> mRegistrations;
};

}  // namespace morrowgate::bridge
