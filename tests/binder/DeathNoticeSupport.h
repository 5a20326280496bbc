// What the death-notice tests share: a recipient that records its notices and a service to die.
#pragma once

#include <binder/Binder.h>
#include <binder/IBinder.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace morrowgate::testing {

// Generous: only a broken build waits this long.
constexpr auto kNoticeGuard = std::chrono::seconds(20);

class RecordingRecipient : public android::IBinder::DeathRecipient {
public:
    struct Notice {
        const android::IBinder* who;
        std::thread::id thread;
    };

    void binderDied(const android::wp<android::IBinder>& who) override {
        std::lock_guard<std::mutex> guard(mLock);
        mNotices.push_back(Notice{who.unsafe_get(), std::this_thread::get_id()});
        mChanged.notify_all();
    }

    bool waitForNotices(size_t count) {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, kNoticeGuard, [&] { return mNotices.size() >= count; });
    }

    std::vector<Notice> notices() const {
        std::lock_guard<std::mutex> guard(mLock);
        return mNotices;
    }

private:
    mutable std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<Notice> mNotices;
};

// A service with nothing to say: the tests only need it to live and die.
class SilentService : public android::BBinder {};

}  // namespace morrowgate::testing
