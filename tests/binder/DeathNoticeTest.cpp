// Death notices: a recipient linked to a service's proxy is told on a binder thread when the
// service's process dies, and only then; linking and unlinking answer as a device's libbinder.
#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>

#include <gtest/gtest.h>
#include <hostbinder/HostServiceManager.h>

#include <algorithm>
#include <functional>
#include <string>

#include "DeathNoticeSupport.h"

namespace morrowgate::testing {
namespace {

using android::BAD_VALUE;
using android::DEAD_OBJECT;
using android::IBinder;
using android::NAME_NOT_FOUND;
using android::OK;
using android::sp;
using android::status_t;
using android::String16;
using android::wp;

const String16 kName("morrowgate.test.Mortal");
const String16 kSentinelName("morrowgate.test.Sentinel");

// Each test releases a proxy before the recipients linked to it, or unlinks them first: that
// waits for a delivery still running, so the last release of a recipient is ordered after the
// binder thread's (see host/binder/DeathNotices.h).
class DeathNoticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        android::hostbinder::resetServiceManager();
        android::ProcessState::self()->startThreadPool();
    }
    void TearDown() override { android::hostbinder::resetServiceManager(); }

    // Registers a service under |name| and hands back its proxy, as a client gets it.
    sp<IBinder> publish(const String16& name) {
        sp<SilentService> service = new SilentService();
        EXPECT_EQ(OK, sm->addService(name, service));
        return sm->checkService(name);
    }

    // Notices are delivered one after another on the one binder thread, in the order of the
    // deaths. Once a service that died later has been reported, an earlier death that was to be
    // reported has been too: what has not arrived by then never will.
    void drainNotices() {
        sp<RecordingRecipient> recipient = new RecordingRecipient();
        sp<IBinder> sentinel = publish(kSentinelName);
        ASSERT_EQ(OK, sentinel->linkToDeath(recipient));
        ASSERT_EQ(OK, android::hostbinder::killService(kSentinelName));
        ASSERT_TRUE(recipient->waitForNotices(1));
    }

    sp<android::IServiceManager> sm = android::defaultServiceManager();
};

TEST_F(DeathNoticeTest, KilledServiceTellsEachRecipientOnceOnABinderThread) {
    sp<RecordingRecipient> first = new RecordingRecipient();
    sp<RecordingRecipient> second = new RecordingRecipient();
    sp<IBinder> proxy = publish(kName);
    int cookie = 0;
    ASSERT_EQ(OK, proxy->linkToDeath(first));
    ASSERT_EQ(OK, proxy->linkToDeath(second, &cookie, 1));

    ASSERT_EQ(OK, android::hostbinder::killService(kName));
    ASSERT_TRUE(first->waitForNotices(1));
    ASSERT_TRUE(second->waitForNotices(1));
    drainNotices();
    for (const sp<RecordingRecipient>& recipient : {first, second}) {
        const auto notices = recipient->notices();
        ASSERT_EQ(1u, notices.size());
        EXPECT_EQ(proxy.get(), notices[0].who);
        EXPECT_NE(std::this_thread::get_id(), notices[0].thread);
    }
    // Reported once: the links are gone, and the dead proxy takes no new one.
    EXPECT_EQ(DEAD_OBJECT, proxy->unlinkToDeath(first));
    EXPECT_EQ(DEAD_OBJECT, proxy->linkToDeath(first));
    EXPECT_FALSE(proxy->isBinderAlive());
}

TEST_F(DeathNoticeTest, ResetKillsEveryServiceAndTellsTheirRecipients) {
    sp<RecordingRecipient> recipient = new RecordingRecipient();
    sp<IBinder> one = publish(kName);
    sp<IBinder> other = publish(String16("morrowgate.test.Other"));
    ASSERT_EQ(OK, one->linkToDeath(recipient));
    ASSERT_EQ(OK, other->linkToDeath(recipient));

    android::hostbinder::resetServiceManager();
    ASSERT_TRUE(recipient->waitForNotices(2));
    std::vector<const IBinder*> who;
    for (const auto& notice : recipient->notices()) who.push_back(notice.who);
    EXPECT_NE(who.end(), std::find(who.begin(), who.end(), one.get()));
    EXPECT_NE(who.end(), std::find(who.begin(), who.end(), other.get()));
}

