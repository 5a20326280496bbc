// Starting, stopping and destroying the listener, and what each leaves behind.

#include <pthread.h>

#include <climits>
#include <memory>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "ListenerFixture.h"

namespace morrowgate::testing {
namespace {

using ravlink_host::Outcome;
using ::testing::Contains;
using ::testing::Not;

constexpr int kGenericInt = -65536;

const std::vector<LogLine> kStartLines{
        debugLine("start"),
        debugLine("registering listener to Ravlink is done!"),
        debugLine("begin to create a thread!"),
};
const std::vector<LogLine> kStopLines{
        debugLine("stop"),
        debugLine("unregistering morrowgate listener to Ravlink is done!"),
        debugLine("begin to call pthread_join!"),
};

std::vector<LogLine> concat(std::vector<LogLine> a, const std::vector<LogLine>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class LifecycleTest : public ListenerTest {
protected:
    void SetUp() override { publishService(); }
};

TEST_F(LifecycleTest, StartRegistersWithTheBufferSizeAndServes) {
    startListener();
    EXPECT_EQ(kStartLines, lines());
    const std::vector<ravlink_host::RegistrationRecord> registrations =
            ravlink_host::registrations();
    ASSERT_EQ(1u, registrations.size());
    EXPECT_EQ(kListenerId, registrations[0].listenerId);
    EXPECT_EQ(20u, registrations[0].bufferSize);
    EXPECT_EQ(0u, registrations[0].flags);
    EXPECT_EQ(Outcome::Answered, lookup(0).outcome);

    clearLog();
    stopListener();
    const std::vector<LogLine> logged = lines();
    // The pending receive is ended by the unregistration; the thread's lines interleave.
    EXPECT_THAT(logged, Contains(debugLine("stop")));
    EXPECT_THAT(logged, Contains(debugLine("begin to call pthread_join!")));
    EXPECT_THAT(logged, Contains(debugLine("Exiting UIDLookupListener::dispatch")));
    EXPECT_THAT(logged, Not(Contains(errorLine("~UIDLookupListener: failed to stop "
                                               "UIDLookupListener, ret: 0"))));
    EXPECT_FALSE(ravlink_host::isRegistered(kListenerId));
}

TEST_F(LifecycleTest, DestroyWithoutStartReportsNothingRegistered) {
    mListener = std::make_unique<UIDLookupListener>(kListenerId);
    mListener.reset();
    EXPECT_EQ(concat(kStopLines, {errorLine("~UIDLookupListener: failed to stop "
                                            "UIDLookupListener, ret: -65536")}),
              lines());
    EXPECT_TRUE(ravlink_host::unregistrations().empty());
}

TEST_F(LifecycleTest, SecondStartWhileRunningChangesNothing) {
    startListener();
    clearLog();
    EXPECT_EQ(kGenericInt, mListener->start());
    EXPECT_EQ((std::vector<LogLine>{debugLine("start"),
                                    debugLine("start: UIDLookupListener has been called and its "
                                              "handle is not NULL.")}),
              lines());
    EXPECT_EQ(1u, ravlink_host::registrations().size());
    EXPECT_EQ(Outcome::Answered, lookup(0).outcome);
}

struct FailedRegistration {
    int result;
    const char* line;
};

TEST_F(LifecycleTest, FailedRegistrationKeepsTheClientForTheNextStart) {
    const FailedRegistration cases[] = {
            {-1, "Error: listener failed! with ret = -1"},
            {-2, "start: the listener has been registered."},
    };
    for (const FailedRegistration& c : cases) {
        SCOPED_TRACE(c.result);
        clearLog();
        mListener = std::make_unique<UIDLookupListener>(kListenerId);
        ravlink_host::scriptRegistration(c.result);
        EXPECT_EQ(kGenericInt, mListener->start());
        EXPECT_EQ((std::vector<LogLine>{debugLine("start"), errorLine(c.line)}), lines());
        EXPECT_FALSE(ravlink_host::isRegistered(kListenerId));

        clearLog();
        EXPECT_EQ(0, mListener->start());
        EXPECT_EQ((std::vector<LogLine>{debugLine("start"),
                                        debugLine("start: GetAppInfo is not null, do nothing."),
                                        kStartLines[1], kStartLines[2]}),
                  lines());
        mApps->setEntry(10000, appEntry({"com.example.app"}, digestBytes(0)));
        EXPECT_EQ(
                responseBytes(0, derivedUuid(applicationName({"com.example.app"}, digestBytes(0)))),
                lookup(10000).response);
        stopListener();
    }
}

TEST_F(LifecycleTest, IdAlreadyRegisteredIsRefused) {
    startListener();
    UIDLookupListener second(kListenerId);
    clearLog();
    EXPECT_EQ(kGenericInt, second.start());
    EXPECT_THAT(lines(), Contains(errorLine("start: the listener has been registered.")));
    EXPECT_EQ(Outcome::Answered, lookup(0).outcome);  // the first one still serves
}

TEST_F(LifecycleTest, AnyOtherRegistrationResultIsSuccess) {
    for (int result : {0, 1, 5, INT_MAX, -3, INT_MIN}) {
        SCOPED_TRACE(result);
        ravlink_host::scriptRegistration(result);
        startListener();
        EXPECT_EQ(Outcome::Answered, lookup(0).outcome);
        stopListener();
        EXPECT_FALSE(ravlink_host::isRegistered(kListenerId));
    }
}

TEST_F(LifecycleTest, StartAfterStopServesAgainWithANewClient) {
    auto impl = std::make_shared<UIDLookupListener::Impl>();
    ASSERT_EQ(0, impl->start(kListenerId));
    EXPECT_TRUE(impl->mGetAppInfo);
    ASSERT_TRUE(ravlink_host::waitForReceivePending(kListenerId, kWait));
    EXPECT_EQ(0, impl->stop());
    EXPECT_FALSE(impl->mGetAppInfo);
    EXPECT_EQ(nullptr, impl->mHandle);
    clearLog();
    ASSERT_EQ(0, impl->start(kListenerId));
    EXPECT_EQ(kStartLines, lines());  // a new client: no "GetAppInfo is not null"
    EXPECT_EQ(Outcome::Answered, lookup(9).outcome);
    ASSERT_TRUE(ravlink_host::waitForReceivePending(kListenerId, kWait, 3));
    EXPECT_EQ(0, impl->stop());
}

TEST_F(LifecycleTest, FailedUnregistrationLeavesEverythingRunning) {
    auto impl = std::make_shared<UIDLookupListener::Impl>();
    ASSERT_EQ(0, impl->start(kListenerId));
    ravlink_host::scriptUnregistrationFailure(7);
    clearLog();
    EXPECT_EQ(7, impl->stop());
    EXPECT_EQ((std::vector<LogLine>{debugLine("stop"),
                                    errorLine("Error: Ravlink_unregister_listener failed! ret:7")}),
              lines());
    EXPECT_TRUE(ravlink_host::isRegistered(kListenerId));
    EXPECT_NE(nullptr, impl->mHandle);
    EXPECT_TRUE(impl->mGetAppInfo);
    EXPECT_EQ(responseBytes(0, derivedUuid("77")), lookup(77).response);
    ASSERT_TRUE(ravlink_host::waitForReceivePending(kListenerId, kWait, 2));
    EXPECT_EQ(0, impl->stop());
    EXPECT_FALSE(ravlink_host::isRegistered(kListenerId));
}

// The destructor cannot stop the thread: the listener keeps serving and nothing is freed under it.
TEST_F(LifecycleTest, DestroyAfterFailedUnregistrationKeepsServing) {
    startListener();
    ASSERT_TRUE(ravlink_host::waitForReceivePending(kListenerId, kWait));
    ravlink_host::scriptUnregistrationFailure(9);
    clearLog();
    mListener.reset();
    EXPECT_THAT(lines(), Contains(errorLine("~UIDLookupListener: failed to stop "
                                            "UIDLookupListener, ret: 9")));
    EXPECT_EQ(responseBytes(0, derivedUuid("88")), lookup(88).response);
    mApps->setEntry(10000, appEntry({"com.example.app"}, digestBytes(0)));
    EXPECT_EQ(Outcome::Answered, lookup(10000).outcome);

    // Drop the orphaned registration once its thread waits in a receive, and let it end.
    ASSERT_TRUE(ravlink_host::waitForReceivePending(kListenerId, kWait,
                                                    ravlink_host::sends().size() + 1));
    clearLog();
    ravlink_host::reset();
    EXPECT_TRUE(mLog.waitForText("Exiting UIDLookupListener::dispatch", kWait));
}

// The destructor's rule, which hosts that drive an Impl themselves use too: an Impl whose thread
// still runs is kept, the thread detached; one without a thread is not held on to.
TEST_F(LifecycleTest, KeepForProcessLifetimeHoldsOnlyAnImplWhoseThreadRuns) {
    auto idle = std::make_shared<UIDLookupListener::Impl>();
    const std::weak_ptr<UIDLookupListener::Impl> idleWatch = idle;
    UIDLookupListener::Impl::keepForProcessLifetime(std::move(idle));
    EXPECT_TRUE(idleWatch.expired());
    UIDLookupListener::Impl::keepForProcessLifetime(nullptr);

    auto running = std::make_shared<UIDLookupListener::Impl>();
    ASSERT_EQ(0, running->start(kListenerId));
    ASSERT_TRUE(ravlink_host::waitForReceivePending(kListenerId, kWait));
    ravlink_host::scriptUnregistrationFailure(7);
    ASSERT_EQ(7, running->stop());
    const std::weak_ptr<UIDLookupListener::Impl> runningWatch = running;
    UIDLookupListener::Impl::keepForProcessLifetime(std::move(running));
    const std::shared_ptr<UIDLookupListener::Impl> kept = runningWatch.lock();
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->mThreadStarted);  // detached: nobody joins it now
    EXPECT_EQ(responseBytes(0, derivedUuid("77")), lookup(77).response);

    // Drop the orphaned registration once its thread waits in a receive, and let it end.
    ASSERT_TRUE(ravlink_host::waitForReceivePending(kListenerId, kWait, 2));
    clearLog();
    ravlink_host::reset();
    EXPECT_TRUE(mLog.waitForText("Exiting UIDLookupListener::dispatch", kWait));
}

// Makes the next thread creations fail for want of memory for their stacks. The size lies beyond
// any 64-bit user address space, so the mapping fails at once and nothing is reserved (an
// emulator would otherwise reserve a smaller huge stack and grow into it).
class ThreadCreationFailure {
public:
    ThreadCreationFailure() {
        pthread_getattr_default_np(&mSaved);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, size_t{1} << 60);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~ThreadCreationFailure() {
        pthread_setattr_default_np(&mSaved);
        pthread_attr_destroy(&mSaved);
    }
    // The error a thread creation now reports (0 if this environment still creates threads).
    static int probe() {
        pthread_t thread;
        const int error = pthread_create(
                &thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr);
        if (error == 0) pthread_join(thread, nullptr);
        return error;
    }

private:
    pthread_attr_t mSaved;
};

TEST_F(LifecycleTest, FailedThreadCreationReturnsItsErrorAndUnregisters) {
    auto impl = std::make_shared<UIDLookupListener::Impl>();
    int error;
    int result;
    {
        ThreadCreationFailure failure;
        error = ThreadCreationFailure::probe();
        if (error == 0) GTEST_SKIP() << "thread creation cannot be made to fail here";
        clearLog();
        result = impl->start(kListenerId);
    }
    EXPECT_EQ(error, result);
    EXPECT_EQ(concat(kStartLines, {errorLine("Error: Creating a pthread in GP Listener failed! "
                                             "err:" +
                                             std::to_string(error))}),
              lines());
    EXPECT_FALSE(ravlink_host::isRegistered(kListenerId));
    EXPECT_EQ(nullptr, impl->mHandle);
    EXPECT_FALSE(impl->mRunning);
    EXPECT_TRUE(impl->mGetAppInfo);  // the client stays held
    EXPECT_TRUE(impl->mLockInitialised);

    // A later start reuses the lock and the client, and serves.
    ASSERT_EQ(0, impl->start(kListenerId));
    EXPECT_EQ(Outcome::Answered, lookup(3).outcome);
    ASSERT_TRUE(ravlink_host::waitForReceivePending(kListenerId, kWait, 2));
    EXPECT_EQ(0, impl->stop());
}

// Stopping while a request waits on the service and more are queued, many times over: the one
// being handled is answered at once on a live handle, without waiting for the service, the
// queued ones were never delivered and are left unanswered, and the channel never sees a call on
// a dead handle.
TEST_F(LifecycleTest, RepeatedStopWithRequestsInFlightAnswersOnlyTheOneBeingHandled) {
    mApps->setEntry(10000, appEntry({"com.example.app"}, digestBytes(0)));
    const std::vector<uint8_t> app = requestBytes(CMD_GET_UUID_FROM_UID, 10000);
    const std::vector<uint8_t> system = requestBytes(CMD_GET_UUID_FROM_UID, 1);
    for (int cycle = 0; cycle < 100; ++cycle) {
        SCOPED_TRACE(cycle);
        startListener();
        ScriptedAppInfoService::Hold hold = mService->hold();
        const ravlink_host::Ticket inFlight =
                ravlink_host::submit(kListenerId, app.data(), app.size());
        ASSERT_TRUE(mService->waitForHeldCalls(1, kWait));
        std::vector<ravlink_host::Ticket> queued;
        for (int i = 0; i < cycle % 4; ++i) {
            queued.push_back(ravlink_host::submit(kListenerId, system.data(), system.size()));
        }
        clearLog();
        mListener.reset();  // with the call still held

        const ravlink_host::Reply reply = ravlink_host::await(inFlight, kWait);
        ASSERT_EQ(Outcome::Answered, reply.outcome);
        EXPECT_EQ(responseBytes(TEEC_ERROR_GENERIC, TEEC_UUID{}), reply.response);
        for (ravlink_host::Ticket ticket : queued) {
            const ravlink_host::Reply left = ravlink_host::await(ticket, kWait);
            EXPECT_EQ(Outcome::Unanswered, left.outcome);
            EXPECT_FALSE(left.delivered);
        }
        // Handling when stopping began, the thread did not commit to another receive.
        EXPECT_EQ(1u, ravlink_host::callCount(ravlink_host::Call::Receive));
        releaseAbandonedCall(hold);
        ravlink_host::clearRecords();
    }
}

}  // namespace
}  // namespace morrowgate::testing
