// The scripted service itself: its answers, its record of calls, and its holds. A fault here
// would make the tests that lean on it pass or hang for reasons of its own.

#include "TestKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

namespace morrowgate::testing {
namespace {

using android::sp;
using android::String16;
using android::binder::Status;

constexpr std::chrono::seconds kGuard(10);  // failure guard only; nothing waits for it to pass

// What one call left behind, held by value so that a std::future can carry it out of the thread
// that made the call.
struct Answered {
    Status status;
    std::vector<String16> names;
    std::vector<uint8_t> certificate;
    bool ok;
};

// A call with out-arguments holding values no answer gives.
Answered ask(const sp<ScriptedAppInfoService>& service, int32_t uid) {
    // Each preset differs from what the scripted answers below write, so a test can tell an
    // argument that was left alone from one that was set. For instance, ok starts as true, and a
    // false afterwards proves that an answer ran.
    Answered a{Status::ok(), {String16("untouched")}, {0xaa}, true};
    // Blocks the calling thread while a hold is in force, so the tests that hold calls run ask()
    // on a thread of its own.
    a.status = service->request(uid, &a.names, &a.certificate, &a.ok);
    return a;
}

TEST(ScriptedAppInfoService, WithoutAnAnswerLeavesTheOutArgumentsAsTheyCame) {
    sp<ScriptedAppInfoService> service = new ScriptedAppInfoService;
    Answered a = ask(service, 10000);
    EXPECT_TRUE(a.status.isOk());
    EXPECT_EQ(a.names, std::vector<String16>{String16("untouched")});
    EXPECT_EQ(a.certificate, std::vector<uint8_t>{0xaa});
    EXPECT_TRUE(a.ok);
}

TEST(ScriptedAppInfoService, TheAnswerGetsTheCallAndItsResultIsTheCallsResult) {
    sp<ScriptedAppInfoService> service =
            new ScriptedAppInfoService([](int32_t uid, std::vector<String16>* names,
                                          std::vector<uint8_t>* certificate, bool* ok) {
                // Returns before any out-argument is written, which is why the names of the
                // failing call must still read "untouched" below.
                if (uid == 10002) return Status::fromServiceSpecificError(9);
                *ok = uid == 10000;
                *names = {String16("com.example.app")};
                // The fill byte follows the uid, so the bytes show which call was answered: 10000
                // gives 0, 0, 0 and 10001 gives 1, 1, 1.
                certificate->assign(3, static_cast<uint8_t>(uid - 10000));
                return Status::ok();
            });
    Answered known = ask(service, 10000);
    EXPECT_TRUE(known.status.isOk());
    EXPECT_TRUE(known.ok);
    EXPECT_EQ(known.names, std::vector<String16>{String16("com.example.app")});
    // The outer parentheses are needed: the preprocessor does not group by braces, so the commas
    // would otherwise split the macro's arguments.
    EXPECT_EQ(known.certificate, (std::vector<uint8_t>{0, 0, 0}));

    Answered other = ask(service, 10001);
    EXPECT_FALSE(other.ok);
    EXPECT_EQ(other.certificate, (std::vector<uint8_t>{1, 1, 1}));

    Answered failing = ask(service, 10002);
    EXPECT_EQ(failing.status.serviceSpecificErrorCode(), 9);
    EXPECT_EQ(failing.names, std::vector<String16>{String16("untouched")});

    // Clearing the answer restores the default behaviour: uid 10000 got three zero bytes before,
    // and now keeps the preset 0xaa.
    service->setAnswer(nullptr);
    EXPECT_EQ(ask(service, 10000).certificate, std::vector<uint8_t>{0xaa});
}

TEST(ScriptedAppInfoService, RecordsEachCallAsItArrivedBeforeTheAnswer) {
    sp<ScriptedAppInfoService> service = new ScriptedAppInfoService(
            [](int32_t, std::vector<String16>* names, std::vector<uint8_t>* certificate, bool* ok) {
                // Empties the caller's own vectors, so a record taken after the answer, or one
                // that merely pointed at them, would show up empty in the checks below.
                names->clear();
                certificate->clear();
                *ok = true;
                return Status::ok();
            });
    std::vector<String16> names(2);
    std::vector<uint8_t> certificate(20, 7);
    bool ok = false;
    service->request(10000, &names, &certificate, &ok);
    ask(service, 10001);

    ASSERT_EQ(service->callCount(), 2u);
    const std::vector<ScriptedAppInfoService::Call> calls = service->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].uid, 10000);
    EXPECT_EQ(calls[0].packageNames, (std::vector<String16>{String16(), String16()}));
    EXPECT_EQ(calls[0].certificate, std::vector<uint8_t>(20, 7));
    EXPECT_EQ(calls[1].uid, 10001);
    EXPECT_EQ(calls[1].packageNames, std::vector<String16>{String16("untouched")});
    EXPECT_EQ(calls[1].certificate, std::vector<uint8_t>{0xaa});

    service->clearCalls();
    EXPECT_EQ(service->callCount(), 0u);
    EXPECT_TRUE(service->calls().empty());
    ask(service, 10002);
    ASSERT_EQ(service->calls().size(), 1u);
    EXPECT_EQ(service->calls()[0].uid, 10002);
}

