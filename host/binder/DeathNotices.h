// Death notices on this host. A proxy keeps the recipients linked through it in a DeathLink.
// When its service's process dies the link is queued for the process's binder thread
// (BinderThread.h), which tells the recipients, as a device's driver queues a dead-binder notice
// for whichever thread of the process reads it next.
#pragma once

#include <binder/IBinder.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace android::hostbinder {

class DeathLink : public std::enable_shared_from_this<DeathLink> {
public:
    // |dead|: the proxy is made for a service whose process has died already.
    explicit DeathLink(bool dead) : mDied(dead) {}

    // NO_ERROR; DEAD_OBJECT once the death is known; BAD_VALUE for a null recipient.
    status_t link(const sp<IBinder::DeathRecipient>& recipient, void* cookie, uint32_t flags);
    // Forgets the first entry of |recipient| (or, with a null one, of |cookie|) linked with
    // |flags|: NO_ERROR; NAME_NOT_FOUND if there is none; DEAD_OBJECT once the notice was sent.
    status_t unlink(const wp<IBinder::DeathRecipient>& recipient, void* cookie, uint32_t flags,
                    wp<IBinder::DeathRecipient>* outRecipient);

    // The service's process died: queues a notice about |who| if anyone is linked.
    void serviceDied(const wp<IBinder>& who);
    // On a binder thread: tells every recipient that is still linked and still alive, once.
    void deliver(const wp<IBinder>& who);
    // The proxy is gone, and with it every link.
    void close();

private:
    struct Obituary {
        wp<IBinder::DeathRecipient> recipient;
        void* cookie;
        uint32_t flags;
    };

    // unlink() and close() return only once a delivery running on another thread, including its
    // release of the recipients, is over. A device does not wait; here it lets a caller that
    // unlinks before releasing its recipient be the last to release it, in an order
    // ThreadSanitizer sees (it cannot see the reference counting inside Debian's libutils).
    void awaitDelivery(std::unique_lock<std::mutex>& lock);

    std::mutex mLock;
    std::condition_variable mDelivered;
    std::vector<Obituary> mObituaries;
    bool mDied;
    bool mSent = false;
    bool mDelivering = false;
    std::thread::id mDeliverer;
};

}  // namespace android::hostbinder
