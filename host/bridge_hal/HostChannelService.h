// The secure-channel HAL on this host: ChannelCore served through the cpp backend of
// IRavlinkChannel and reaching the simulated channel through the table its library offers
// (RavlinkHostControl.h), never through the C names, which in a bridged process are the
// system-side client's. A device runs the NDK glue instead (NdkChannelService.h), in a vendor
// process of its own.
//
// Threading: the IRavlinkChannel calls run on the callers' threads, concurrently, as on binder
// threads; death notices arrive on the host's binder thread.
#pragma once

#include <binder/IBinder.h>
#include <utils/StrongPointer.h>
#include <vendor/morrowgate/ravlink/BnRavlinkChannel.h>

#include <map>
#include <mutex>
#include <vector>

#include "ChannelCore.h"

namespace morrowgate::bridge {

class HostChannelService : public vendor::morrowgate::ravlink::BnRavlinkChannel {
public:
    // On the simulated channel, or on |channel| (tests give one that misbehaves on cue).
    HostChannelService();
    explicit HostChannelService(const RavlinkFunctions& channel);

    android::binder::Status registerListener(const android::sp<android::IBinder>& client,
                                             int64_t handle, int32_t listenerId, int32_t bufferSize,
                                             int32_t flags, int32_t* result) override;
    android::binder::Status receive(const android::sp<android::IBinder>& client, int64_t handle,
                                    int32_t length, std::vector<uint8_t>* request) override;
    android::binder::Status send(const android::sp<android::IBinder>& client, int64_t handle,
                                 const std::vector<uint8_t>& response, int32_t* result) override;
    android::binder::Status unregisterListener(const android::sp<android::IBinder>& client,
                                               int64_t handle, int32_t* result) override;

    const ChannelCore& core() const { return mCore; }

    // The service's process dies. As a device's TEE driver ends the listeners of a process that
    // is gone, every registration made through this service is unregistered from the channel,
    // which ends the receives waiting in it.
    void processDied();

private:
    class ClientDeath : public android::IBinder::DeathRecipient {
    public:
        explicit ClientDeath(HostChannelService* service) : mService(service) {}
        void binderDied(const android::wp<android::IBinder>& who) override;

    private:
        const android::wp<HostChannelService> mService;
    };

    // Links to |client|'s death the first time it registers; EPIPE when it is dead already.
    int watchClient(const android::sp<android::IBinder>& client);
    void clientDied(const android::IBinder* client);

    ChannelCore mCore;
    android::sp<ClientDeath> mClientDeath;
    std::mutex mClientsLock;
    // Held so that a client's identity stays its own while the core may know it.
    std::map<const android::IBinder*, android::sp<android::IBinder>> mClients;
};

// Starts the HAL in this host process: a HostChannelService added to the service manager under
// kRavlinkChannelInstance, with the binder thread its clients' death notices need.
android::sp<HostChannelService> startHostHal();

// The HAL's process dies: its proxies answer DEAD_OBJECT from now on, the recipients linked to
// them are told, and its registrations end (processDied). The service object is kept for the
// rest of the process, as calls still inside it return.
void killHostHal(const android::sp<HostChannelService>& hal);

}  // namespace morrowgate::bridge
