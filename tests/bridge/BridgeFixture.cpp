/*
 * Runs a HAL around bridge tests and lets a test follow a binder death from the recipient's side.
 * The HAL is started and killed by the fixture's constructor and destructor, or by a gtest
 * listener in programs with other fixtures. A sentinel publishes a service, links to it and kills
 * it; the binder thread then sets a flag under the sentinel's lock, and the waiting test sees it.
 * Draining uses such a death as a marker in the queue, so it needs the binder thread pool running.
 */
#include "BridgeFixture.h"

#include <binder/Binder.h>
#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>
#include <hostbinder/HostServiceManager.h>
#include <utils/String16.h>

#include <gtest/gtest.h>

namespace morrowgate::testing {

namespace {

// Runs around each test's fixture: before its construction, after its destruction, so that a
// listener the fixture stops still reaches the HAL.
class HalPerTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& /*test*/) override {
        mHal = bridge::startHostHal();
        if (mHal == nullptr) ADD_FAILURE() << "the HAL did not start";
    }
    void OnTestEnd(const ::testing::TestInfo& /*test*/) override {
        if (mHal != nullptr) bridge::killHostHal(mHal);
        mHal.clear();
    }

private:
    android::sp<bridge::HostChannelService> mHal;
};

}  // namespace

BridgeTest::BridgeTest() {
    startHal();
}

BridgeTest::~BridgeTest() {
    killHal();
}

void BridgeTest::startHal() {
    mHal = bridge::startHostHal();
    // A fatal assertion returns from its function, which must be void; a constructor cannot hold
    // one, so it calls this method.
    ASSERT_NE(nullptr, mHal);
}

void BridgeTest::killHal() {
    if (mHal != nullptr) bridge::killHostHal(mHal);
    mHal.clear();
}

void Sentinel::die(const char* name, android::sp<android::IBinder>* proxy) {
    const android::String16 service(name);
    auto sm = android::defaultServiceManager();
    ASSERT_EQ(android::OK,
              sm->addService(service, android::sp<android::BBinder>(new android::BBinder())));
    *proxy = sm->checkService(service);
    // Linking comes before the kill: a dead binder refuses the link, and no notice would follow.
    ASSERT_EQ(android::OK, (*proxy)->linkToDeath(this));
    ASSERT_EQ(android::OK, android::hostbinder::killService(service));
}

bool Sentinel::waitUntilTold() {
    std::unique_lock<std::mutex> lock(mLock);
    return mChanged.wait_for(lock, kBridgeWait, [&] { return mTold; });
}

void Sentinel::release() {
    std::lock_guard<std::mutex> guard(mLock);
    mReleased = true;
    mChanged.notify_all();
}

void Sentinel::binderDied(const android::wp<android::IBinder>& /*who*/) {
    std::unique_lock<std::mutex> lock(mLock);
    mTold = true;
    mChanged.notify_all();
    // The wait gives up mLock while it sleeps, so release and waitUntilTold can take it.
    mChanged.wait(lock, [&] { return !mHolds || mReleased; });
}

void drainDeathNotices() {
    android::ProcessState::self()->startThreadPool();
    android::sp<Sentinel> sentinel = new Sentinel(false);
    android::sp<android::IBinder> proxy;
    sentinel->die("morrowgate.test.Sentinel", &proxy);
    ASSERT_TRUE(sentinel->waitUntilTold());
}

void startHalForEachTest() {
    // Appended once, before main runs the tests; gtest owns and deletes it.
    static const bool appended = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new HalPerTest());
        return true;
    }();
    (void)appended;
}

}  // namespace morrowgate::testing