TEST_F(DeathNoticeTest, OnlyALiveLinkToALiveProxyOfADeadServiceIsTold) {
    struct Case {
        std::string name;
        // Takes the link (or the service) away, or lets it stand; then the test kills kName if
        // it is still registered.
        std::function<void(sp<IBinder>& proxy, sp<RecordingRecipient>& recipient, int* cookie)>
                before;
        bool told;
    };
    const std::vector<Case> cases = {
            {"linked", [](auto&, auto&, int*) {}, true},
            {"unlinked by recipient",
             [](auto& proxy, auto& recipient, int*) {
                 wp<IBinder::DeathRecipient> out;
                 ASSERT_EQ(OK, proxy->unlinkToDeath(recipient, nullptr, 0, &out));
                 EXPECT_TRUE(out == recipient);
             },
             false},
            {"unlinked by cookie",
             [](auto& proxy, auto&, int* cookie) {
                 ASSERT_EQ(OK, proxy->unlinkToDeath(nullptr, cookie));
             },
             false},
            {"recipient released by its owner",
             [](auto&, auto& recipient, int*) { recipient.clear(); }, false},
            {"proxy released by every client", [](auto& proxy, auto&, int*) { proxy.clear(); },
             false},
            // Its process lives on, so there is no death to report.
            {"service removed, not killed",
             [](auto& proxy, auto&, int*) {
                 ASSERT_EQ(OK, android::hostbinder::removeService(kName));
                 EXPECT_EQ(OK, proxy->pingBinder());
             },
             false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sp<RecordingRecipient> recipient = new RecordingRecipient();
        const wp<RecordingRecipient> watched = recipient;
        sp<IBinder> proxy = publish(kName);
        int cookie = 0;
        ASSERT_EQ(OK, proxy->linkToDeath(recipient, &cookie));
        c.before(proxy, recipient, &cookie);
        android::hostbinder::killService(kName);  // NAME_NOT_FOUND once removed
        drainNotices();
        if (sp<RecordingRecipient> alive = watched.promote()) {
            EXPECT_EQ(c.told ? 1u : 0u, alive->notices().size());
        }
        android::hostbinder::resetServiceManager();
    }
}

TEST_F(DeathNoticeTest, UnlinkFindsALinkByRecipientOrByCookieWithTheSameFlags) {
    sp<IBinder> proxy = publish(kName);
    sp<RecordingRecipient> linked = new RecordingRecipient();
    sp<RecordingRecipient> stranger = new RecordingRecipient();
    int cookie = 0;
    int otherCookie = 0;
    struct Case {
        const char* name;
        std::function<status_t()> unlink;
        status_t expected;
    };
    const std::vector<Case> cases = {
            // A recipient given is matched by itself; the cookie is then not compared.
            {"same recipient, other cookie",
             [&] { return proxy->unlinkToDeath(linked, &otherCookie); }, OK},
            {"no recipient, same cookie", [&] { return proxy->unlinkToDeath(nullptr, &cookie); },
             OK},
            {"no recipient, other cookie",
             [&] { return proxy->unlinkToDeath(nullptr, &otherCookie); }, NAME_NOT_FOUND},
            {"same recipient, other flags",
             [&] { return proxy->unlinkToDeath(linked, &cookie, 1); }, NAME_NOT_FOUND},
            {"another recipient", [&] { return proxy->unlinkToDeath(stranger, &cookie); },
             NAME_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(OK, proxy->linkToDeath(linked, &cookie));
        EXPECT_EQ(c.expected, c.unlink());
        // Whatever is left is found exactly once more.
        const status_t cleanup = proxy->unlinkToDeath(linked, &cookie);
        EXPECT_EQ(c.expected == OK ? NAME_NOT_FOUND : OK, cleanup);
    }
}

TEST_F(DeathNoticeTest, LinkRefusesANullRecipientADeadServiceAndALocalBinder) {
    sp<IBinder> proxy = publish(kName);
    sp<RecordingRecipient> recipient = new RecordingRecipient();
    EXPECT_EQ(BAD_VALUE, proxy->linkToDeath(nullptr));
    ASSERT_EQ(OK, android::hostbinder::killService(kName));
    EXPECT_EQ(DEAD_OBJECT, proxy->linkToDeath(recipient));

    sp<SilentService> local = new SilentService();
    EXPECT_EQ(android::INVALID_OPERATION, local->linkToDeath(recipient));
    EXPECT_EQ(android::INVALID_OPERATION, local->unlinkToDeath(recipient));
}

}  // namespace
}  // namespace morrowgate::testing
