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
// registration is being ended never reaches the channel; one that passed that check just before
// the unregistration began may enter the channel after it, which the channel's contract makes
// fail at once (RavlinkAPI.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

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

    explicit ChannelCore(const RavlinkFunctions& channel);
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
    // one still being made, which registerListener ends itself.
    void clientDied(ClientId client);

    // Registrations held, being made or being ended.
    size_t registrations() const;

private:
    struct Registration {
        Ravlink_listener_handle channelHandle = nullptr;
        uint32_t listenerId = 0;
        int32_t bufferSize = 0;
        bool registering = true;  // the channel's registration has not returned yet
        bool closing = false;     // being unregistered
        bool receiving = false;
    };
    // The client as a number: pointers to distinct objects have no order of their own.
    using Key = std::pair<uintptr_t, int64_t>;
    static Key keyOf(ClientId client, int64_t handle);

    // The registration that may take a receive (|receiving|, which it marks) or a send of
    // |length| bytes now, or null with the refusal in *error.
    std::shared_ptr<Registration> usable(ClientId client, int64_t handle, size_t length,
                                         bool receiving, int* error);

    const RavlinkFunctions mChannel;
    mutable std::mutex mLock;
    std::map<Key, std::shared_ptr<Registration>> mRegistrations;
};

}  // namespace morrowgate::bridge
