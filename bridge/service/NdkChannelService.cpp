#define LOG_TAG "RavlinkChannelHal"

#include "NdkChannelService.h"

#include <errno.h>

#include <log/log.h>

namespace morrowgate::bridge {

namespace {

ndk::ScopedAStatus refused(int error) {
    return ndk::ScopedAStatus::fromServiceSpecificError(error);
}

ndk::ScopedAStatus answered(int error) {
    return error == 0 ? ndk::ScopedAStatus::ok() : refused(error);
}

}  // namespace

NdkChannelService::NdkChannelService(const RavlinkFunctions& channel)
    : mCore(channel), mClientDeath(AIBinder_DeathRecipient_new(&onClientDied)) {}

// The service lives as long as its process; links, never undone, may still name it.
NdkChannelService::~NdkChannelService() = default;

void NdkChannelService::onClientDied(void* cookie) {
    // A link is told once, so its watch goes with the notice.
    auto* watch = static_cast<Watch*>(cookie);
    watch->service->clientDied(watch->client);
    delete watch;
}

int NdkChannelService::watchClient(const ndk::SpAIBinder& client) {
    std::lock_guard<std::mutex> guard(mClientsLock);
    if (mClients.count(client.get()) != 0) {
        return 0;
    }
    auto* watch = new Watch{this, client.get()};
    if (AIBinder_linkToDeath(client.get(), mClientDeath, watch) != STATUS_OK) {
        delete watch;
        return EPIPE;
    }
    mClients.emplace(client.get(), client);
    return 0;
}

void NdkChannelService::clientDied(AIBinder* client) {
    mCore.clientDied(client);
    ndk::SpAIBinder token;  // released outside the lock
    std::lock_guard<std::mutex> guard(mClientsLock);
    auto it = mClients.find(client);
    if (it != mClients.end()) {
        token = std::move(it->second);
        mClients.erase(it);
    }
}

ndk::ScopedAStatus NdkChannelService::registerListener(const ndk::SpAIBinder& client,
                                                       int64_t handle, int32_t listenerId,
                                                       int32_t bufferSize, int32_t flags,
                                                       int32_t* result) {
    if (int error = watchClient(client); error != 0) {
        return refused(error);
    }
    const int error = mCore.registerListener(
            client.get(), [&client] { return AIBinder_isAlive(client.get()); }, handle, listenerId,
            bufferSize, flags, result);
    return answered(error);
}

ndk::ScopedAStatus NdkChannelService::receive(const ndk::SpAIBinder& client, int64_t handle,
                                              int32_t length, std::vector<int8_t>* request) {
    std::vector<uint8_t> bytes;
    const int error = mCore.receive(client.get(), handle, length, &bytes);
    if (error == 0) {
        request->assign(bytes.begin(), bytes.end());
    }
    return answered(error);
}

ndk::ScopedAStatus NdkChannelService::send(const ndk::SpAIBinder& client, int64_t handle,
                                           const std::vector<int8_t>& response, int32_t* result) {
    return answered(mCore.send(client.get(), handle,
                               reinterpret_cast<const uint8_t*>(response.data()), response.size(),
                               result));
}

ndk::ScopedAStatus NdkChannelService::unregisterListener(const ndk::SpAIBinder& client,
                                                         int64_t handle, int32_t* result) {
    return answered(mCore.unregisterListener(client.get(), handle, result));
}

}  // namespace morrowgate::bridge
