// Runs posted closures one at a time on a single detached pthread. The three free functions at the
// end reach one shared instance, whose mutex guards the queue, the started flag and the thread id.
// Posting before the start is fine, as the queue fills whether or not a thread waits on it.
#define LOG_TAG "BinderThread"

#include "BinderThread.h"

#include <log/log.h>
#include <pthread.h>
#include <string.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace android::hostbinder {

namespace {

class BinderThread {
public:
    void post(std::function<void()> work) {
        std::lock_guard<std::mutex> guard(mLock);
        mQueue.push_back(std::move(work));
        mQueued.notify_one();
    }

    void start() {
        std::lock_guard<std::mutex> guard(mLock);
        if (mStarted) {
            return;
        }
        pthread_t thread;
        const int error = pthread_create(&thread, nullptr, threadEntry, this);
        if (error != 0) {
            ALOGE("cannot start a binder thread: %s", strerror(error));
            return;
        }
        pthread_detach(thread);
        // Set only once the thread exists, so after a failed create a later call tries again.
        mStarted = true;
    }

    bool isCurrent() {
        std::lock_guard<std::mutex> guard(mLock);
        return mStarted && mThread == std::this_thread::get_id();
    }

private:
    static void* threadEntry(void* self) {
        pthread_setname_np(pthread_self(), "binder:host");
        static_cast<BinderThread*>(self)->serve();
        return nullptr;
    }

    // Like a device's pool thread, it serves for the rest of the process.
    void serve() {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mThread = std::this_thread::get_id();
        }
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> lock(mLock);
                // The predicate is tested before sleeping, so work posted before the thread
                // started, whose notify nobody heard, is still found.
                mQueued.wait(lock, [&] { return !mQueue.empty(); });
                work = std::move(mQueue.front());
                mQueue.pop_front();
            }
            // Runs with mLock free, so the work may itself call post() or isCurrent(); holding the
            // non-recursive mutex here would deadlock.
            work();
        }
    }

    std::mutex mLock;
    std::condition_variable mQueued;
    std::deque<std::function<void()>> mQueue;
    bool mStarted = false;
    std::thread::id mThread;
};

BinderThread& theThread() {
    // Never destroyed: the binder thread uses it until the process ends.
    static BinderThread* const thread = new BinderThread();
    return *thread;
}

}  // namespace

void postToBinderThread(std::function<void()> work) {
    theThread().post(std::move(work));
}

void startBinderThreads() {
    theThread().start();
}

bool onBinderThread() {
    return theThread().isCurrent();
}

}  // namespace android::hostbinder
