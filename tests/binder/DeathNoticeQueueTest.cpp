// Before the process has a binder thread, death notices wait, as a device's driver keeps them
// until a thread reads. Its own executable: no test before it may have started the thread pool.
#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>

#include <gtest/gtest.h>
#include <hostbinder/HostServiceManager.h>

#include "DeathNoticeSupport.h"

namespace morrowgate::testing {
namespace {

using android::IBinder;
using android::OK;
using android::sp;
using android::String16;

TEST(DeathNoticeQueueTest, NoticesWaitForTheThreadPoolAndSkipWhatWasUnlinkedMeanwhile) {
    const String16 name("morrowgate.test.Mortal");
    sp<android::IServiceManager> sm = android::defaultServiceManager();
    sp<SilentService> service = new SilentService();
    ASSERT_EQ(OK, sm->addService(name, service));
    service.clear();
    sp<RecordingRecipient> kept = new RecordingRecipient();
    sp<RecordingRecipient> unlinked = new RecordingRecipient();
    sp<IBinder> proxy = sm->checkService(name);  // released first, after any delivery
    // Linked first: a notice it wrongly got would come before |kept|'s.
    ASSERT_EQ(OK, proxy->linkToDeath(unlinked));
    ASSERT_EQ(OK, proxy->linkToDeath(kept));

    ASSERT_EQ(OK, android::hostbinder::killService(name));
    // Not told on the killing thread, and there is no other thread to tell it.
    EXPECT_TRUE(kept->notices().empty());
    // Not reported yet, so the link can still be taken back, as on a device.
    EXPECT_EQ(OK, proxy->unlinkToDeath(unlinked));
    EXPECT_EQ(android::DEAD_OBJECT, proxy->linkToDeath(unlinked));

    android::ProcessState::self()->startThreadPool();
    ASSERT_TRUE(kept->waitForNotices(1));
    EXPECT_EQ(proxy.get(), kept->notices()[0].who);
    EXPECT_NE(std::this_thread::get_id(), kept->notices()[0].thread);
    EXPECT_TRUE(unlinked->notices().empty());
}

}  // namespace
}  // namespace morrowgate::testing
