#define LOG_TAG "RavlinkChannelHal"

#include "ChannelCore.h"

#include <errno.h>

#include <log/log.h>

namespace morrowgate::bridge {

ChannelCore::ChannelCore(const RavlinkFunctions& channel, std::chrono::nanoseconds receiveGrace)
    : mChannel(channel), mReceiveGrace(receiveGrace) {}

ChannelCore::Key ChannelCore::keyOf(ClientId client, int64_t handle) {
    return {reinterpret_cast<uintptr_t>(client), handle};
}

size_t ChannelCore::registrations() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mRegistrations.size();
}

std::shared_ptr<ChannelCore::Registration> ChannelCore::usable(ClientId client, int64_t handle,
                                                               size_t length, bool receiving,
                                                               int* error) {
    std::lock_guard<std::mutex> guard(mLock);
    auto it = mRegistrations.find(keyOf(client, handle));
    if (it == mRegistrations.end() || it->second->registering || it->second->closing) {
        *error = EBADF;
        return nullptr;
    }
    if (it->second->receiving) {
        *error = EBUSY;
        return nullptr;
    }
    if (length != static_cast<size_t>(it->second->bufferSize)) {
        *error = EINVAL;
        return nullptr;
    }
    if (receiving) {
        it->second->receiving = true;
        it->second->receiveBegan = Clock::now();
    }
    return it->second;
}

void ChannelCore::awaitReceiveEntry(std::unique_lock<std::mutex>& lock,
                                    const Registration& registration) {
    const Clock::time_point deadline = registration.receiveBegan + mReceiveGrace;
    if (!registration.receiving || Clock::now() >= deadline) {
        return;
    }
    ALOGD("listener %u: its unregistration waits up to %lld ms for a receive that has just begun",
          registration.listenerId,
          static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(mReceiveGrace).count()));
    mReceiveReturned.wait_until(lock, deadline, [&] { return !registration.receiving; });
}

void ChannelCore::forgetLocked(const Key& key, const std::shared_ptr<Registration>& registration) {
    auto it = mRegistrations.find(key);
    if (it != mRegistrations.end() && it->second == registration) {
        mRegistrations.erase(it);
    }
}

int ChannelCore::registerListener(ClientId client, const std::function<bool()>& clientAlive,
                                  int64_t handle, int32_t listenerId, int32_t bufferSize,
                                  int32_t flags, int32_t* result) {
    const Key key = keyOf(client, handle);
    std::shared_ptr<Registration> registration;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (bufferSize <= 0 || bufferSize > kMaxBufferSize) {
            return EINVAL;
        }
        if (mRegistrations.count(key) != 0) {
            return EBADF;  // the client names a handle it uses already
        }
        if (mRegistrations.size() >= kMaxRegistrations) {
            ALOGW("refusing listener %u: %zu registrations are held", listenerId,
                  mRegistrations.size());
            return EMFILE;
        }
        // Counted against the bound from now on, while the channel registers.
        registration = std::make_shared<Registration>();
        registration->listenerId = static_cast<uint32_t>(listenerId);
        registration->bufferSize = bufferSize;
        mRegistrations[key] = registration;
    }

    Ravlink_listener_handle channelHandle = nullptr;
    int registered = mChannel.registerListener(&channelHandle, static_cast<uint32_t>(listenerId),
                                               static_cast<uint32_t>(bufferSize),
                                               static_cast<uint32_t>(flags));
    bool failed = registered == RAVLINK_REGISTER_FAILED || registered == RAVLINK_ALREADY_REGISTERED;
    if (!failed && channelHandle == nullptr) {
        ALOGE("the channel registered listener %u without a handle; reporting a failure",
              listenerId);
        registered = RAVLINK_REGISTER_FAILED;
        failed = true;
    }
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (failed) {
            mRegistrations.erase(key);
        } else {
            registration->channelHandle = channelHandle;
            registration->registering = false;
        }
    }
    if (!clientAlive()) {
        clientDied(client);
    }
    *result = registered;
    return 0;
}