TEST(ScriptedAppInfoService, CountsEveryCallButRecordsOnlyTheFirstOnes) {
    sp<ScriptedAppInfoService> service = new ScriptedAppInfoService;
    // Three calls past the limit: 1024 + 3 = 1027 are counted, and the records end at uid 10000 +
    // 1024 - 1 = 11023.
    const size_t total = ScriptedAppInfoService::kDefaultRecordLimit + 3;
    for (size_t i = 0; i < total; ++i) ask(service, static_cast<int32_t>(10000 + i));
    EXPECT_EQ(service->callCount(), total);
    std::vector<ScriptedAppInfoService::Call> calls = service->calls();
    ASSERT_EQ(calls.size(), ScriptedAppInfoService::kDefaultRecordLimit);
    EXPECT_EQ(calls.front().uid, 10000);
    EXPECT_EQ(calls.back().uid, static_cast<int32_t>(10000 + calls.size() - 1));

    // After a clear, a limit of 2 keeps two records; a limit of 0 keeps no more, and every call
    // is still counted.
    service->clearCalls();
    service->setRecordLimit(2);
    // Uids 1 and 2 fill the limit; 3 is counted without a record.
    for (int32_t uid : {1, 2, 3}) ask(service, uid);
    calls = service->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls.back().uid, 2);
    service->setRecordLimit(0);
    ask(service, 4);
    EXPECT_EQ(service->calls().size(), 2u);
    // Three calls under the limit of 2 and one under the limit of 0, counted since the clear.
    EXPECT_EQ(service->callCount(), 4u);
}

TEST(ScriptedAppInfoService, HeldCallsWaitInsideTheServiceUntilReleased) {
    sp<ScriptedAppInfoService> service = new ScriptedAppInfoService(
            [](int32_t, std::vector<String16>*, std::vector<uint8_t>*, bool* ok) {
                *ok = false;
                return Status::ok();
            });
    // std::launch::async forces a new thread. A deferred call would not start until get(), and the
    // wait for held calls would time out.
    auto askLater = [&] {
        return std::async(std::launch::async, [&] { return ask(service, 10000); });
    };
    // Declared before the hold, and so destroyed after it. The destructor of a future from
    // std::async waits for its thread, so if an ASSERT returns early, the hold must already have
    // let the calls go.
    std::future<Answered> first;
    std::future<Answered> second;
    ScriptedAppInfoService::Hold hold = service->hold();
    first = askLater();
    second = askLater();
    ASSERT_TRUE(service->waitForHeldCalls(2, kGuard));
    EXPECT_EQ(service->heldCallCount(), 2u);
    EXPECT_EQ(service->callCount(), 2u);  // counted before they block
    // A wait of zero only asks whether the result is there; timeout means the call is still
    // blocked.
    EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    hold.release();
    // Checked before get(), which has no time limit and would hang the test if the release had not
    // worked.
    ASSERT_EQ(first.wait_for(kGuard), std::future_status::ready);
    ASSERT_EQ(second.wait_for(kGuard), std::future_status::ready);
    EXPECT_FALSE(first.get().ok);
    EXPECT_FALSE(second.get().ok);
    EXPECT_EQ(service->heldCallCount(), 0u);
    EXPECT_FALSE(ask(service, 10000).ok) << "calls after the release are not held";
    hold.release();  // a second release changes nothing
}

TEST(ScriptedAppInfoService, ReleaseFreesTheHeldCallEvenWhenANewHoldFollowsAtOnce) {
    sp<ScriptedAppInfoService> service = new ScriptedAppInfoService;
    std::future<Answered> early;
    std::future<Answered> late;
    ScriptedAppInfoService::Hold hold = service->hold();
    early = std::async(std::launch::async, [&] { return ask(service, 1); });
    ASSERT_TRUE(service->waitForHeldCalls(1, kGuard));

    hold.release();
    // The release has to come first, as hold() aborts while another hold is in force. The early
    // call must then finish although calls are being held again.
    hold = service->hold();  // before the released call has had a chance to wake
    ASSERT_EQ(early.wait_for(kGuard), std::future_status::ready);

    late = std::async(std::launch::async, [&] { return ask(service, 2); });
    // The early call has returned, so the one held call counted here is the late one, which shows
    // that the new hold is in force.
    ASSERT_TRUE(service->waitForHeldCalls(1, kGuard));
    EXPECT_EQ(late.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    hold.release();
    ASSERT_EQ(late.wait_for(kGuard), std::future_status::ready);
}

TEST(ScriptedAppInfoService, DestroyingTheHoldReleasesItsCalls) {
    sp<ScriptedAppInfoService> service = new ScriptedAppInfoService;
    // Outlives the inner block, so the hold's destructor runs before anything waits for the call's
    // thread.
    std::future<Answered> held;
    {
        ScriptedAppInfoService::Hold hold = service->hold();
        held = std::async(std::launch::async, [&] { return ask(service, 1); });
        ASSERT_TRUE(service->waitForHeldCalls(1, kGuard));
    }
    ASSERT_EQ(held.wait_for(kGuard), std::future_status::ready);
    EXPECT_EQ(service->heldCallCount(), 0u);
}

TEST(ScriptedAppInfoServiceDeathTest, ASecondHoldWhileOneLivesAborts) {
    sp<ScriptedAppInfoService> service = new ScriptedAppInfoService;
    ScriptedAppInfoService::Hold hold = service->hold();
    // The statement runs in a child process, so the abort leaves this test and its hold intact.
    // The pattern is matched against the child's stderr, with the parentheses escaped because it
    // is a regular expression; the cast discards a [[nodiscard]] result.
    EXPECT_DEATH((void)service->hold(), "hold\\(\\) while a hold is in force");
}

}  // namespace
}  // namespace morrowgate::testing
