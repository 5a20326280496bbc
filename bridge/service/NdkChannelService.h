// The secure-channel HAL on a device: ChannelCore served through the NDK backend of
// IRavlinkChannel. A vendor HAL must use the NDK backend: libbinder_ndk talks /dev/binder with
// the system's interface-token header, which the system-side client accepts.
//
// Threading: the IRavlinkChannel calls run on the process's binder threads, concurrently;
// clients' death notices arrive on them too.
#pragma once

#include <aidl/vendor/morrowgate/ravlink/BnRavlinkChannel.h>
#include <android/binder_ibinder.h>

#include <map>
#include <mutex>
#include <vector>

#include "ChannelCore.h"

namespace morrowgate::bridge {

class NdkChannelService : public aidl::vendor::morrowgate::ravlink::BnRavlinkChannel {
public:
    explicit NdkChannelService(const RavlinkFunctions& channel);
    ~NdkChannelService() override;

    ndk::ScopedAStatus registerListener(const ndk::SpAIBinder& client, int64_t handle,
                                        int32_t listenerId, int32_t bufferSize, int32_t flags,
                                        int32_t* result) override;
    ndk::ScopedAStatus receive(const ndk::SpAIBinder& client, int64_t handle, int32_t length,
                               std::vector<int8_t>* request) override;
    ndk::ScopedAStatus send(const ndk::SpAIBinder& client, int64_t handle,
                            const std::vector<int8_t>& response, int32_t* result) override;
    ndk::ScopedAStatus unregisterListener(const ndk::SpAIBinder& client, int64_t handle,
                                          int32_t* result) override;

private:
    // What a death notice names: the service and the client's token.
    struct Watch {
        NdkChannelService* service;
        AIBinder* client;
    };
    static void onClientDied(void* cookie);

    // Links to |client|'s death the first time it registers; EPIPE when it is dead already.
    int watchClient(const ndk::SpAIBinder& client);
    void clientDied(AIBinder* client);

    ChannelCore mCore;
    AIBinder_DeathRecipient* const mClientDeath;
    std::mutex mClientsLock;
    // Held so that a client's identity stays its own while the core may know it.
    std::map<AIBinder*, ndk::SpAIBinder> mClients;
};

}  // namespace morrowgate::bridge
