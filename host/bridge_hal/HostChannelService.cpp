// Serves a channel to binder clients by passing their calls to a ChannelCore, with the client
// binder's address as the caller's identity, and turning its int errors into binder statuses.
// Registration first links to the client's death and stores a strong reference, so that the
// address stays unique while the core may know it. A death notice, or the simulated death of the
// whole service, makes the core drop the client before that reference goes. The client map has its
// own lock, which is not held during calls into the core.
#define LOG_TAG "RavlinkChannelHal"

#include "HostChannelService.h"

#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>
#include <hostbinder/HostServiceManager.h>
#include <log/log.h>
#include <utils/String16.h>

#include <errno.h>

#include "RavlinkChannelInstance.h"
#include "RavlinkHostControl.h"

namespace morrowgate::bridge {

namespace {

using android::sp;
using android::binder::Status;

// Filled by position, so the order must follow the fields of RavlinkFunctions.
const RavlinkFunctions kSimulatedChannel{
        &ravlink_host::registerListener,
        &ravlink_host::receiveRequest,
        &ravlink_host::sendResponse,
        &ravlink_host::unregisterListener,
};

Status refused(int error) {
    return Status::fromServiceSpecificError(error);
}

// A nonzero error travels as a service-specific code: EPIPE from watchClient reaches the client as
// EX_SERVICE_SPECIFIC with 32.
Status answered(int error) {
    return error == 0 ? Status::ok() : refused(error);
}

}  // namespace

HostChannelService::HostChannelService() : HostChannelService(kSimulatedChannel) {}

HostChannelService::HostChannelService(const RavlinkFunctions& channel)
    : mCore(channel), mClientDeath(new ClientDeath(this)) {}

void HostChannelService::ClientDeath::binderDied(const android::wp<android::IBinder>& who) {
    // The service owns this recipient, so a strong reference back would keep both alive forever. A
    // notice that comes after the service is gone does nothing.
    if (sp<HostChannelService> service = mService.promote()) {
        service->clientDied(who.unsafe_get());
    }
}

int HostChannelService::watchClient(const sp<android::IBinder>& client) {
    std::lock_guard<std::mutex> guard(mClientsLock);
    if (mClients.count(client.get()) != 0) {
        return 0;
    }
    // The lock is held from the lookup to the insertion, so two concurrent registrations link
    // once, and clientDied cannot look for the entry before it is stored.
    if (client->linkToDeath(mClientDeath) != android::OK) {
        return EPIPE;
    }
    mClients.emplace(client.get(), client);
    return 0;
}

void HostChannelService::clientDied(const android::IBinder* client) {
    // The core forgets the client while the map still holds the binder; released earlier, its
    // address could be reused by a new client.
    mCore.clientDied(client);
    sp<android::IBinder> token;  // released outside the lock
    std::lock_guard<std::mutex> guard(mClientsLock);
    auto it = mClients.find(client);
    if (it != mClients.end()) {
        token = std::move(it->second);
        mClients.erase(it);
    }
}

void HostChannelService::processDied() {
    std::vector<sp<android::IBinder>> clients;
    {
        std::lock_guard<std::mutex> guard(mClientsLock);
        for (auto& [id, token] : mClients) clients.push_back(std::move(token));
        mClients.clear();
    }
    // The references moved into the vector keep the addresses valid until the core is done with
    // them, and the lock is free by then.
    for (const sp<android::IBinder>& client : clients) mCore.clientDied(client.get());
}

Status HostChannelService::registerListener(const sp<android::IBinder>& client, int64_t handle,
                                            int32_t listenerId, int32_t bufferSize, int32_t flags,
                                            int32_t* result) {
    if (int error = watchClient(client); error != 0) {
        return refused(error);
    }
    // The client may die after watchClient has linked to it, and its one notice may be handled
    // before this registration exists. The callback lets the core ask whether the client still
    // lives.
    const int error = mCore.registerListener(
            client.get(), [&client] { return client->isBinderAlive(); }, handle, listenerId,
            bufferSize, flags, result);
    return answered(error);
}

Status HostChannelService::receive(const sp<android::IBinder>& client, int64_t handle,
                                   int32_t length, std::vector<uint8_t>* request) {
    const int error = mCore.receive(client.get(), handle, length, request);
    return answered(error);
}

Status HostChannelService::send(const sp<android::IBinder>& client, int64_t handle,
                                const std::vector<uint8_t>& response, int32_t* result) {
    const int error = mCore.send(client.get(), handle, response.data(), response.size(), result);
    return answered(error);
}

Status HostChannelService::unregisterListener(const sp<android::IBinder>& client, int64_t handle,
                                              int32_t* result) {
    // The client stays in mClients with its death link, so registering again needs no second link.
    const int error = mCore.unregisterListener(client.get(), handle, result);
    return answered(error);
}

sp<HostChannelService> startHostHal() {
    // Death notices wait until the binder thread exists, so it is started before clients can find
    // the service.
    android::ProcessState::self()->startThreadPool();
    sp<HostChannelService> hal = new HostChannelService();
    const android::status_t added = android::defaultServiceManager()->addService(
            android::String16(kRavlinkChannelInstance), hal);
    if (added != android::OK) {
        ALOGE("cannot add %s: %d", kRavlinkChannelInstance, added);
        return nullptr;
    }
    return hal;
}

void killHostHal(const sp<HostChannelService>& hal) {
    // The proxies are cut off first, so that new calls through them fail before processDied sweeps
    // the registrations.
    android::hostbinder::killService(android::String16(kRavlinkChannelInstance));
    hal->processDied();
    // A dead process's objects are never touched again, nor freed: calls that were inside the
    // service still return through it, on their threads, in an order ThreadSanitizer could not
    // see if the last reference to it went on another (the counting is inside Debian's
    // libutils).
    static std::mutex lock;
    // Allocated and never deleted, so the kept services are not released by static destructors at
    // exit either.
    static auto* const dead = new std::vector<sp<HostChannelService>>();
    std::lock_guard<std::mutex> guard(lock);
    dead->push_back(hal);
}

}  // namespace morrowgate::bridge
