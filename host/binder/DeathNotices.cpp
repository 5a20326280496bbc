#define LOG_TAG "DeathNotices"

#include "DeathNotices.h"

#include <log/log.h>
#include <pthread.h>
#include <string.h>

#include <condition_variable>
#include <deque>
#include <utility>

namespace android::hostbinder {

namespace {

struct Notice {
    std::shared_ptr<DeathLink> link;
    wp<IBinder> who;
};

// The process's queue of death notices and its binder thread.
class NoticeQueue {
public:
    void push(Notice notice) {
        std::lock_guard<std::mutex> guard(mLock);
        mNotices.push_back(std::move(notice));
        mQueued.notify_one();
    }

    void startThread() {
        std::lock_guard<std::mutex> guard(mLock);
        if (mThreadStarted) {
            return;
        }
        pthread_t thread;
        const int error = pthread_create(&thread, nullptr, threadEntry, this);
        if (error != 0) {
            ALOGE("cannot start a binder thread: %s", strerror(error));
            return;
        }
        pthread_detach(thread);
        mThreadStarted = true;
    }

private:
    static void* threadEntry(void* queue) {
        pthread_setname_np(pthread_self(), "binder:host");
        static_cast<NoticeQueue*>(queue)->serve();
        return nullptr;
    }

    // Like a device's pool thread, it serves for the rest of the process.
    void serve() {
        for (;;) {
            Notice notice;
            {
                std::unique_lock<std::mutex> lock(mLock);
                mQueued.wait(lock, [&] { return !mNotices.empty(); });
                notice = std::move(mNotices.front());
                mNotices.pop_front();
            }
            notice.link->deliver(notice.who);
        }
    }

    std::mutex mLock;
    std::condition_variable mQueued;
    std::deque<Notice> mNotices;
    bool mThreadStarted = false;
};

NoticeQueue& theQueue() {
    // Never destroyed: the binder thread uses it until the process ends.
    static NoticeQueue* const queue = new NoticeQueue();
    return *queue;
}

}  // namespace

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
    theQueue().push(Notice{shared_from_this(), who});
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
    obituaries.clear();
    std::lock_guard<std::mutex> guard(mLock);
    mDelivering = false;
    mDelivered.notify_all();
}

void DeathLink::close() {
    std::unique_lock<std::mutex> lock(mLock);
    awaitDelivery(lock);
    mDied = true;
    mObituaries.clear();
}

void DeathLink::awaitDelivery(std::unique_lock<std::mutex>& lock) {
    // A recipient may unlink, or release the proxy, from within binderDied.
    mDelivered.wait(lock, [&] { return !mDelivering || mDeliverer == std::this_thread::get_id(); });
}

void startBinderThreads() {
    theQueue().startThread();
}

}  // namespace android::hostbinder
