/*
 * Takes a link from open through died to sent, all under one mutex. serviceDied() marks the death
 * and posts deliver() to the binder thread. From then on link() refuses, while unlink() still
 * works until deliver() takes the list. Recipients are called with the mutex free, so unlink() and
 * close() wait for a running delivery to end.
 */
#include "DeathNotices.h"

#include <utility>

#include "BinderThread.h"

namespace android::hostbinder {

status_t DeathLink::link(const sp<IBinder::DeathRecipient>& recipient, void* cookie,
                         uint32_t flags) {
    if (recipient == nullptr) {
        return BAD_VALUE;  // a device's libbinder aborts the process instead
    }
    std::lock_guard<std::mutex> guard(mLock);
    if (mDied) {
        return DEAD_OBJECT;
    }
    mObituaries.push_back(Obituary{recipient, cookie, flags});
    return NO_ERROR;
}

status_t DeathLink::unlink(const wp<IBinder::DeathRecipient>& recipient, void* cookie,
                           uint32_t flags, wp<IBinder::DeathRecipient>* outRecipient) {
    std::unique_lock<std::mutex> lock(mLock);
    awaitDelivery(lock);
    if (mSent) {
        return DEAD_OBJECT;
    }
    for (auto it = mObituaries.begin(); it != mObituaries.end(); ++it) {
        // The cookie counts only when the recipient is null: with (A, c1) and (A, c2) linked under
        // equal flags, unlinking A with c2 removes the first entry, c1.
        const bool matches = recipient.unsafe_get() != nullptr ? it->recipient == recipient
                                                               : it->cookie == cookie;
        if (matches && it->flags == flags) {
            if (outRecipient != nullptr) {
                *outRecipient = it->recipient;
            }
            mObituaries.erase(it);
            return NO_ERROR;
        }
    }
    return NAME_NOT_FOUND;
}

void DeathLink::serviceDied(const wp<IBinder>& who) {
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (mDied) {
            return;
        }
        mDied = true;
        if (mObituaries.empty()) {
            return;
        }
    }
    // The captured shared pointer keeps this link alive until the notice has run, even if its
    // other owners let go.
    postToBinderThread([link = shared_from_this(), who] { link->deliver(who); });
}

void DeathLink::deliver(const wp<IBinder>& who) {
    // Recipients unlinked between the death and now are not told, as on a device.
    std::vector<Obituary> obituaries;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (mSent) {
            return;
        }
        mSent = true;
        obituaries.swap(mObituaries);
        mDelivering = true;
        mDeliverer = std::this_thread::get_id();
    }
    for (const Obituary& obituary : obituaries) {
        if (sp<IBinder::DeathRecipient> recipient = obituary.recipient.promote()) {
            recipient->binderDied(who);
        }
    }
    // Dropped before mDelivering is cleared, so a waiter that wakes finds no reference left in
    // this list.
    obituaries.clear();
    std::lock_guard<std::mutex> guard(mLock);
    mDelivering = false;
    mDelivered.notify_all();
}

void DeathLink::close() {
    std::unique_lock<std::mutex> lock(mLock);
    awaitDelivery(lock);
    // Makes later link() calls fail and a later serviceDied() return early; a notice already
    // queued finds no entries.
    mDied = true;
    mObituaries.clear();
}

void DeathLink::awaitDelivery(std::unique_lock<std::mutex>& lock) {
    // A recipient may unlink, or release the proxy, from within binderDied.
    mDelivered.wait(lock, [&] { return !mDelivering || mDeliverer == std::this_thread::get_id(); });
}

}  // namespace android::hostbinder