int ChannelCore::receive(ClientId client, int64_t handle, int32_t length,
                         std::vector<uint8_t>* request) {
    int error = 0;
    // A negative length is no buffer size: it is refused as too long.
    const size_t size = length < 0 ? SIZE_MAX : static_cast<size_t>(length);
    std::shared_ptr<Registration> registration = usable(client, handle, size, true, &error);
    if (registration == nullptr) {
        return error;
    }
    std::vector<uint8_t> buffer(size);
    errno = 0;
    const int received = mChannel.receiveRequest(registration->channelHandle, buffer.data(),
                                                 static_cast<uint32_t>(size));
    error = errno;
    {
        std::lock_guard<std::mutex> guard(mLock);
        registration->receiving = false;
    }
    mReceiveReturned.notify_all();
    if (received != 0) {
        return error != 0 ? error : EIO;
    }
    *request = std::move(buffer);
    return 0;
}

int ChannelCore::send(ClientId client, int64_t handle, const uint8_t* response, size_t length,
                      int32_t* result) {
    int error = 0;
    std::shared_ptr<Registration> registration = usable(client, handle, length, false, &error);
    if (registration == nullptr) {
        return error;
    }
    *result = mChannel.sendResponse(registration->channelHandle, response,
                                    static_cast<uint32_t>(length));
    return 0;
}

int ChannelCore::unregisterListener(ClientId client, int64_t handle, int32_t* result) {
    const Key key = keyOf(client, handle);
    std::shared_ptr<Registration> registration;
    {
        std::unique_lock<std::mutex> lock(mLock);
        auto it = mRegistrations.find(key);
        if (it == mRegistrations.end() || it->second->registering) {
            return EBADF;
        }
        if (it->second->closing) {
            return EBUSY;
        }
        registration = it->second;
        // A receive in the channel stays there: the unregistration is what ends it.
        registration->closing = true;
        awaitReceiveEntry(lock, *registration);
    }
    const int unregistered = mChannel.unregisterListener(registration->channelHandle);
    bool orphaned = false;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (unregistered == 0) {
            forgetLocked(key, registration);
        } else if (registration->clientDied) {
            orphaned = true;  // its death notice left it to this call
        } else {
            registration->closing = false;
        }
    }
    if (orphaned) {
        endForDeadClient(key, registration);
    }
    *result = unregistered;
    return 0;
}

void ChannelCore::clientDied(ClientId client) {
    std::vector<std::pair<Key, std::shared_ptr<Registration>>> ending;
    {
        std::lock_guard<std::mutex> guard(mLock);
        const Key first = keyOf(client, INT64_MIN);
        for (auto it = mRegistrations.lower_bound(first);
             it != mRegistrations.end() && it->first.first == first.first; ++it) {
            Registration& registration = *it->second;
            if (registration.registering) {
                continue;  // registerListener ends it once it is made
            }
            if (registration.closing) {
                registration.clientDied = true;  // its unregistration ends it
                continue;
            }
            registration.closing = true;
            ending.emplace_back(it->first, it->second);
        }
    }
    if (!ending.empty()) {
        ALOGI("a client died: unregistering its %zu listener(s)", ending.size());
    }
    for (const auto& [key, registration] : ending) {
        endForDeadClient(key, registration);
    }
}

void ChannelCore::endForDeadClient(const Key& key,
                                   const std::shared_ptr<Registration>& registration) {
    {
        std::unique_lock<std::mutex> lock(mLock);
        awaitReceiveEntry(lock, *registration);
    }
    const int unregistered = mChannel.unregisterListener(registration->channelHandle);
    if (unregistered != 0) {
        // The id stays taken in the channel until the service restarts.
        ALOGE("listener %u of a dead client could not be unregistered: %d",
              registration->listenerId, unregistered);
    }
    std::lock_guard<std::mutex> guard(mLock);
    forgetLocked(key, registration);
}

}  // namespace morrowgate::bridge
