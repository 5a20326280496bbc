// Registration notices through the service manager's AIDL interface: each registration of a name
// reaches the callbacks asked for it on the binder thread, with the proxy a client gets; the
// refusals are a device's; and the other API-30 behaviours a watcher meets: a service that dies
// as it is looked up, and waitForService saying so each second.
#include <android/os/BnServiceCallback.h>
#include <android/os/IServiceManager.h>
#include <binder/Binder.h>
#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>

#include <gtest/gtest.h>
#include <hostbinder/HostServiceManager.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeathNoticeSupport.h"
#include "LogCapture.h"

namespace morrowgate::testing {
namespace {

using android::IBinder;
using android::OK;
using android::sp;
using android::String16;
using android::binder::Status;
using android::os::IServiceCallback;

// Kept as a char array because the AIDL interface takes a std::string, while the libbinder one
// needs it wrapped in String16.
const char kName[] = "morrowgate.test.Watched";

// Records each notice with the thread it came on, and can keep a notice from finishing so that a
// test can act while one is in progress.
class RecordingCallback : public android::os::BnServiceCallback {
public:
    struct Notice {
        std::string name;
        sp<IBinder> binder;
        std::thread::id thread;
    };

    Status onRegistration(const std::string& name, const sp<IBinder>& binder) override {
        std::unique_lock<std::mutex> lock(mLock);
        // Recorded and announced before the hold below, so waitForNotices can return while this
        // call is still inside onRegistration.
        mNotices.push_back(Notice{name, binder, std::this_thread::get_id()});
        mChanged.notify_all();
        // Gives up mLock while waiting, so hold(false) can get in. There is no time limit: a held
        // notice ends only when the hold is lifted.
        mChanged.wait(lock, [&] { return !mHolding; });
        // Set once the first notice gets past the hold, and never cleared.
        mEnded = true;
        return Status::ok();
    }

    bool waitForNotices(size_t count) {
        std::unique_lock<std::mutex> lock(mLock);
        // Counts the notices since the last takeNotices(), which empties the list.
        return mChanged.wait_for(lock, kNoticeGuard, [&] { return mNotices.size() >= count; });
    }
    std::vector<Notice> takeNotices() {
        std::lock_guard<std::mutex> guard(mLock);
        return std::move(mNotices);
    }
    // While held, a notice stays inside onRegistration.
    void hold(bool holding) {
        std::lock_guard<std::mutex> guard(mLock);
        mHolding = holding;
        mChanged.notify_all();
    }
    bool ended() const {
        std::lock_guard<std::mutex> guard(mLock);
        return mEnded;
    }

private:
    mutable std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<Notice> mNotices;
    bool mHolding = false;
    bool mEnded = false;
};

class ServiceNotificationTest : public ::testing::Test {
protected:
    void SetUp() override {
        android::hostbinder::resetServiceManager();
        // Callbacks arrive on a binder thread, so the pool has to be running before a test expects
        // a notice. Starting it again in later tests has no effect.
        android::ProcessState::self()->startThreadPool();
    }
    void TearDown() override { android::hostbinder::resetServiceManager(); }

    sp<android::IServiceManager> sm = android::defaultServiceManager();
    // Initialised from sm, so it must stay declared after it. Both members speak to the same
    // service manager, one through libbinder's interface and one through AIDL.
    sp<android::os::IServiceManager> aidl = android::interface_cast<android::os::IServiceManager>(
            android::IInterface::asBinder(sm));
};

TEST_F(ServiceNotificationTest, EachRegistrationReachesTheCallbackOnTheBinderThread) {
    sp<RecordingCallback> callback = new RecordingCallback();
    ASSERT_NE(nullptr, aidl);
    ASSERT_TRUE(aidl->registerForNotifications(kName, callback).isOk());
    sp<SilentService> first = new SilentService();
    sp<SilentService> second = new SilentService();
    ASSERT_EQ(OK, sm->addService(String16(kName), first));
    // Registering a different service under the same name counts as a new registration, hence the
    // two notices awaited below.
    ASSERT_EQ(OK, sm->addService(String16(kName), second));
    ASSERT_TRUE(callback->waitForNotices(2));
    const std::vector<RecordingCallback::Notice> notices = callback->takeNotices();
    for (const RecordingCallback::Notice& notice : notices) {
        EXPECT_EQ(kName, notice.name);
        EXPECT_NE(std::this_thread::get_id(), notice.thread);
        // A proxy of the service's process, as a client gets it, never the service itself.
        ASSERT_NE(nullptr, notice.binder);
        EXPECT_EQ(nullptr, notice.binder->localBinder());
    }
    // The second notice carries the proxy of the service now registered, the same object a lookup
    // returns. Indexing 1 is valid because the wait above required two notices.
    EXPECT_EQ(sm->checkService(String16(kName)), notices[1].binder);
    EXPECT_TRUE(aidl->unregisterForNotifications(kName, callback).isOk());
}

TEST_F(ServiceNotificationTest, NameRegisteredAlreadyIsAnnouncedAtOnceAndUnregisteredGetNothing) {
    sp<SilentService> service = new SilentService();
    ASSERT_EQ(OK, sm->addService(String16(kName), service));
    sp<RecordingCallback> callback = new RecordingCallback();
    sp<RecordingCallback> sentinel = new RecordingCallback();
    ASSERT_TRUE(aidl->registerForNotifications(kName, callback).isOk());
    // Waiting here makes sure the one expected notice has arrived before the callback is
    // withdrawn.
    ASSERT_TRUE(callback->waitForNotices(1));
    ASSERT_TRUE(aidl->unregisterForNotifications(kName, callback).isOk());

    // The name is registered at this point, so the sentinel gets its first notice for that and its
    // second for the addService below.
    ASSERT_TRUE(aidl->registerForNotifications(kName, sentinel).isOk());
    ASSERT_EQ(OK, sm->addService(String16(kName), service));
    // Notices go out in order on one thread: the sentinel's second one comes after any the
    // unregistered callback could still have got.
    ASSERT_TRUE(sentinel->waitForNotices(2));
    EXPECT_EQ(1u, callback->takeNotices().size());
}

TEST_F(ServiceNotificationTest, RefusalsAreTheServiceManagers) {
    sp<RecordingCallback> callback = new RecordingCallback();
    EXPECT_EQ(Status::EX_ILLEGAL_ARGUMENT,
              aidl->registerForNotifications("bad name", callback).exceptionCode());
    EXPECT_EQ(Status::EX_NULL_POINTER,
              aidl->registerForNotifications(kName, nullptr).exceptionCode());
    // Both earlier requests were refused, so this callback was never registered and there is
    // nothing to withdraw.
    EXPECT_EQ(Status::EX_ILLEGAL_STATE,
              aidl->unregisterForNotifications(kName, callback).exceptionCode());
    // Refuses just the next request: the first try below gets EX_SECURITY and the same request
    // then succeeds.
    android::hostbinder::refuseNotifications(1);
    EXPECT_EQ(Status::EX_SECURITY, aidl->registerForNotifications(kName, callback).exceptionCode());
    EXPECT_TRUE(aidl->registerForNotifications(kName, callback).isOk());
    EXPECT_TRUE(
            android::hostbinder::waitForNotificationCallbacks(String16(kName), 1, kNoticeGuard));
}

TEST_F(ServiceNotificationTest, UnregistrationReturnsOnlyOnceANoticeRunningOnTheCallbackIsOver) {
    sp<RecordingCallback> callback = new RecordingCallback();
    // Held before it is registered, so the first notice cannot slip through before the test is
    // ready.
    callback->hold(true);
    ASSERT_TRUE(aidl->registerForNotifications(kName, callback).isOk());
    sp<SilentService> service = new SilentService();
    ASSERT_EQ(OK, sm->addService(String16(kName), service));
    ASSERT_TRUE(callback->waitForNotices(1));  // inside onRegistration, held there

    std::atomic<bool> endedFirst{false};
    // Needs its own thread because the unregistration blocks while the notice is held, and it is
    // this test's thread that lifts the hold.
    std::thread unregistering([&] {
        EXPECT_TRUE(aidl->unregisterForNotifications(kName, callback).isOk());
        endedFirst = callback->ended();
    });
    // The count reaches 0 while the notice is still held, which shows that the unregistration is
    // under way before the hold is lifted. Lifting it earlier could let the notice end first and
    // prove nothing.
    ASSERT_TRUE(
            android::hostbinder::waitForNotificationCallbacks(String16(kName), 0, kNoticeGuard));
    callback->hold(false);
    unregistering.join();
    EXPECT_TRUE(endedFirst);
}

TEST_F(ServiceNotificationTest, ServiceKilledAtItsLookupGivesADeadProxyAndIsForgotten) {
    sp<SilentService> service = new SilentService();
    ASSERT_EQ(OK, sm->addService(String16(kName), service));
    // Arms a kill for the next lookup only. That lookup still returns a proxy, but one already
    // dead, so linkToDeath reports DEAD_OBJECT; the lookup after it finds no service.
    android::hostbinder::killServiceAtNextLookup(String16(kName));
    sp<IBinder> proxy = sm->checkService(String16(kName));
    ASSERT_NE(nullptr, proxy);
    sp<RecordingRecipient> recipient = new RecordingRecipient();
    EXPECT_EQ(android::DEAD_OBJECT, proxy->linkToDeath(recipient));
    EXPECT_EQ(android::DEAD_OBJECT, proxy->pingBinder());
    EXPECT_EQ(nullptr, sm->checkService(String16(kName)));
}

TEST_F(ServiceNotificationTest, WaitForServiceSaysEachSecondThatItWaited) {
    // Capturing starts before the waiter does, so its first message cannot be missed.
    LogCapture log;
    sp<IBinder> found;
    std::thread waiter([&] { found = sm->waitForService(String16(kName)); });
    const std::string line = std::string("Waited one second for ") + kName;
    // The service is added only after this line has been seen, so the wait is sure to last long
    // enough to log it.
    EXPECT_TRUE(log.waitForText(line, kNoticeGuard));
    sp<SilentService> service = new SilentService();
    ASSERT_EQ(OK, sm->addService(String16(kName), service));
    waiter.join();
    EXPECT_NE(nullptr, found);
    for (const LogLine& logged : log.lines()) {
        // Other messages may be captured as well, so priority and tag are checked only on lines
        // that match exactly.
        if (logged.text == line) {
            EXPECT_EQ(ANDROID_LOG_WARN, logged.priority);
            EXPECT_EQ("ServiceManager", logged.tag);
        }
    }
}

}  // namespace
}  // namespace morrowgate::testing
